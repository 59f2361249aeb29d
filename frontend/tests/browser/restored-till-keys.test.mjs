// A till restored on another machine, through the real program: the keys its database keeps were
// sealed under the first machine's key, so the Cloud Sync panel and a platform's card say they
// cannot be read here and ask for them again, and stop saying so once they are entered again.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir, fromMoreMenu, invokeInPage, sessionToken, startBrowserHost } from './harness.mjs';
import { chromium, host, leave, openSettings, runSql, SIZES } from './settings-fixture.mjs';

const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: ['1357', '2468', '3579', '4680', '5791', '6802'].join(','),
};

const openSection = (dialog, label) => dialog.getByTestId('settings-section-list').getByRole('button', { name: label, exact: true }).click();
const content = (dialog) => dialog.getByTestId('settings-content');

/** Both sizes of the dialog as it stands, looked at by whoever runs the suite. */
async function pictures(page, name) {
  await page.screenshot({ path: join(artifactsDir, `${name}-1280x800.png`) });
  await page.setViewportSize(SIZES.small);
  await page.screenshot({ path: join(artifactsDir, `${name}-1024x768.png`) });
  await page.setViewportSize(SIZES.wide);
}

describe('a till restored on another machine', () => {
  it('says the cloud, platform and warehouse keys cannot be read here until they are entered again', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    // The first machine: the owner links the cloud and Zomato.
    const first = await host();
    const s = await openSettings(first, 'Owner');
    const token = await sessionToken(s.page);
    const saved = await invokeInPage(s.page, 'save_cloud_sync_config', { token, url: 'http://127.0.0.1:9/', apiKey: 'tk_live_first' });
    assert.equal(saved.error, undefined, JSON.stringify(saved));
    const platform = await invokeInPage(s.page, 'update_aggregator_config', {
      token,
      platform: 'zomato',
      input: { enabled: true, apiKey: 'zk-first', apiSecret: 'zs-first', webhookSecret: 'zw-first', restaurantId: 'R-1' },
    });
    assert.equal(platform.error, undefined, JSON.stringify(platform));
    const warehouse = await invokeInPage(s.page, 'update_bar_transfer_config', { token, input: { apiUrl: 'http://127.0.0.1:9/api/bar_transfers.php', apiKey: 'wk-first' } });
    assert.equal(warehouse.error, undefined, JSON.stringify(warehouse));
    await leave(s);
    await first.stop({ keepData: true });

    // The backup holds the database alone, copied whole; the second machine restores it into a
    // folder of its own, and the first machine's key stays with that machine.
    const folder = mkdtempSync(join(tmpdir(), 'tavolyn-restored-'));
    runSql(first.dataDir, `VACUUM INTO '${join(folder, 'pos.db')}'`);
    const restored = await startBrowserHost({ dataDir: folder, env: DEMO_ENV });
    t.after(() => restored.stop());

    const r = await openSettings(restored, 'Owner');
    await openSection(r.dialog, 'Cloud Sync');
    const cloud = content(r.dialog);
    const cloudNotice = cloud.getByRole('alert').filter({ hasText: 'The saved cloud API key cannot be read on this machine' });
    await cloudNotice.waitFor();
    assert.match(await cloudNotice.innerText(), /Enter it again and save/);
    await cloud.getByText('(cannot be read here — enter it again)').waitFor();
    assert.equal(await cloud.getByText(/already set/).count(), 0);
    await pictures(r.page, 'restored-cloud-key');

    await openSection(r.dialog, 'Aggregators');
    const card = content(r.dialog).getByTestId('aggregator-card-zomato');
    const header = card.getByRole('button', { name: /Zomato/ });
    await header.getByText('Keys cannot be read here').waitFor();
    assert.equal(await header.getByText('Active', { exact: true }).count(), 0);
    await header.click();
    await card.getByRole('alert').filter({ hasText: 'The saved Zomato keys cannot be read on this machine' }).waitFor();
    await pictures(r.page, 'restored-platform-keys');

    // Typed again here: the card reads "Active" once more.
    await card.getByLabel('API Key', { exact: true }).fill('zk-again');
    await card.getByLabel('API Secret', { exact: true }).fill('zs-again');
    await card.getByLabel('Webhook Secret', { exact: true }).fill('zw-again');
    await card.getByRole('button', { name: 'Save', exact: true }).click();
    await header.getByText('Active', { exact: true }).waitFor();
    assert.equal(await card.getByRole('alert').count(), 0);

    await openSection(r.dialog, 'Cloud Sync');
    await cloud.getByLabel('API Key', { exact: false }).fill('tk_live_again');
    await cloud.getByRole('button', { name: 'Save', exact: true }).click();
    await cloud.getByText('(already set — enter new key to update)').waitFor();
    assert.equal(await cloud.getByRole('alert').count(), 0);

    // The warehouse link, a tab of the inventory panel, says so with its card closed.
    await r.dialog.getByRole('button', { name: 'Back', exact: true }).click();
    await fromMoreMenu(r.page, 'Inventory');
    const inventory = r.page.getByTestId('inventory-management');
    await inventory.getByRole('tablist', { name: 'Inventory Management' }).getByRole('tab', { name: /^Bar Sync/ }).click();
    await inventory.getByRole('alert').filter({ hasText: 'The saved warehouse API key cannot be read on this machine' }).waitFor();
    await pictures(r.page, 'restored-warehouse-key');
    assert.deepEqual(r.errors, []);
    await r.context.close();
  });
});
