// Sync started right after the set-up wizard, without a restart, in the real browser host:
// the primary's local web server comes up as the wizard ends and its sync server once started,
// each on its own port, a second start
// changes nothing, a terminal can ask the new primary to join it, and the sync badge of the
// signed-in screen says the primary is connected.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, eventually, freePort, hoverUntilShown, invokeInPage, launchBrowser, openHostPage, startBrowserHost } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '9876';
let chromium;
let host;
let webPort;

async function askToJoin(pin) {
  const res = await fetch(`http://127.0.0.1:${webPort}/api/terminal/bootstrap`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ manager_pin: pin, terminal_name: 'Bar Counter' }),
  });
  return { status: res.status, body: await res.json() };
}

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();
  webPort = await freePort();
  host = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(webPort) } });
});

after(async () => {
  await chromium?.close();
  await host?.stop();
});

describe('sync after the set-up wizard', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('starts the primary once, serves joining terminals and shows it connected', async () => {
    const { context, page, errors } = await openHostPage(chromium, host);
    await page.getByText('Welcome to Tavolyn').waitFor();

    const made = await invokeInPage(page, 'complete_setup_wizard', {
      input: {
        restaurantName: 'Spice Garden', displayName: 'Meera', username: 'meera', password: 'Secret123',
        pin: '4321', managerPin: MANAGER_PIN, keepSampleData: false,
      },
    });
    assert.ok(made.ok, JSON.stringify(made));
    const login = await invokeInPage(page, 'login', { input: { username: 'meera', password: 'Secret123' } });
    assert.ok(login.ok, JSON.stringify(login));
    const token = login.ok.token;
    // The sync server on a port of its own, so that runs side by side do not meet.
    const wsPort = await freePort();
    const moved = await invokeInPage(page, 'update_terminal_config', {
      token,
      config: { terminalId: 'T1', terminalName: 'Front Desk', role: 'primary', websocketPort: wsPort, restPort: 8766 },
    });
    assert.deepEqual(moved, { ok: null });
    assert.deepEqual(await invokeInPage(page, 'get_sync_status', { token }), { ok: 'disconnected' });
    // The local web server (the platforms' webhooks, the handhelds) serves from the wizard's end, as
    // after a start; the sync link waits for its own start.
    const early = await eventually(() => askToJoin('0000'));
    assert.equal(early.status, 401);

    assert.deepEqual(await invokeInPage(page, 'start_post_setup_services'), { ok: null });
    assert.deepEqual(await invokeInPage(page, 'get_sync_status', { token }), { ok: 'connected' });
    assert.deepEqual(await invokeInPage(page, 'get_connected_client_count', { token }), { ok: 0 });
    assert.deepEqual(await invokeInPage(page, 'get_client_connection_state', { token }), { ok: null });
    assert.deepEqual(await invokeInPage(page, 'start_post_setup_services'), { ok: null });

    // The web server comes up beside the command's answer.
    const refused = await eventually(() => askToJoin('0000'));
    assert.deepEqual(refused, { status: 401, body: { success: false, message: 'Invalid manager PIN' } });
    const joined = await askToJoin(MANAGER_PIN);
    assert.equal(joined.status, 200);
    assert.equal(joined.body.message, 'Bootstrap bundle ready. Assigned terminal ID: T2');
    assert.equal(joined.body.bundle.primaryTerminalId, 'T1');
    assert.match(joined.body.bundle.syncAuthToken, /^[0-9a-f]{64}$/);
    assert.match(joined.body.bundle.primaryAddress, new RegExp(`:${webPort}$`));

    // What a person sees once signed in: the badge of a connected primary.
    await page.reload();
    await page.getByLabel('Select User', { exact: true }).click();
    await page.getByRole('option', { name: 'Meera' }).click();
    await page.getByLabel('PIN', { exact: true }).fill('4321');
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await page.getByTestId('signed-in-home').waitFor();
    // The badge names this terminal and its role; its tooltip says the primary is connected.
    const badge = page.getByRole('button', { name: 'Terminal sync' });
    await badge.getByText('T1').waitFor();
    assert.equal((await badge.innerText()).replace(/\s+/g, ' ').trim(), 'T1 (P)');
    await page.locator('button[aria-label="Terminal sync"][data-status="connected"]').waitFor();
    // The tooltip keeps a hidden copy for screen readers; the shown one is what counts.
    const shown = (text) => page.getByText(text, { exact: true }).locator('visible=true').first();
    await hoverUntilShown(page, badge, shown('Status: Connected'));
    assert.ok(await shown('T1 (Primary)').isVisible());
    await page.screenshot({ path: join(artifactsDir, 'post-setup-sync-1280x800.png') });
    await page.setViewportSize({ width: 1024, height: 768 });
    await hoverUntilShown(page, badge, shown('Status: Connected'));
    await page.screenshot({ path: join(artifactsDir, 'post-setup-sync-1024x768.png') });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
