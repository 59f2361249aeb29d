// The audit screen and the Backup section of the settings dialog through the program's
// browser host: what the owner sees, filters, searches, exports and checks, and a backup
// made, listed and offered for restore behind the manager PIN.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, downloadFrom, eventually, fromMoreMenu, fromUserMenu, invokeInPage, launchBrowser, runSql, seenToast, sessionToken, signOut, startBrowserHost, wheelToAndClick } from './harness.mjs';

const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };
const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
};
const SIZES = { wide: { width: 1280, height: 800 }, small: { width: 1024, height: 768 } };
// Five digits: the set-up takes 4 to 6, and the restore must take them all.
const MANAGER_PIN = '24680';

let chromium;
const hosts = [];

async function host() {
  const h = await startBrowserHost({ env: DEMO_ENV });
  hosts.push(h);
  runSql(h.dataDir, 'UPDATE settings SET setup_completed = 1 WHERE id = 1');
  return h;
}

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  if (browserHostAvailable()) chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  for (const h of hosts) await h.stop().catch(() => undefined);
});

async function signIn(h, size, { clockAt } = {}) {
  const context = await chromium.browser.newContext({ viewport: size, acceptDownloads: true });
  await h.enter(context);
  if (clockAt) await context.clock.setFixedTime(clockAt);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${h.base}/`);
  await page.getByTestId('login-screen').waitFor();
  await page.getByLabel('Select User', { exact: true }).click();
  await page.getByRole('option', { name: 'Owner', exact: true }).click();
  await page.getByLabel('PIN', { exact: true }).fill(PINS.owner);
  await page.getByRole('button', { name: 'Sign In with PIN' }).click();
  await page.getByTestId('signed-in-home').waitFor();
  return { context, page, errors };
}

/** Signs out (the session lives in the host's store, not in the browser) and closes the page. */
async function leave({ page, context }) {
  await signOut(page);
  await page.getByTestId('login-screen').waitFor();
  await context.close();
}

async function call(page, cmd, args = {}) {
  const token = await sessionToken(page);
  return invokeInPage(page, cmd, { token, ...args });
}

const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`) });
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function skip(t) {
  if (!chromium) {
    t.skip('the program with its browser host is not built');
    return true;
  }
  return false;
}

/**
 * Picks a preset of the period list. A pick that lands while the list is still opening is
 * ignored by the list (it guards the click that opened it), so a busy machine may need a
 * second one.
 */
async function choosePeriod(page, screen, preset) {
  const option = page.getByRole('option', { name: preset, exact: true });
  for (let attempt = 0; ; attempt += 1) {
    if (!(await option.isVisible())) await screen.getByLabel('Period').click();
    await option.click();
    try {
      await option.waitFor({ state: 'hidden', timeout: 3000 });
      return;
    } catch (e) {
      if (attempt === 2) throw e;
    }
  }
}

describe('audit screen', () => {
  it('shows today’s entries, narrows them by search, exports what is shown and checks the chain', async (t) => {
    if (skip(t)) return;
    const h = await host();
    for (const [name, size] of Object.entries(SIZES)) {
      const { context, page, errors } = await signIn(h, size);
      const made = await call(page, 'create_audit_log', {
        action: 'order_cancel',
        entityType: 'order',
        entityId: `ORD-${name}`,
        details: JSON.stringify({ reason: 'said "no"', amount: 120 }),
      });
      assert.ok(made.ok, JSON.stringify(made.error));

      await fromMoreMenu(page, 'Audit Logs');
      const screen = page.getByTestId('audit-page');
      await screen.getByRole('heading', { name: 'Audit Logs' }).waitFor();
      for (const tab of ['System Audit', 'Table Operations', 'Reservations']) await screen.getByRole('tab', { name: tab }).waitFor();
      const rows = screen.getByTestId('audit-row');
      await rows.first().waitFor();
      const received = await rows.count();
      assert.ok(received >= 2, 'the sign-in and the manual entry are listed');
      await screen.getByText(`ORD-${name}`).waitFor();
      await screen.getByTestId('audit-count').getByText(`Showing ${received}`).waitFor();
      await shot(page, `audit-system-${name}`);

      // The search narrows the rows on the page and says from how many.
      await screen.getByPlaceholder('Search by user, entity ID, details...').fill(`ord-${name}`);
      await screen.getByTestId('audit-count').getByText(`(filtered from ${received})`).waitFor();
      assert.equal(await rows.count(), 1);
      const row = rows.first();
      assert.match(await row.innerText(), /\[SYSTEM\][\s\S]*Order Cancel[\s\S]*Order/);

      // A row with details opens to show them.
      await row.click();
      await screen.getByText('Details', { exact: true }).waitFor();
      await screen.getByText('said "no"').waitFor();
      await screen.getByText('Reason:').waitFor();

      // The CSV holds the row shown, quotes doubled.
      const download = await downloadFrom(page, screen.getByRole('button', { name: 'Export CSV' }));
      assert.equal(download.suggestedFilename(), `audit-logs-${today()}-to-${today()}.csv`);
      const csv = readFileSync(await download.path(), 'utf8').split('\n');
      assert.equal(csv[0], 'Timestamp,User,Action,Entity Type,Entity ID,Terminal,Details');
      assert.equal(csv.length, 2);
      assert.ok(csv[1].includes(`,"[SYSTEM]","order_cancel","order","ORD-${name}",`), csv[1]);
      assert.ok(csv[1].endsWith(',"{""reason"":""said \\""no\\"""",""amount"":120}"'), csv[1]);
      await seenToast(page, 'Audit logs exported to CSV');

      // A search that finds nothing leaves nothing to export.
      await screen.getByPlaceholder('Search by user, entity ID, details...').fill('zzz-nothing');
      await screen.getByText('No audit logs found for the selected filters').waitFor();
      await screen.getByRole('button', { name: 'Export CSV' }).click();
      await seenToast(page, 'No logs to export');
      await screen.getByRole('button', { name: 'Clear search' }).click();

      // The check's toast and strip say what the back end reports.
      const report = (await call(page, 'verify_audit_log_integrity')).ok;
      await screen.getByRole('button', { name: 'Verify Integrity' }).click();
      const strip = screen.getByTestId('integrity-strip');
      await strip.waitFor();
      const legacy = report.legacyEntries > 0 ? `, ${report.legacyEntries} legacy unchecked` : '';
      const expected = report.isValid
        ? `Hash chain intact: ${report.verifiedEntries}/${report.totalEntries} entries verified${legacy}`
        : `Hash chain broken at entry ${report.firstInvalidId}: ${report.firstInvalidReason}`;
      assert.equal((await strip.innerText()).trim(), expected);
      await seenToast(page, report.isValid ? `Integrity verified: ${report.verifiedEntries}/${report.totalEntries} entries valid` : 'Integrity check failed: ');
      await shot(page, `audit-verified-${name}`);
      await strip.getByRole('button', { name: 'Close' }).click();
      await strip.waitFor({ state: 'detached' });

      // A preset moves the period; the range is shown beside it.
      await choosePeriod(page, screen, 'Last 7 Days');
      const range = screen.getByTestId('date-period-range');
      await range.filter({ hasText: / - / }).waitFor({ timeout: 5000 }).catch(() => undefined);
      assert.match(await range.innerText(), / - /);

      // At 1024 px the toasts of the steps above lie just over this button, and one that
      // comes or grows between the check of the spot and the press takes the click; the
      // key reaches the button whatever floats above it.
      await screen.getByRole('button', { name: 'What gets audited?' }).press('Enter');
      await screen.getByText('Cancellations, refunds, partial refunds').waitFor();
      await shot(page, `audit-help-${name}`);

      await screen.getByRole('tab', { name: 'Reservations' }).click();
      await screen.getByText('No reservation audit logs found for the selected filters').waitFor();
      await screen.getByRole('button', { name: 'Back' }).click();
      await page.getByTestId('signed-in-home').waitFor();
      assert.deepEqual(errors, []);
      await leave({ page, context });
    }
  });
});

describe('audit period presets', () => {
  // The page's own calendar is set; the presets count from its local date.
  const cases = [
    { at: '2026-03-10T10:00:00', preset: 'Last 30 Days', shown: '08 Feb 2026 - 10 Mar 2026' },
    { at: '2026-03-10T10:00:00', preset: 'Last Month', shown: '01 Feb 2026 - 28 Feb 2026' },
    { at: '2026-03-15T10:00:00', preset: 'This Week', shown: '09 Mar 2026 - 15 Mar 2026' }, // a Sunday: from the Monday before
  ];
  it('count from the local date: 10 March, a Sunday and the days of February', async (t) => {
    if (skip(t)) return;
    const h = await host();
    for (const { at, preset, shown } of cases) {
      const session = await signIn(h, SIZES.small, { clockAt: new Date(at) });
      const { page } = session;
      await fromMoreMenu(page, 'Audit Logs');
      const screen = page.getByTestId('audit-page');
      await screen.getByRole('heading', { name: 'Audit Logs' }).waitFor();
      await choosePeriod(page, screen, preset);
      // The range is drawn after the choice: it may still show the default period for a moment.
      await eventually(async () => assert.equal((await screen.getByTestId('date-period-range').innerText()).trim(), shown, `${preset} at ${at}`));
      await shot(page, `audit-preset-${preset.replace(/ /g, '-').toLowerCase()}`);
      await screen.getByRole('button', { name: 'Back' }).click();
      await page.getByTestId('signed-in-home').waitFor();
      await leave(session);
    }
  });
});

describe('backup section', () => {
  it('saves the folder, makes and lists a backup, and asks for a manager PIN of any allowed length', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const folder = join(h.dataDir, 'backups');
    mkdirSync(folder, { recursive: true });
    for (const [name, size] of Object.entries(SIZES)) {
      const { context, page, errors } = await signIn(h, size);
      if (name === 'wide') {
        const set = await call(page, 'update_manager_pin', { currentPin: '', newPin: MANAGER_PIN });
        assert.ok(!set.error, JSON.stringify(set.error));
      }
      await fromUserMenu(page, 'Settings');
      const dialog = page.getByTestId('settings-dialog');
      await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Backup', exact: true }).click();
      const pane = dialog.getByTestId('settings-content');
      await pane.getByRole('heading', { name: 'Database Backup' }).waitFor();
      await pane.getByText('Protect your data with automatic backups at day close and on-demand manual backups.').waitFor();
      const folderField = pane.getByLabel('Backup folder', { exact: true });
      const create = pane.getByRole('button', { name: 'Create Backup Now' });

      if (name === 'wide') {
        await pane.getByText('Configure a backup folder first').waitFor();
        assert.equal(await create.isDisabled(), true);
        await shot(page, 'backup-empty-wide');

        // Typed but not saved: the backup goes to the saved folder, and there is none.
        await folderField.fill(folder);
        await pane.getByText(`Backups will be saved to: ${folder}`).waitFor();
        await create.click();
        await seenToast(page, 'Backup failed: No backup folder configured. Please set a backup folder in Settings → Backup.');

        // Switched on without a folder: refused on the page, nothing stored.
        await folderField.fill('');
        await pane.getByRole('switch', { name: 'Enable automatic backups' }).click();
        await pane.getByText('Backup every').waitFor();
        await wheelToAndClick(page, pane.getByRole('button', { name: 'Save Changes' }), 'Save Changes');
        await seenToast(page, 'Please select a backup folder');
        assert.equal(runSql(h.dataDir, 'SELECT backup_enabled FROM settings WHERE id = 1'), '0');

        await folderField.fill(folder);
        await wheelToAndClick(page, pane.getByRole('button', { name: 'Save Changes' }), 'Save Changes');
        await seenToast(page, 'Backup settings saved');
        assert.equal(runSql(h.dataDir, 'SELECT backup_enabled || backup_folder_path FROM settings WHERE id = 1'), `1${folder}`);

        await create.click();
        await seenToast(page, 'Backup created: pos_backup_');
      }

      const history = pane.getByTestId('backup-history');
      await history.waitFor();
      const file = readdirSync(folder).find((f) => f.startsWith('pos_backup_'));
      const entry = history.getByRole('listitem').filter({ hasText: file });
      assert.match(await entry.innerText(), /\d+\.\d (KB|MB)/);
      await shot(page, `backup-history-${name}`);

      await wheelToAndClick(page, entry.getByRole('button', { name: 'Restore' }), 'Restore');
      const confirm = page.getByRole('dialog', { name: 'Restore Database' });
      await confirm.getByText('This will replace your current database with the selected backup.').waitFor();
      await confirm.getByText(file).waitFor();
      await confirm.getByText('A safety backup of your current database will be created automatically before restoring. The app will restart after restore.').waitFor();
      await confirm.getByRole('button', { name: 'Continue' }).click();

      const pin = page.getByRole('dialog', { name: 'Manager Authorization' });
      await pin.getByText('Enter manager PIN to restore from backup').waitFor();
      const pinField = pin.getByLabel('Manager PIN');
      const restore = pin.getByRole('button', { name: 'Restore' });
      await pinField.fill('123');
      assert.equal(await restore.isDisabled(), true);
      await pinField.fill(MANAGER_PIN);
      assert.equal(await pinField.inputValue(), MANAGER_PIN, 'a five-digit PIN can be typed');
      assert.equal(await restore.isDisabled(), false);
      if (name === 'wide') {
        // A wrong PIN keeps the dialog open with the refusal and an empty field.
        await pinField.fill('13579');
        await restore.click();
        await pin.getByRole('alert').getByText('Invalid manager PIN').waitFor();
        assert.equal(await pinField.inputValue(), '');
        await shot(page, 'backup-wrong-pin-wide');
      }
      await pin.getByRole('button', { name: 'Cancel' }).click();
      await pin.waitFor({ state: 'detached' });
      assert.equal(readdirSync(folder).filter((f) => f.includes('_pre_restore')).length, 0, 'nothing was restored');
      assert.deepEqual(errors, []);
      await dialog.getByRole('button', { name: 'Back', exact: true }).click();
      await leave({ page, context });
    }
  });

  it('says that month-end and year-end backups stay, and keeps the year’s last beside the newest', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const folder = join(h.dataDir, 'kept-backups');
    mkdirSync(folder, { recursive: true });
    // Backups this till made in years gone by, as the folder holds them and its record of
    // its own backups lists them: the last of a financial year (31 March), one earlier in
    // its March, and one of an old November.
    const yearEnd = 'pos_backup_2021-03-31_230000_settlement.db';
    const earlier = 'pos_backup_2021-03-15_120000.db';
    const oldMonth = 'pos_backup_2020-11-29_220000.db';
    for (const name of [yearEnd, earlier, oldMonth]) {
      writeFileSync(join(folder, name), 'x');
      appendFileSync(join(h.dataDir, 'own_backups.list'), `${join(realpathSync(folder), name)}\n`);
    }
    runSql(h.dataDir, `UPDATE settings SET backup_folder_path = '${folder}', backup_retention_count = 1 WHERE id = 1`);
    for (const [name, size] of Object.entries(SIZES)) {
      const { context, page, errors } = await signIn(h, size);
      await fromUserMenu(page, 'Settings');
      const dialog = page.getByTestId('settings-dialog');
      await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Backup', exact: true }).click();
      const pane = dialog.getByTestId('settings-content');
      await pane.getByRole('heading', { name: 'Retention' }).waitFor();
      const note = pane.getByText(
        'Month-end and year-end backups are kept as well: the last backup of each of the past 12 months, and of every financial year (April to March).',
      );
      await note.scrollIntoViewIfNeeded();
      assert.equal(await note.isVisible(), true);
      assert.equal(await pane.getByLabel('Keep last').inputValue(), '1');
      if (name === 'wide') {
        await pane.getByRole('button', { name: 'Create Backup Now' }).click();
        await seenToast(page, 'Backup created: pos_backup_');
      }
      const history = pane.getByTestId('backup-history');
      await history.waitFor();
      await eventually(async () => {
        const shown = await history.getByRole('listitem').allInnerTexts();
        assert.equal(shown.length, 2, shown.join('\n'));
        assert.ok(shown.some((line) => line.includes(yearEnd)), shown.join('\n'));
        assert.ok(!shown.some((line) => line.includes(earlier) || line.includes(oldMonth)), shown.join('\n'));
      });
      await note.scrollIntoViewIfNeeded();
      await shot(page, `backup-retention-${name}`);
      const kept = history.getByRole('listitem').filter({ hasText: yearEnd });
      await kept.scrollIntoViewIfNeeded();
      assert.equal(await kept.getByRole('button', { name: `Restore ${yearEnd}` }).isVisible(), true);
      await shot(page, `backup-year-end-kept-${name}`);
      assert.deepEqual(readdirSync(folder).filter((f) => f.startsWith('pos_backup_2')).sort().length, 2);
      assert.deepEqual(errors, []);
      await dialog.getByRole('button', { name: 'Back', exact: true }).click();
      await leave({ page, context });
    }
  });
});
