// A client whose sync key the primary refuses, between two real browser hosts: the primary set
// up through the wizard, and a client that holds a key the primary does not know (it joined a
// primary that was set up again since). Its sync badge and notice say so, and what to do, instead of
// "reconnecting"; joining again from the dialog the badge opens links it, without a new set-up.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir, browserHostAvailable, freePort, hoverUntilShown, invokeInPage, launchBrowser, runSql, sessionToken,
  settled, signInWithPinUnlessSignedIn, startBrowserHost, startSetUpPrimary,
} from './harness.mjs';
import { assertControlsStand, controlsAtEachSize } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '9876';
const OWNER_PIN = '1357';
const CLIENT_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: [OWNER_PIN, '2468', '3579', '4680', '5791', '6802'].join(','),
};
let chromium;
let primary;
let client;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();
  const webPort = await freePort();
  const wsPort = await freePort();

  // The primary: set up through the wizard, its sync server and web server on ports of their own.
  primary = await startSetUpPrimary(chromium, { wsPort, managerPin: MANAGER_PIN, env: { TAVOLYN_WEB_PORT: String(webPort) } });

  // The client, set up as T2 of that primary, holding a key of the primary it joined before.
  const first = await startBrowserHost({ env: CLIENT_ENV });
  await first.stop({ keepData: true });
  runSql(
    first.dataDir,
    "UPDATE settings SET setup_completed = 1 WHERE id = 1; DELETE FROM terminal_config; " +
      "INSERT INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, websocket_port, rest_port) " +
      `VALUES (1, 'T2', 'Bar Counter', 'client', '127.0.0.1', ${wsPort}, 8766);`,
  );
  client = await startBrowserHost({
    dataDir: first.dataDir,
    env: { ...CLIENT_ENV, TAVOLYN_WEB_PORT: String(webPort), TAVOLYN_SYNC_TOKEN: 'f'.repeat(64) },
  });
});

after(async () => {
  await chromium?.close();
  await client?.stop();
  await primary?.stop();
});

describe('a client the primary refuses', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('says so on its sync badge and notice with what to do, moving nothing, and joins again from the dialog', async () => {
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await client.enter(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${client.base}/`);
    await signInWithPinUnlessSignedIn(page, 'Owner', OWNER_PIN);

    // The badge turns red and keeps its width; the advice and the primary's answer are in its
    // tooltip, and the notice cell says it in the room of the restaurant's name.
    const badge = page.getByRole('button', { name: 'Terminal sync' });
    await page.locator('button[aria-label="Terminal sync"][data-status="refused"]').waitFor({ timeout: 20_000 });
    assert.equal((await badge.innerText()).replace(/\s+/g, ' ').trim(), 'T2 (C)');
    const shown = (text) => page.getByText(text, { exact: true }).locator('visible=true').first();
    const advice = 'The primary does not accept this terminal. Click here to join it again with the manager PIN.';
    await hoverUntilShown(page, badge, shown(advice));
    assert.ok(await shown('Status: Not accepted').isVisible());
    assert.ok(await shown("Primary's answer: Invalid auth token").isVisible());
    await page.screenshot({ path: join(artifactsDir, 'sync-refused-1280x800.png') });
    await page.setViewportSize({ width: 1024, height: 768 });
    await hoverUntilShown(page, badge, shown(advice));
    await page.screenshot({ path: join(artifactsDir, 'sync-refused-1024x768.png') });
    await page.mouse.move(0, 400);
    const notice = page.getByRole('button', { name: 'The primary does not accept this terminal: what to do' });
    assert.equal(await notice.innerText(), 'Not accepted');
    const withNotice = await controlsAtEachSize(page, { over: notice });
    // Retried all along, it stays refused: never "reconnecting".
    for (let i = 0; i < 10; i += 1) {
      assert.equal(await badge.getAttribute('data-status'), 'refused');
      await page.waitForTimeout(200);
    }

    // A tap on the notice says why, with the primary's answer, and its button opens the dialog,
    // whose last section joins the primary again.
    await notice.click();
    const details = page.getByRole('dialog').getByTestId('sync-notice-details');
    await details.getByText('The primary does not accept this terminal.', { exact: true }).waitFor();
    await details.getByText("Primary's answer: Invalid auth token", { exact: true }).waitFor();
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'sync-refused-notice-1280x800.png') });
    await details.getByRole('button', { name: 'Join again with the manager PIN' }).click();
    const dialog = page.getByRole('dialog', { name: 'Terminal Configuration' });
    await dialog.waitFor();
    await dialog.getByRole('heading', { name: 'Join the Primary Again' }).scrollIntoViewIfNeeded();
    const joinAgain = dialog.getByRole('button', { name: 'Join Again' });
    assert.ok(await joinAgain.isDisabled(), 'no PIN yet');
    await dialog.getByLabel('Manager PIN *').fill('0000');
    await joinAgain.click();
    await dialog.getByText(/Invalid manager PIN/).waitFor();
    await dialog.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await joinAgain.click();
    const joined = dialog.getByText('Joined the primary again.');
    await joined.waitFor();
    await joined.scrollIntoViewIfNeeded();
    await page.locator('button[aria-label="Terminal sync"][data-status="connected"]').waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(artifactsDir, 'sync-refused-joined-1024x768.png') });
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'hidden' });
    // Once it has applied what it missed while refused, the pill is its plain self.
    await page.waitForFunction(
      () => document.querySelector('button[aria-label="Terminal sync"]')?.innerText.replace(/\s+/g, ' ').trim() === 'T2 (C)',
      null,
      { timeout: 10_000 },
    );
    // The notice has gone with the refusal, and not one control of the till has moved.
    await page.getByTestId('screen-notice').waitFor({ state: 'hidden' });
    await assertControlsStand(page, withNotice, 'once the primary took the terminal back');

    // The primary took this terminal back under its own id: no other was taken up for it.
    const state = await invokeInPage(page, 'get_sync_state', { token: await sessionToken(page) });
    assert.equal(state.ok.status, 'connected');
    assert.equal(state.ok.error, null);
    assert.equal(runSql(primary.dataDir, "SELECT group_concat(terminal_id) FROM terminal_heartbeats"), 'T2');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
