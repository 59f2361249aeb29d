// A broken audit chain reported by the program reaches the signed-in main screen as a red
// banner that only an accepted manager PIN removes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, invokeInPage, launchBrowser, runSql, startBrowserHost } from './harness.mjs';

const OWNER_PIN = '1357';
const ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: [OWNER_PIN, '2468', '3579', '4680', '5791', '6802'].join(','),
};
const REPORT = {
  isValid: false,
  totalEntries: 120,
  verifiedEntries: 87,
  legacyEntries: 3,
  firstInvalidId: 'e88',
  firstInvalidReason: 'hash mismatch at entry 88',
};

const hostBuilt = browserHostAvailable();
let server;
let chromium;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  server = await startBrowserHost({ env: ENV });
  runSql(server.dataDir, 'UPDATE settings SET setup_completed = 1 WHERE id = 1');
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

const invoke = invokeInPage;

describe('audit integrity banner', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('appears at once when the program reports a broken chain, and stays while the acknowledgement is refused', async (t) => {
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 860 } });
    await server.enter(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${server.base}/`);
    await page.getByTestId('login-screen').waitFor();
    const users = await invoke(page, 'get_active_users_for_login');
    if (users.error) return t.skip('the sign-in commands are not registered in this build');

    await page.getByLabel('Select User', { exact: true }).click();
    await page.getByRole('option', { name: 'Owner', exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill(OWNER_PIN);
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await page.getByTestId('signed-in-home').waitFor();
    const banner = page.getByTestId('audit-integrity-banner');
    assert.equal(await banner.count(), 0);

    // The sync listener subscribes just after the screen mounts and an event sent before
    // that is not delivered: send again until the banner shows.
    let shown = false;
    for (let i = 0; i < 50 && !shown; i += 1) {
      assert.deepEqual(await invoke(page, 'plugin:event|emit', { event: 'audit:integrity-failure', payload: REPORT }), { ok: null });
      shown = await banner.waitFor({ timeout: 200 }).then(() => true, () => false);
    }
    assert.ok(shown, 'the banner did not appear');
    assert.equal(
      (await banner.innerText()).split('\n')[0].trim(),
      'Audit log integrity failure detected: hash mismatch at entry 88. (87 of 120 entries verified, 3 legacy unchecked). Contact your administrator or auditor to investigate.',
    );

    await banner.getByRole('button', { name: 'Acknowledge' }).click();
    await banner.getByLabel('Manager PIN').fill('0000');
    await banner.getByRole('button', { name: 'Confirm' }).click();
    const refusal = banner.getByTestId('audit-integrity-error');
    await refusal.waitFor();
    const direct = await invoke(page, 'acknowledge_audit_integrity_failure', { managerPin: '0000', failureReason: 'x', failureId: '' });
    assert.ok(direct.error, 'a wrong manager PIN must be refused');
    if (/not available yet/.test(direct.error)) assert.equal(await refusal.innerText(), direct.error);
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-banner.png'), fullPage: true });
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-banner-1024x768.png') });
    assert.equal(await banner.count(), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('audit report kept from start-up', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('reaches a page that opens after the program found the break, without anything sent again', async (t) => {
    // A folder whose chain holds a row changed behind the program's back: a first start makes
    // the folder, a second one as a primary terminal makes the audit key, then the row is
    // forged and the terminal made an ordinary till, so that the third start walks the chain
    // with the key and runs no primary services.
    let host = await startBrowserHost({ env: ENV });
    const dataDir = host.dataDir;
    await host.stop({ keepData: true });
    runSql(dataDir, "INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', 'primary')");
    host = await startBrowserHost({ dataDir, env: ENV });
    await host.stop({ keepData: true });
    const chain = "terminal_id = 'T1' OR terminal_id IS NULL";
    const before = Number(runSql(dataDir, `SELECT COUNT(*) FROM audit_logs WHERE ${chain}`));
    runSql(
      dataDir,
      "UPDATE terminal_config SET role = 'client' WHERE id = 1; UPDATE settings SET setup_completed = 1 WHERE id = 1; " +
        "INSERT INTO audit_logs (id, action, created_at, previous_hash, entry_hash) VALUES ('forged-1', 'order_cancel', " +
        `'2026-03-10 12:00:00.000', (SELECT COALESCE((SELECT entry_hash FROM audit_logs WHERE ${chain} ORDER BY rowid DESC LIMIT 1), 'GENESIS')), ` +
        "'" + '0'.repeat(64) + "')",
    );
    host = await startBrowserHost({ dataDir, env: ENV });
    t.after(() => host.stop());

    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await host.enter(context);
    const page = await context.newPage();
    await page.goto(`${host.base}/`);
    await page.getByTestId('login-screen').waitFor();
    const users = await invoke(page, 'get_active_users_for_login');
    if (users.error) return t.skip('the sign-in commands are not registered in this build');
    await page.getByLabel('Select User', { exact: true }).click();
    await page.getByRole('option', { name: 'Owner', exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill(OWNER_PIN);
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await page.getByTestId('signed-in-home').waitFor();

    const banner = page.getByTestId('audit-integrity-banner');
    await banner.waitFor({ timeout: 10000 });
    assert.equal(
      (await banner.innerText()).split('\n')[0].trim(),
      'Audit log integrity failure detected: Tampered: entry_hash does not match computed hash. ' +
        `(${before} of ${before + 1} ${before + 1 === 1 ? 'entry' : 'entries'} verified). Contact your administrator or auditor to investigate.`,
    );
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-banner-from-start-up.png') });

    await context.close();
  });
});
