// A till whose disk died comes back on a new machine from its backup, through the set-up
// wizard of the real browser host: the file is uploaded, the PIN is the backup's manager PIN,
// and the program restarts as the old till with its order and its restaurant.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, freePort, fromMoreMenu, invokeInPage, launchBrowser, mainDatabase, runSql, startBrowserHost, startWizardHost } from './harness.mjs';

const hostBuilt = browserHostAvailable();
let chromium;
let usb;
let backupFile;
let oldUid;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();
  usb = mkdtempSync(join(tmpdir(), 'tavolyn-usb-'));

  // The old till: set up, one order sold, its database copied away as a backup.
  const old = await startWizardHost();
  try {
    const context = await chromium.browser.newContext();
    await old.enter(context);
    const page = await context.newPage();
    await page.goto(`${old.base}/`);
    const done = await invokeInPage(page, 'complete_setup_wizard', {
      input: {
        restaurantName: 'Old Kitchen', displayName: 'Ravi', username: 'ravi', password: 'Secret123',
        pin: '2468', managerPin: '97531', keepSampleData: false,
      },
    });
    assert.ok(done.ok, JSON.stringify(done));
    // A sign-in on the old till: an entry of its chain, signed under its own key.
    const signedIn = await invokeInPage(page, 'login', { input: { username: 'ravi', password: 'Secret123' } });
    assert.ok(signedIn.ok, JSON.stringify(signedIn));
    await context.close();
  } finally {
    await old.stop({ keepData: true });
  }
  runSql(old.dataDir, "INSERT INTO orders (id, order_number, order_type, status) VALUES ('o-sold', 'T1-001', 'takeaway', 'completed')");
  oldUid = runSql(old.dataDir, 'SELECT restaurant_uid FROM settings WHERE id = 1');
  backupFile = join(usb, 'pos_backup_2026-12-31_230000.db');
  copyFileSync(mainDatabase(old.dataDir), backupFile);
  writeFileSync(join(usb, 'notes.db'), 'not a database at all, just words');
  rmSync(old.dataDir, { recursive: true, force: true });
});

after(async () => {
  await chromium?.close();
  if (usb) rmSync(usb, { recursive: true, force: true });
});

describe('restore from a backup in the set-up wizard', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('brings the old till back on a new machine, and says why it refuses a file or a PIN', async () => {
    // A new machine: a first start, no terminal of its own yet.
    const fresh = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(await freePort()) } });
    try {
      const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
      await fresh.enter(context);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e));
      // The parts of the file sent up: once for a file, whatever the attempts with it.
      let parts = 0;
      page.on('request', (r) => {
        if (r.url().includes('/__host/invoke/stage_backup_upload')) parts += 1;
      });
      await page.goto(`${fresh.base}/`);

      await page.getByText('Welcome to Tavolyn').waitFor();
      const offer = page.getByRole('button', { name: 'Restore from a backup' });
      await offer.waitFor();
      await page.screenshot({ path: join(artifactsDir, 'setup-restore-welcome-1280x800.png'), fullPage: true });
      await page.setViewportSize({ width: 1024, height: 768 });
      await page.screenshot({ path: join(artifactsDir, 'setup-restore-welcome-1024x768.png'), fullPage: true });
      await page.setViewportSize({ width: 1280, height: 800 });
      await offer.click();
      await page.getByRole('heading', { name: 'Restore from a backup' }).waitFor();
      const restore = page.getByRole('button', { name: 'Restore', exact: true });
      assert.equal(await restore.isDisabled(), true, 'nothing chosen yet');

      // Not a database: refused in words, nothing replaced.
      await page.getByLabel('Backup file').setInputFiles(join(usb, 'notes.db'));
      await page.getByLabel('Manager PIN').fill('97531');
      await restore.click();
      await page.getByRole('alert').filter({ hasText: 'Restore failed: Failed to read backup file schema: file is not a database' }).waitFor();

      // The right file with a PIN that is not the backup's.
      await page.getByLabel('Backup file').setInputFiles(backupFile);
      await page.getByLabel('Manager PIN').fill('1111');
      await restore.click();
      await page.getByRole('alert').filter({ hasText: 'Restore failed: Invalid manager PIN' }).waitFor();
      assert.equal(await page.getByLabel('Manager PIN').inputValue(), '', 'the wrong PIN is cleared');
      assert.equal(runSql(fresh.dataDir, 'SELECT COUNT(*) FROM orders'), '0');
      await page.screenshot({ path: join(artifactsDir, 'setup-restore-refused-1280x800.png'), fullPage: true });
      await page.setViewportSize({ width: 1024, height: 768 });
      await page.screenshot({ path: join(artifactsDir, 'setup-restore-refused-1024x768.png'), fullPage: true });
      assert.ok(await restore.isVisible(), 'Restore stays in reach at 1024x768');

      // The file stays staged: the right PIN restores it without sending it again.
      const sentBefore = parts;
      assert.ok(sentBefore > 0);
      await page.getByLabel('Manager PIN').fill('97531');
      await restore.click();
      // "Restored from ... Restarting..." stands only until the program answers again and the page reloads,
      // which may come before a loaded machine lets the page be read: what stays is the program restarted once.
      // It came back as the old till: its restaurant on the sign-in screen, its owner.
      await page.getByTestId('login-screen').waitFor({ timeout: 60_000 });
      assert.equal(fresh.restarts(), 1);
      await page.getByRole('heading', { name: 'Old Kitchen', exact: true }).waitFor();
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.screenshot({ path: join(artifactsDir, 'setup-restore-signin-1280x800.png'), fullPage: true });
      await page.getByLabel('Select User', { exact: true }).click();
      assert.deepEqual(await page.getByRole('option').allTextContents(), ['Ravi']);
      await page.getByRole('option', { name: 'Ravi', exact: true }).click();
      await page.getByLabel('PIN', { exact: true }).fill('2468');
      await page.getByRole('button', { name: 'Sign In with PIN' }).click();
      await page.getByTestId('signed-in-home').waitFor();
      assert.equal(parts, sentBefore, 'no part was sent again');
      assert.equal(runSql(fresh.dataDir, "SELECT group_concat(order_number) || ' ' || (SELECT restaurant_uid FROM settings) FROM orders"), `T1-001 ${oldUid}`);
      // The old till's entries, signed under its own key, read as its own; the chain holds.
      await fromMoreMenu(page, 'Audit Logs');
      const audit = page.getByTestId('audit-page');
      await audit.getByRole('button', { name: 'Verify Integrity' }).click();
      const strip = audit.getByTestId('integrity-strip');
      await strip.getByText(/^Hash chain intact: \d+\/\d+ entries verified; \d+ entr(y|ies) signed on the till before the restore of \d{4}-\d\d-\d\d \d\d:\d\d: their links hold$/).waitFor();
      for (const [name, size] of [['1280x800', { width: 1280, height: 800 }], ['1024x768', { width: 1024, height: 768 }]]) {
        await page.setViewportSize(size);
        await page.screenshot({ path: join(artifactsDir, `setup-restore-audit-${name}.png`), fullPage: true });
      }
      assert.ok(await strip.isVisible(), 'the strip stays in view at 1024x768');
      // The set-up is done: the wizard's door is shut.
      assert.deepEqual(await invokeInPage(page, 'restore_backup_at_setup', { managerPin: '97531' }), { error: 'Setup wizard has already been completed' });
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await fresh.stop();
    }
  });
});
