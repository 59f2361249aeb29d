// A broken audit chain reported by the program reaches the signed-in main screen as a notice in
// the room of the restaurant's name, which moves none of the till's controls, and which only an
// accepted manager PIN removes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir, browserHostAvailable, DEMO_ENV as ENV, DEMO_OWNER_PIN, invokeInPage, launchBrowser, runSql, sessionToken, settled,
  signInWithPinUnlessSignedIn, startBrowserHost,
} from './harness.mjs';
import { assertControlsStand, controlsAtEachSize } from './till-controls.mjs';

const MANAGER_PIN = '24680';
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

/** The notice's face, by the name it gives a screen reader. */
const auditNotice = (page) => page.getByRole('button', { name: 'Audit log integrity failure detected: what to do' });

/** Opens the notice's details: the failure in words, with the acknowledgement. */
async function openDetails(page) {
  await auditNotice(page).click();
  const details = page.getByRole('dialog').getByTestId('audit-integrity-details');
  await details.waitFor();
  return details;
}

const signInAsOwner = (page) => signInWithPinUnlessSignedIn(page, 'Owner', DEMO_OWNER_PIN);

describe('audit integrity notice', { skip: !hostBuilt && 'the browser host is not built' }, () => {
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

    await signInAsOwner(page);
    assert.equal(await auditNotice(page).count(), 0);

    // The sync listener subscribes just after the screen mounts and an event sent before
    // that is not delivered: send again until the notice shows.
    let shown = false;
    for (let i = 0; i < 50 && !shown; i += 1) {
      assert.deepEqual(await invoke(page, 'plugin:event|emit', { event: 'audit:integrity-failure', payload: REPORT }), { ok: null });
      shown = await auditNotice(page).waitFor({ timeout: 200 }).then(() => true, () => false);
    }
    assert.ok(shown, 'the notice did not appear');
    assert.equal(await auditNotice(page).innerText(), 'Audit alert');
    const details = await openDetails(page);
    assert.equal(
      (await details.innerText()).split('\n')[0].trim(),
      'Audit log integrity failure detected: hash mismatch at entry 88. (87 of 120 entries verified, 3 legacy unchecked). Contact your administrator or auditor to investigate.',
    );

    await details.getByRole('button', { name: 'Acknowledge' }).click();
    await details.getByLabel('Manager PIN').fill('0000');
    await details.getByRole('button', { name: 'Confirm' }).click();
    const refusal = details.getByTestId('audit-integrity-error');
    await refusal.waitFor();
    const direct = await invoke(page, 'acknowledge_audit_integrity_failure', { managerPin: '0000', failureReason: 'x', failureId: '' });
    assert.ok(direct.error, 'a wrong manager PIN must be refused');
    if (/not available yet/.test(direct.error)) assert.equal(await refusal.innerText(), direct.error);
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-notice.png'), fullPage: true });
    await page.setViewportSize({ width: 1024, height: 768 });
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-notice-1024x768.png') });
    assert.equal(await details.count(), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('audit report kept from start-up', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('reaches a page that opens after the program found the break, moves nothing, and goes with a manager PIN', async (t) => {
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
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${host.base}/`);
    await page.getByTestId('login-screen').waitFor();
    const users = await invoke(page, 'get_active_users_for_login');
    if (users.error) return t.skip('the sign-in commands are not registered in this build');
    await signInAsOwner(page);

    // Said in the room of the restaurant's name: it covers none of the till's controls, and
    // each of them stands where it stands once the notice has gone.
    const notice = auditNotice(page);
    await notice.waitFor({ timeout: 10000 });
    assert.equal(await notice.innerText(), 'Audit alert');
    assert.equal(await page.getByTestId('signed-in-home').getByRole('alert').count(), 0, 'no strip over the till');
    const withNotice = await controlsAtEachSize(page, { over: notice });
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-notice-from-start-up-1280x800.png') });

    const details = await openDetails(page);
    assert.equal(
      (await details.innerText()).split('\n')[0].trim(),
      'Audit log integrity failure detected: Tampered: entry_hash does not match computed hash. ' +
        `(${before} of ${before + 1} ${before + 1 === 1 ? 'entry' : 'entries'} verified). Contact your administrator or auditor to investigate.`,
    );
    for (const [width, height] of [[1280, 800], [1024, 768]]) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `audit-integrity-notice-details-${width}x${height}.png`) });
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // A manager acknowledges it: the acknowledgement is recorded, the notice goes, the name is
    // back in its room and not one control has moved.
    const set = await invoke(page, 'update_manager_pin', { token: await sessionToken(page), currentPin: '', newPin: MANAGER_PIN });
    assert.ok(!set.error, JSON.stringify(set.error));
    await details.getByRole('button', { name: 'Acknowledge' }).click();
    await details.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await details.getByRole('button', { name: 'Confirm' }).click();
    await notice.waitFor({ state: 'detached' });
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    assert.equal(runSql(dataDir, "SELECT acknowledged_audit_failure_id FROM settings WHERE id = 1"), 'forged-1');
    assert.equal(runSql(dataDir, "SELECT COUNT(*) FROM audit_logs WHERE action = 'audit_integrity_acknowledged'"), '1');
    await assertControlsStand(page, withNotice, 'once the notice went');
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'audit-integrity-acknowledged-1280x800.png') });
    assert.deepEqual(errors, []);

    await context.close();
  });
});
