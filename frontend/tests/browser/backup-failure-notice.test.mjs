// Backups that keep failing, through the real program: a backup folder that can no longer be
// written (its drive gone, a file in its place) fails three backups in a row, and the till says so in the room
// of the restaurant's name, with the error and where to mend it, moving none of its controls.
// Once the folder is back, the next backup succeeds and the notice goes.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir, browserHostAvailable, DEMO_ENV, DEMO_OWNER_PIN, fromUserMenu, launchBrowser, runSql, seenToast, settled,
  signInWithPinUnlessSignedIn, startBrowserHost, wheelToAndClick,
} from './harness.mjs';
import { assertControlsStand, controlsAtEachSize } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();
let chromium;
let host;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  host = await startBrowserHost({ env: DEMO_ENV });
  runSql(host.dataDir, 'UPDATE settings SET setup_completed = 1 WHERE id = 1');
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await host?.stop();
});

async function pictures(page, name) {
  for (const [width, height] of [[1280, 800], [1024, 768]]) {
    await page.setViewportSize({ width, height });
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, `${name}-${width}x${height}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

describe('backups that keep failing', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('are said in the name’s room with the error, move nothing on the till, and the notice goes with the next good backup', async () => {
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await host.enter(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${host.base}/`);
    await signInWithPinUnlessSignedIn(page, 'Owner', DEMO_OWNER_PIN);
    await page.getByText('Dal Makhani').first().waitFor();
    const before = await controlsAtEachSize(page);

    // Backups go to a drive's folder, saved while the drive is there.
    const drive = join(host.dataDir, 'usb-drive');
    const folder = join(drive, 'backups');
    mkdirSync(folder, { recursive: true });
    await fromUserMenu(page, 'Settings');
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Backup', exact: true }).click();
    const pane = dialog.getByTestId('settings-content');
    await pane.getByRole('switch', { name: 'Enable automatic backups' }).click();
    await pane.getByLabel('Backup folder', { exact: true }).fill(folder);
    await wheelToAndClick(page, pane.getByRole('button', { name: 'Save Changes' }), 'Save Changes');
    await seenToast(page, 'Backup settings saved');
    // Then the drive is gone and a file stands in its place: no backup can be written there.
    rmSync(drive, { recursive: true });
    writeFileSync(drive, 'not a folder');
    const create = pane.getByRole('button', { name: 'Create Backup Now' });
    for (let i = 0; i < 3; i += 1) {
      await create.click();
      await seenToast(page, 'Backup failed:');
      await create.getByText('Create Backup Now').waitFor();
    }
    assert.equal(runSql(host.dataDir, 'SELECT backup_consecutive_failures FROM settings WHERE id = 1'), '3');
    const lastError = runSql(host.dataDir, 'SELECT last_backup_error FROM settings WHERE id = 1');
    assert.ok(lastError.length > 0, 'the error is kept');
    await dialog.getByRole('button', { name: 'Back', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });

    // The till says it in the name's room, over none of its controls, which stand where they stood.
    const notice = page.getByRole('button', { name: 'Backups have failed 3 times in a row: what to do' });
    await notice.waitFor();
    assert.equal(await notice.innerText(), 'No backups');
    assert.equal(await page.getByTestId('signed-in-home').getByRole('alert').count(), 0, 'no strip over the till');
    await assertControlsStand(page, before, 'when the notice came');
    await controlsAtEachSize(page, { over: notice });
    await pictures(page, 'backup-failure-notice');

    // A tap on it says how often, the last error, and where to mend it.
    await notice.click();
    const details = page.getByRole('dialog').getByTestId('backup-failure-details');
    assert.equal(
      (await details.innerText()).replace(/\s+/g, ' ').trim(),
      `⚠ Backups have failed 3 times in a row. Last error: ${lastError}. Check Settings → Backup.`,
    );
    await pictures(page, 'backup-failure-notice-details');
    await page.keyboard.press('Escape');
    await details.waitFor({ state: 'detached' });

    // The folder can be made again: the next backup is good, the notice goes, nothing has moved.
    rmSync(drive);
    mkdirSync(folder, { recursive: true });
    await fromUserMenu(page, 'Settings');
    await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Backup', exact: true }).click();
    await create.click();
    await seenToast(page, 'Backup created: pos_backup_');
    await dialog.getByRole('button', { name: 'Back', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByTestId('screen-notice').waitFor({ state: 'hidden' });
    assert.equal(runSql(host.dataDir, 'SELECT backup_consecutive_failures FROM settings WHERE id = 1'), '0');
    await assertControlsStand(page, before, 'once the notice went');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
