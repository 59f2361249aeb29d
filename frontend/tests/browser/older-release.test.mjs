// A primary with a till of the previous release linked to it: the till's handshake tells no
// release (its recorded client_connect, sent from a page over a real WebSocket to the primary's
// sync port, its heartbeats answered). The primary says which terminal runs an older release and
// that it wants updating, in its notice cell and the sync badge's tooltip; once that till has
// gone, the notice goes.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir, browserHostAvailable, freePort, hoverUntilShown, invokeInPage, launchBrowser, runSql, sessionToken,
  signInWithPinUnlessSignedIn, startSetUpPrimary,
} from './harness.mjs';

const hostBuilt = browserHostAvailable();
const TOKEN = 'a1'.repeat(32);
const here = dirname(fileURLToPath(import.meta.url));
// What the previous release's client said first on its link, as recorded from its program.
const recordedHello = () => {
  const lines = readFileSync(join(here, '../../../tests/sync/older_release/link.jsonl'), 'utf8').split('\n');
  for (const line of lines) {
    if (!line) continue;
    const frame = JSON.parse(line);
    if (frame.dir !== 'c2s') continue;
    const message = JSON.parse(frame.text);
    if (message.payload.type !== 'client_connect') continue;
    message.payload.authToken = TOKEN;
    return JSON.stringify(message);
  }
  throw new Error('no recorded client_connect');
};
let chromium;
let primary;
let wsPort;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();
  wsPort = await freePort();
  primary = await startSetUpPrimary(chromium, {
    wsPort, managerPin: '9876', env: { TAVOLYN_WEB_PORT: String(await freePort()), TAVOLYN_SYNC_TOKEN: TOKEN },
  });
  // T2 joined and traded here while both ran the previous release, so the shared token acts for it.
  runSql(primary.dataDir, "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) "
    + "VALUES ('T2', 'Till 2', datetime('now'), 0, datetime('now')) ON CONFLICT(terminal_id) DO NOTHING");
});

after(async () => {
  await chromium?.close();
  await primary?.stop();
});

describe('a till of an older release', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('is named on the primary\'s notice and badge until it has gone', async () => {
    // The older till: a page whose script speaks as that release did.
    // A plain page served from this machine (the app's own pages open no socket but their
    // host's), so that the browser lets it reach the primary on the loopback.
    const pageServer = createServer((_, res) => res.end('<!doctype html><title>T2</title>'));
    await new Promise((resolve) => pageServer.listen(0, '127.0.0.1', resolve));
    const tillContext = await chromium.browser.newContext();
    let context;
    try {
      const till = await tillContext.newPage();
      await till.goto(`http://127.0.0.1:${pageServer.address().port}/`);
      // Linked once the primary's server takes it (it may still be starting): its position says so.
      await till.evaluate(
        ({ url, hello }) =>
          new Promise((resolve, reject) => {
            const until = Date.now() + 20_000;
            const link = () => {
              const ws = new WebSocket(url);
              ws.onopen = () => ws.send(hello);
              ws.onclose = (event) => {
                if (window.olderTill === ws) return;
                if (Date.now() > until) reject(new Error(`no link: ${event.code} ${event.reason}`));
                else setTimeout(link, 200);
              };
              ws.onmessage = (event) => {
                const message = JSON.parse(event.data);
                if (message.payload.type === 'log_position') {
                  window.olderTill = ws;
                  resolve();
                }
                if (message.payload.type === 'heartbeat') {
                  ws.send(JSON.stringify({
                    version: 1, messageId: crypto.randomUUID(), terminalId: 'T2', timestamp: new Date().toISOString(),
                    payload: { type: 'heartbeat_ack', terminalId: 'T2', sequence: message.payload.sequence },
                  }));
                }
              };
            };
            link();
          }),
        { url: `ws://127.0.0.1:${wsPort}/`, hello: recordedHello() },
      );

      context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
      await primary.enter(context);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e));
      await page.goto(`${primary.base}/`);
      await signInWithPinUnlessSignedIn(page, 'Meera', '4321');

      const badge = page.getByRole('button', { name: 'Terminal sync' });
      const notice = page.getByRole('button', { name: 'T2 runs an older release: update it: what to do' });
      await notice.waitFor({ timeout: 20_000 });
      assert.equal(await notice.innerText(), 'Update T2');
      const line = 'T2 runs an older release: update it';
      const shown = (text) => page.getByText(text, { exact: true }).locator('visible=true').first();
      await hoverUntilShown(page, badge, shown(line));
      assert.ok(await shown('1 client connected').isVisible());
      await page.screenshot({ path: join(artifactsDir, 'older-release-1280x800.png') });
      await page.setViewportSize({ width: 1024, height: 768 });
      await hoverUntilShown(page, badge, shown(line));
      await page.screenshot({ path: join(artifactsDir, 'older-release-1024x768.png') });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.mouse.move(0, 400);
      await notice.click();
      await page.getByRole('dialog').getByTestId('sync-notice-details').getByText(line, { exact: true }).waitFor();
      await page.keyboard.press('Escape');

      const state = await invokeInPage(page, 'get_sync_state', { token: await sessionToken(page) });
      assert.deepEqual(state.ok.olderReleases, ['T2']);

      // Gone (updated, say): the primary forgets it, and the badge with it.
      await till.evaluate(() => window.olderTill.close());
      await page.getByTestId('screen-notice').waitFor({ state: 'hidden', timeout: 20_000 });
      assert.deepEqual(errors, []);
    } finally {
      await tillContext.close();
      await context?.close();
      pageServer.closeAllConnections();
      pageServer.close();
    }
  });
});
