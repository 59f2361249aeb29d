// Two tills of one restaurant against two real programs: the primary (the front desk) and a
// till joined to it as "Bar Counter", which reaches the primary's web and sync ports only
// through links the test cuts and mends, as a cable pulled and plugged back.
import assert from 'node:assert/strict';
import { createConnection, createServer } from 'node:net';
import { chromium, eventually, invokeAs, signIn } from './billing-fixture.mjs';
import { DEMO_OWNER_PIN, freePort, invokeInPage, signInWithPinUnlessSignedIn, startBrowserHost, startDemoPrimary } from './harness.mjs';

const OWNER = { username: 'owner', password: 'Ownr2026' };

/**
 * A connection to one of the primary's ports on a port of its own, which the test cuts (every
 * live connection dropped, every new one refused) and mends, as a cable pulled and plugged back.
 */
export async function cuttableLink(targetPort) {
  let cut = false;
  const live = new Set();
  const server = createServer((inbound) => {
    if (cut) return inbound.destroy();
    const outbound = createConnection({ host: '127.0.0.1', port: targetPort });
    const drop = () => {
      for (const s of [inbound, outbound]) {
        s.destroy();
        live.delete(s);
      }
    };
    for (const s of [inbound, outbound]) {
      live.add(s);
      s.on('error', drop).on('close', drop);
    }
    inbound.pipe(outbound);
    outbound.pipe(inbound);
  });
  const port = await freePort();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    port,
    cut: () => {
      cut = true;
      for (const s of live) s.destroy();
      live.clear();
    },
    mend: () => {
      cut = false;
    },
    close: () =>
      new Promise((resolve) => {
        for (const s of live) s.destroy();
        server.close(() => resolve());
      }),
  };
}

async function ok(page, cmd, args) {
  const answer = await invokeInPage(page, cmd, args);
  assert.ok('ok' in answer, `${cmd}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

/** The till's sync badge while it says its link is up. */
export const linked = (page) => page.locator('button[aria-label="Terminal sync"][data-status="connected"]');

/**
 * The primary, signed in as the owner (`front`), and the bar till joined to it with `managerPin`
 * through cuttable links (`wsLink`, `webLink`), signed in as the owner too (`barPage`, its
 * uncaught errors in `barErrors`); both linked before this answers. Everything is stopped when
 * the test `t` ends. `onBarPage(page)` runs on the bar's page before it first opens the till.
 */
export async function linkedTills(t, { managerPin, onBarPage } = {}) {
    const webPort = await freePort();
    const wsPort = await freePort();
    const primary = await startDemoPrimary({ env: { TAVOLYN_WEB_PORT: String(webPort) }, websocketPort: wsPort, restPort: 8766 });
    t.after(() => primary.stop());
    const wsLink = await cuttableLink(wsPort);
    const webLink = await cuttableLink(webPort);
    t.after(() => Promise.all([wsLink.close(), webLink.close()]));
    // The bar till reaches the primary's web and sync ports only through the links.
    const bar = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(webLink.port) } });
    t.after(() => bar.stop());

    const front = await signIn(primary);
    await invokeAs(front.page, 'update_manager_pin', { newPin: managerPin });
    assert.deepEqual(await invokeInPage(front.page, 'start_post_setup_services'), { ok: null });

    // The bar till joins the primary and links to it.
    const barContext = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => barContext.close());
    await bar.enter(barContext);
    const barPage = await barContext.newPage();
    const barErrors = [];
    barPage.on('pageerror', (e) => barErrors.push(e));
    await barPage.goto(`${bar.base}/`);
    await barPage.getByText('Welcome to Tavolyn').waitFor();
    let joined;
    await eventually(async () => {
      joined = await invokeInPage(barPage, 'join_existing_setup', {
        input: { primaryAddress: '127.0.0.1', managerPin: managerPin, terminalName: 'Bar Counter' },
      });
      assert.ok('ok' in joined || !/connect/i.test(String(joined.error)), JSON.stringify(joined));
    });
    assert.ok('ok' in joined, JSON.stringify(joined));
    const terminalId = joined.ok.assignedTerminalId;
    const { token } = await ok(barPage, 'login', { input: OWNER });
    await ok(barPage, 'update_terminal_config', {
      token,
      config: { terminalId, terminalName: 'Bar Counter', role: 'client', primaryAddress: '127.0.0.1', websocketPort: wsLink.port, restPort: 8766 },
    });
    assert.equal(await ok(barPage, 'start_post_setup_services'), null);
    await onBarPage?.(barPage);
    await barPage.goto(`${bar.base}/`);
    await signInWithPinUnlessSignedIn(barPage, 'Owner', DEMO_OWNER_PIN);
    await barPage.getByTestId('menu-tile').first().waitFor();
    await linked(barPage).waitFor({ timeout: 60_000 });
    await linked(front.page).waitFor({ timeout: 60_000 });

  return { primary, bar, front, barPage, barErrors, terminalId, wsLink, webLink };
}
