// A kitchen screen in a plain browser against the real program's local web server: /kds on
// the web port loads the browser mode, which signs a kitchen user in by PIN, keeps its device
// and sign-in in local storage, shows the kitchen's ticket and moves it on.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, eventually, freePort, launchBrowser, sqliteTool, startBrowserHost } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };

let chromium;
let host;
let webBase;

function sql(dataDir, text, json = false) {
  const db = join(dataDir, readdirSync(dataDir).find((f) => f === 'pos.db'));
  return sqliteTool(db, text, { json });
}

async function waitForWebServer(base) {
  for (let i = 0; i < 100; i += 1) {
    try {
      const res = await fetch(`${base}/api/kds/auth/users`);
      if (res.ok) return;
    } catch {
      /* not yet: the start-up waits up to 5 s for the sync server first */
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no web server at ${base}`);
}

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();
  const webPort = await freePort();
  const env = {
    TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
    TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
    TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
    TAVOLYN_WEB_PORT: String(webPort),
  };
  // A primary whose set-up is done; the web server starts with the program's next start.
  const first = await startBrowserHost({ env });
  sql(
    first.dataDir,
    "UPDATE settings SET setup_completed = 1 WHERE id = 1; " +
      "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Counter', 'primary');",
  );
  await first.stop({ keepData: true });
  host = await startBrowserHost({ dataDir: first.dataDir, env });
  webBase = `http://127.0.0.1:${webPort}`;
  await waitForWebServer(webBase);
  sql(
    host.dataDir,
    "INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, created_at, updated_at) " +
      "VALUES ('o-kds', 'ORD-77', 'dine_in', 'active', 'T7', date('now'), datetime('now'), datetime('now'));" +
      "INSERT INTO kots (id, order_id, kot_number, station, status, terminal_id, created_at) " +
      "VALUES ('k-kds', 'o-kds', 'K-T1-077', 'kitchen', 'pending', 'T1', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'));" +
      "INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES ('ki-kds', 'k-kds', 'oi-kds', 'Paneer Tikka', 2);",
  );
});

after(async () => {
  await chromium?.close();
  await host?.stop();
});

describe('kitchen display in a browser', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('signs in by PIN, keeps its device and sign-in, and works a ticket', async () => {
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${webBase}/kds`);
    await page.getByRole('heading', { name: 'Kitchen Display System' }).waitFor({ timeout: 15_000 });
    await page.getByText('Only kitchen, manager, and owner roles can access KDS').waitFor();
    await page.screenshot({ path: join(artifactsDir, 'kds-browser-sign-in-1280.png') });

    const access = page.getByRole('button', { name: 'Access KDS' });
    assert.equal(await access.isDisabled(), true);
    await page.getByRole('radio', { name: /Kitchen/ }).click();
    for (const digit of '99') await page.getByRole('button', { name: digit, exact: true }).click();
    assert.equal(await access.isDisabled(), true, 'fewer than 4 digits');
    await page.getByRole('button', { name: 'Clear', exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill('0000');
    await access.click();
    await page.getByRole('alert').filter({ hasText: 'Invalid credentials. 4 attempts remaining.' }).waitFor();

    for (const digit of PINS.kitchen1) await page.getByRole('button', { name: digit, exact: true }).click();
    await access.click();
    await page.getByTestId('kitchen-display').waitFor();
    const card = page.getByTestId('kds-card').filter({ hasText: 'K-T1-077' });
    await card.waitFor();
    await card.getByText('Paneer Tikka').waitFor();
    await page.getByTestId('kds-footer').getByText('Browser', { exact: false }).waitFor();

    const stored = await page.evaluate(() => ({ device: localStorage.getItem('kds_device_id'), auth: localStorage.getItem('kds-auth-storage') }));
    assert.match(stored.device, /^kds-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const auth = JSON.parse(stored.auth);
    assert.equal(auth.user.username, 'kitchen1');
    assert.equal(auth.deviceId, stored.device);
    assert.equal(auth.token.length, 36);
    assert.ok(Date.parse(auth.expiresAt) > Date.now());
    await page.screenshot({ path: join(artifactsDir, 'kds-browser-board-1280.png') });

    await card.getByRole('button', { name: 'Start' }).click();
    await eventually(() => assert.equal(sql(host.dataDir, "SELECT status FROM kots WHERE id = 'k-kds'"), 'acknowledged'));

    // A change made elsewhere reaches the board over the socket.
    const moved = await page.evaluate(async (token) => {
      const res = await fetch('/api/kds/kots/k-kds/status', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ status: 'preparing' }),
      });
      return res.status;
    }, auth.token);
    assert.equal(moved, 200);
    await card.getByText('preparing', { exact: false }).first().waitFor();

    await page.setViewportSize({ width: 1024, height: 768 });
    await page.screenshot({ path: join(artifactsDir, 'kds-browser-board-1024.png') });
    await page.reload();
    await page.getByTestId('kitchen-display').waitFor();

    // A second tab of the same browser is the same device: the first is told so and can take over.
    const second = await context.newPage();
    await second.goto(`${webBase}/kds`);
    await second.getByTestId('kitchen-display').waitFor();
    await page.getByRole('heading', { name: 'Connection Replaced' }).waitFor();
    await page.screenshot({ path: join(artifactsDir, 'kds-browser-replaced-1024.png') });
    await page.getByRole('button', { name: 'Reconnect Here' }).click();
    await page.getByTestId('kitchen-display').waitFor();
    await second.getByRole('heading', { name: 'Connection Replaced' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});
