// Two terminals on loopback, each a real browser host: a fresh one joins the primary, is pointed
// at it, takes an order and starts its sync; the catch-up after its connection pushes its order
// to the primary and pulls the primary's, marks the day synced and tells its front end.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { browserHostAvailable, freePort, invokeInPage, launchBrowser, runSql, startBrowserHost } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '9876';
const OWNER = { username: 'meera', password: 'Secret123' };
let chromium;
let primary;
let client;
let webPort;
let wsPort;

/** This machine's calendar date, as the program writes it. */
function today() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

async function openPage(host) {
  const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await host.enter(context);
  const page = await context.newPage();
  await page.goto(`${host.base}/`);
  await page.getByText('Welcome to Tavolyn').waitFor();
  return { context, page };
}

async function ok(page, cmd, args) {
  const answer = await invokeInPage(page, cmd, args);
  assert.ok('ok' in answer, `${cmd}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

async function takeaway(page, token, customerName) {
  return ok(page, 'create_order', { token, input: { orderType: 'takeaway', customerName } });
}

/** Waits until `probe` answers true, asking again every half second, for at most `ms`. */
async function eventually(probe, ms, what) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await probe()) return;
    if (Date.now() > deadline) assert.fail(`${what} within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 500));
  }
}

const holds = (host, orderId) => runSql(host.dataDir, `SELECT COUNT(*) FROM orders WHERE id = '${orderId}'`) === '1';

before(async () => {
  if (!hostBuilt) return;
  chromium = await launchBrowser();
  webPort = await freePort();
  wsPort = await freePort();
  // Both know the primary's web port by the same setting; only the primary serves on it.
  primary = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(webPort) } });
  client = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(webPort) } });
});

after(async () => {
  await chromium?.close();
  await client?.stop();
  await primary?.stop();
});

describe('full sync between two terminals', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('catches a joined client up with the primary both ways once it connects', async () => {
    // The primary: set up, on a sync port of its own, started, with an order of its own.
    const { context: primaryContext, page: primaryPage } = await openPage(primary);
    await ok(primaryPage, 'complete_setup_wizard', {
      input: {
        restaurantName: 'Spice Garden', displayName: 'Meera', ...OWNER, pin: '4321', managerPin: MANAGER_PIN,
        keepSampleData: false,
      },
    });
    const primaryToken = (await ok(primaryPage, 'login', { input: OWNER })).token;
    await ok(primaryPage, 'update_terminal_config', {
      token: primaryToken,
      config: { terminalId: 'T1', terminalName: 'Front Desk', role: 'primary', websocketPort: wsPort, restPort: 8766 },
    });
    assert.equal(await ok(primaryPage, 'start_post_setup_services'), null);
    const primaryOrder = await takeaway(primaryPage, primaryToken, 'At the front desk');

    // The client joins through the primary's web server, which comes up beside the start.
    const { context: clientContext, page: clientPage } = await openPage(client);
    let joined;
    await eventually(async () => {
      joined = await invokeInPage(clientPage, 'join_existing_setup', {
        input: { primaryAddress: '127.0.0.1', managerPin: MANAGER_PIN, terminalName: 'Bar Counter' },
      });
      return 'ok' in joined || !/connect/i.test(String(joined.error));
    }, 20_000, 'the primary answers a join');
    assert.ok('ok' in joined, JSON.stringify(joined));
    assert.equal(joined.ok.assignedTerminalId, 'T2');

    // Pointed at the primary on loopback and its sync port, the client takes an order.
    const clientToken = (await ok(clientPage, 'login', { input: OWNER })).token;
    await ok(clientPage, 'update_terminal_config', {
      token: clientToken,
      config: {
        terminalId: 'T2', terminalName: 'Bar Counter', role: 'client', primaryAddress: `127.0.0.1:${webPort}`,
        websocketPort: wsPort, restPort: 8766,
      },
    });
    const clientOrder = await takeaway(clientPage, clientToken, 'At the bar');
    assert.equal(holds(primary, clientOrder.id), false);
    assert.equal(holds(client, primaryOrder.id), false);

    // The client's front end listens for what the back end tells it.
    await clientPage.evaluate(
      () =>
        new Promise((resolve, reject) => {
          window.__heard = [];
          const socket = new WebSocket(`ws://${location.host}/__host/events`);
          socket.onmessage = (m) => window.__heard.push(JSON.parse(m.data));
          socket.onopen = () => resolve();
          socket.onerror = () => reject(new Error('no event socket'));
        }),
    );
    assert.equal(await ok(clientPage, 'start_post_setup_services'), null);

    await eventually(
      async () => holds(primary, clientOrder.id) && holds(client, primaryOrder.id),
      40_000,
      'each database holds the other terminal\'s order',
    );
    await eventually(
      async () => runSql(client.dataDir, 'SELECT last_successful_lan_sync_date FROM settings') === today(),
      10_000,
      'the client marks today as synced',
    );
    const heard = await clientPage.evaluate(() => window.__heard.filter((e) => e.event === 'sync:full-sync-complete'));
    assert.ok(heard.length >= 1, 'the client front end heard of the full sync');
    assert.ok(heard[0].payload.orders >= 1, JSON.stringify(heard[0].payload));
    assert.equal(runSql(primary.dataDir, `SELECT terminal_id FROM orders WHERE id = '${clientOrder.id}'`), 'T2');
    // The primary never catches up with itself.
    assert.equal(runSql(primary.dataDir, 'SELECT last_successful_lan_sync_date IS NULL FROM settings'), '1');

    await clientContext.close();
    await primaryContext.close();
  });
});
