// The Cloud Sync panel of the settings dialog through the program's browser host, with a
// stand-in cloud service on loopback: what the panel shows before and after a link is saved,
// that the key never comes back into its field, and a test of the stored link.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, seenToast } from './harness.mjs';
import { chromium, host, leave, openSettings, runSql, SIZES, storedSoon } from './settings-fixture.mjs';

const openSection = (dialog, label) => dialog.getByTestId('settings-section-list').getByRole('button', { name: label, exact: true }).click();
const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`) });
const content = (dialog) => dialog.getByTestId('settings-content');
const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

const KEY = 'tk_live_7f3a9c';
let cloud;
let cloudUrl;
const seen = [];

before(async () => {
  cloud = createServer((req, res) => {
    seen.push({ url: req.url, authorization: req.headers.authorization ?? null });
    res.statusCode = req.url === '/health' && req.headers.authorization === `Bearer ${KEY}` ? 204 : 401;
    res.end();
  });
  await new Promise((resolve) => cloud.listen(0, '127.0.0.1', resolve));
  cloudUrl = `http://127.0.0.1:${cloud.address().port}`;
});

after(() => new Promise((resolve) => cloud.close(resolve)));

function skip(t) {
  if (!chromium) {
    t.skip('the program with its browser host is not built');
    return true;
  }
  return false;
}

async function openCloud(h, options) {
  const s = await openSettings(h, 'Owner', options);
  await openSection(s.dialog, 'Cloud Sync');
  await content(s.dialog).getByRole('heading', { name: 'Cloud Sync', exact: true }).waitFor();
  return s;
}

describe('cloud sync panel', () => {
  it('saves a link, keeps the key out of sight and tests the stored link', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const s = await openCloud(h);
    const panel = content(s.dialog);
    const key = panel.getByLabel('API Key', { exact: false });
    await panel.getByText('Only the primary terminal syncs data to the cloud.', { exact: false }).waitFor();
    assert.equal(await key.getAttribute('placeholder'), 'Paste your terminal API key');
    // Not linked yet: nothing to test, nothing to push.
    assert.equal(await panel.getByRole('button', { name: 'Test Connection' }).count(), 0);
    assert.equal(await panel.getByText('Historical data not yet synced').count(), 0);
    assert.equal(await panel.getByRole('button', { name: 'Sync Now' }).count(), 0);

    await panel.getByLabel('Cloud API URL').fill(`  ${cloudUrl}  `);
    await panel.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Both URL and API key are required');
    assert.deepEqual(await calls(s.page, 'save_cloud_sync_config'), []);

    await key.fill(` ${KEY} `);
    await panel.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Cloud sync configuration saved');
    // Saved trimmed; the key is stored only encrypted.
    await storedSoon(h, 'SELECT cloud_api_url FROM settings WHERE id = 1', cloudUrl);
    assert.ok(!runSql(h.dataDir, 'SELECT cloud_api_key FROM settings WHERE id = 1').includes(KEY));
    assert.deepEqual((await calls(s.page, 'save_cloud_sync_config'))[0], { url: cloudUrl, apiKey: KEY, token: (await calls(s.page, 'save_cloud_sync_config'))[0].token });

    // The status is read again: the test button and the history box appear without reopening.
    await panel.getByRole('button', { name: 'Test Connection' }).waitFor();
    await panel.getByText('Historical data not yet synced').waitFor();
    await panel.getByText('Never synced').waitFor();
    await panel.getByText('(already set — enter new key to update)').waitFor();
    assert.equal(await key.inputValue(), '');
    assert.equal(await key.getAttribute('placeholder'), '••••••••');
    assert.equal(await key.getAttribute('type'), 'password');
    await panel.getByRole('button', { name: 'Sync All Historical Data' }).waitFor();

    await panel.getByRole('button', { name: 'Test Connection' }).click();
    await seenToast(s.page, 'Connection successful');
    assert.deepEqual(seen.at(-1), { url: '/health', authorization: `Bearer ${KEY}` });
    await shot(s.page, 'cloud-sync-panel-wide');
    assert.deepEqual(s.errors, []);
    await leave(s);

    // Opened again, and at the smallest window: the URL comes back, the key never does.
    const again = await openCloud(h, { size: SIZES.small });
    const reopened = content(again.dialog);
    await reopened.getByRole('button', { name: 'Test Connection' }).waitFor();
    assert.equal(await reopened.getByLabel('Cloud API URL').inputValue(), cloudUrl);
    assert.equal(await reopened.getByLabel('API Key', { exact: false }).inputValue(), '');
    await reopened.getByRole('button', { name: 'Sync Now' }).scrollIntoViewIfNeeded();
    await shot(again.page, 'cloud-sync-panel-small');
    await leave(again);
  });

  it('tells a refused connection test and a plain-http address that is not this machine', async (t) => {
    if (skip(t)) return;
    const h = await host(`UPDATE settings SET cloud_full_sync_done = 1 WHERE id = 1;`);
    const s = await openCloud(h);
    const panel = content(s.dialog);
    await panel.getByLabel('Cloud API URL').fill('http://localhost.attacker.example');
    await panel.getByLabel('API Key', { exact: false }).fill('k');
    await panel.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Failed to save config');
    await s.page.getByText('Cloud API URL must use HTTPS for security. Only localhost URLs may use HTTP.').first().waitFor();
    assert.equal(runSql(h.dataDir, 'SELECT COALESCE(cloud_api_url, \'none\') FROM settings WHERE id = 1'), 'none');

    await panel.getByLabel('Cloud API URL').fill(cloudUrl);
    await panel.getByLabel('API Key', { exact: false }).fill('wrong-key');
    await panel.getByRole('button', { name: 'Save', exact: true }).click();
    await panel.getByRole('button', { name: 'Test Connection' }).waitFor();
    // A history already pushed shows no reminder.
    assert.equal(await panel.getByText('Historical data not yet synced').count(), 0);
    await panel.getByRole('button', { name: 'Test Connection' }).click();
    await seenToast(s.page, 'Connection failed');
    await s.page.getByText('Authentication failed — invalid API key').first().waitFor();

    // A push the service refuses is told, and the status row shows it afterwards.
    await panel.getByRole('button', { name: 'Sync Now' }).click();
    await seenToast(s.page, 'Sync failed');
    const row = panel.getByTestId('cloud-last-sync');
    await row.getByText('Authentication failed — check API key').waitFor();
    await row.getByLabel('Failed').waitFor();
    assert.notEqual(await row.getByText('Never synced').count(), 1);
    assert.equal(seen.at(-1).url, '/api/sync/push');
    assert.deepEqual(s.errors, []);
    await leave(s);
  });
});
