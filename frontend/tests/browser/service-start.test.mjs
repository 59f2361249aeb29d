// A service that cannot start says so and is tried again, through the real program: the set-up
// wizard with another program holding the sync port, then with another holding the web port. The
// failure stands on the screen with its cause and what to do; the other service serves meanwhile;
// and once the port is free the service starts by itself and the screen says so. A till alone never
// shows its sales as queued for another terminal.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir,
  browserHostAvailable,
  completeNewSetup,
  eventually,
  freePort,
  hoverUntilShown,
  invokeInPage,
  launchBrowser,
  sessionToken,
  settled,
  startWizardHost,
} from './harness.mjs';
import { assertControlsStand, controlsAtEachSize } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();
let chromium;
const hosts = [];

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  for (const h of hosts) await h.stop();
});

/** Another program's socket on every address of `port`, as the one that held 8765 did. */
function holdPort(port) {
  return new Promise((resolve, reject) => {
    const other = createServer((socket) => socket.destroy());
    other.once('error', reject);
    other.listen(port, '0.0.0.0', () => resolve({ release: () => new Promise((done) => other.close(() => done())) }));
  });
}

/** Whether something on this machine takes a connection on `port`. */
async function answersHttp(port) {
  const res = await fetch(`http://127.0.0.1:${port}/`);
  return res.status;
}

async function pictures(page, name) {
  await settled(page);
  await page.screenshot({ path: join(artifactsDir, `${name}-1280x800.png`), fullPage: true });
  await page.setViewportSize({ width: 1024, height: 768 });
  await settled(page);
  await page.screenshot({ path: join(artifactsDir, `${name}-1024x768.png`), fullPage: true });
  await page.setViewportSize({ width: 1280, height: 800 });
}

// A later try comes every 5 s; on a loaded machine the first may miss by a moment.
const LATER_TRY = { timeout: 30_000 };

describe('a service that cannot start', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('names the held sync port with what to do, serves the kitchen meanwhile, and starts once the port is free', async () => {
    const wsPort = await freePort();
    const other = await holdPort(wsPort);
    const host = await startWizardHost({ wsPort });
    hosts.push(host);
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await host.enter(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${host.base}/`);
    await completeNewSetup(page);

    // The last step says what failed, why and what to do, and never that all is set.
    await page.getByRole('heading', { name: 'Your restaurant is set up, but a service could not start' }).waitFor();
    const problem = page.getByRole('alert').filter({ hasText: `Sync server could not start on port ${wsPort}` });
    await problem.getByText(`Cause: Failed to bind to 0.0.0.0:${wsPort}: Address already in use`).waitFor();
    await problem.getByText(`Another program on this computer holds port ${wsPort}: close it, or choose another port`, { exact: false }).waitFor();
    await problem.getByText('Tavolyn tries again every 5 seconds', { exact: false }).waitFor();
    assert.equal(await page.getByText("You're all set!").count(), 0);
    await page.getByTestId('recovery-key').waitFor();
    // The kitchen displays' and handhelds' port is open all the same.
    assert.equal(await eventually(() => answersHttp(host.webPort)), 200);
    // Tried again, and the count of failed tries goes up while the port stays held.
    await problem.getByText(/\(([2-9]|\d\d+) tries have failed so far\)/).waitFor(LATER_TRY);
    await pictures(page, 'service-sync-port-held-wizard');

    // Signed in, the main screen says so in the room of the restaurant's name, and nothing the
    // cashier taps is moved or covered by it: every control stands where it stands once the
    // service serves again, and the notice overlaps none of them.
    await page.getByRole('button', { name: 'Restart & Login' }).click();
    await page.getByTestId('login-screen').waitFor();
    await page.getByLabel('Select User', { exact: true }).click();
    await page.getByRole('option', { name: 'Asha', exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill('123456');
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await page.getByTestId('signed-in-home').waitFor();
    const notice = page.getByRole('button', { name: `Sync server could not start on port ${wsPort}: what to do` });
    await notice.waitFor();
    assert.equal(await notice.innerText(), 'Server down');
    const withNotice = await controlsAtEachSize(page, { over: notice });
    // A tap on it says what failed, why, what to do and how often it is tried again.
    await notice.click();
    const details = page.getByRole('dialog').getByRole('alert').filter({ hasText: `Sync server could not start on port ${wsPort}` });
    await details.getByText(`Cause: Failed to bind to 0.0.0.0:${wsPort}: Address already in use`).waitFor();
    await details.getByText(`Another program on this computer holds port ${wsPort}`, { exact: false }).waitFor();
    await details.getByText('Tavolyn tries again every 5 seconds', { exact: false }).waitFor();
    await pictures(page, 'service-sync-port-held-till-details');
    await page.keyboard.press('Escape');
    await details.waitFor({ state: 'detached' });

    // A till with no other terminal sells; nothing shows as queued for a terminal that is not there.
    const token = await sessionToken(page);
    for (let i = 0; i < 3; i += 1) {
      const made = await invokeInPage(page, 'create_order', { token, input: { orderType: 'takeaway' } });
      assert.ok(made.ok, JSON.stringify(made));
    }
    const state = await invokeInPage(page, 'get_sync_state', { token });
    assert.equal(state.ok.queuedMessages, 0, JSON.stringify(state));
    const badge = page.getByRole('button', { name: 'Terminal sync' });
    await hoverUntilShown(page, badge, page.getByText('Status: Offline', { exact: true }).locator('visible=true').first());
    assert.equal(await page.getByText(/messages? queued/).locator('visible=true').count(), 0);
    await pictures(page, 'service-sync-port-held-till');

    // The other program lets go: the next try starts the server, the notice goes, the name is
    // back in its room, and not one control has moved at either size.
    await other.release();
    await page.locator('button[aria-label="Terminal sync"][data-status="connected"]').waitFor(LATER_TRY);
    await page.getByTestId('screen-notice').waitFor({ state: 'hidden' });
    await page.getByText('Spice Garden', { exact: true }).first().waitFor();
    await assertControlsStand(page, withNotice, 'once the service started');
    await pictures(page, 'service-sync-port-freed-till');
    const services = await invokeInPage(page, 'get_service_status');
    assert.deepEqual(
      services.ok.map((s) => [s.service, s.state, s.port]).sort(),
      [
        ['sync_server', 'running', wsPort],
        ['web_server', 'running', host.webPort],
      ],
    );
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('names the held web port, runs the sync server meanwhile, and says all is set once the web server starts', async () => {
    const webPort = await freePort();
    const other = await holdPort(webPort);
    const host = await startWizardHost({ webPort });
    hosts.push(host);
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await host.enter(context);
    const page = await context.newPage();
    await page.goto(`${host.base}/`);
    await completeNewSetup(page);

    const problem = page.getByRole('alert').filter({ hasText: `Local web server could not start on port ${webPort}` });
    await problem.getByText(`Cause: Failed to bind 0.0.0.0:${webPort}: Address already in use`).waitFor();
    await problem.getByText('Kitchen displays, handhelds and platform webhooks reach this terminal on', { exact: false }).waitFor();
    await problem.getByText('TAVOLYN_WEB_PORT', { exact: false }).waitFor();
    // The sync server took its own port.
    const status = await invokeInPage(page, 'get_service_status');
    assert.deepEqual(
      status.ok.filter((s) => s.service === 'sync_server').map((s) => s.state),
      ['running'],
    );
    await pictures(page, 'service-web-port-held-wizard');

    await other.release();
    await page.getByRole('heading', { name: "You're all set!" }).waitFor(LATER_TRY);
    assert.equal(await page.getByRole('alert').count(), 0);
    assert.equal(await eventually(() => answersHttp(webPort)), 200);
    await pictures(page, 'service-web-port-freed-wizard');
    await context.close();
  });
});
