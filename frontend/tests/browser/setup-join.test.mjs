// A further terminal joins a restaurant through the real browser host: the wizard's manual
// connection, a refused manager PIN, the join, and the primary's owner signing in here.
// The primary's bootstrap route is played by a loopback HTTP server that answers from a
// real primary's database (a second browser host set up through the wizard).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, freePort, invokeInPage, launchBrowser, sqliteTool, startBrowserHost } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '9876';
const BUNDLE_TABLES = [
  'roles', 'permissions', 'role_permissions_v2', 'users', 'categories', 'menu_items', 'item_variants', 'item_addons',
  'tables', 'discount_reasons', 'special_instructions', 'coupons', 'offers', 'offer_rules', 'offer_rewards',
  'loyalty_tiers', 'units', 'storage_locations', 'station_location_mapping', 'suppliers', 'stock_items',
  'location_stock', 'recipes', 'drink_recipes', 'drink_recipe_ingredients', 'aggregator_configs',
  'aggregator_item_mappings', 'kitchen_stations',
];

let chromium;
let primaryHost;
let primaryRoute;
let routePort;
const asked = [];

function rows(dbPath, sql) {
  const out = sqliteTool(dbPath, sql, { json: true, readonly: true });
  return out ? JSON.parse(out) : [];
}

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  chromium = await launchBrowser();

  // The primary: a fresh installation set up through the wizard's command.
  primaryHost = await startBrowserHost();
  const context = await chromium.browser.newContext();
  await primaryHost.enter(context);
  const page = await context.newPage();
  await page.goto(`${primaryHost.base}/`);
  const made = await invokeInPage(page, 'complete_setup_wizard', {
    input: {
      restaurantName: 'Spice Garden', displayName: 'Meera', username: 'meera', password: 'Secret123',
      pin: '4321', managerPin: MANAGER_PIN, keepSampleData: true,
    },
  });
  assert.ok(made.ok, JSON.stringify(made));
  await context.close();
  await primaryHost.stop({ keepData: true });
  const dbPath = join(primaryHost.dataDir, 'pos.db');

  routePort = await freePort();
  primaryRoute = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      asked.push({ method: req.method, url: req.url, type: req.headers['content-type'], body });
      res.setHeader('content-type', 'application/json');
      // A joined terminal's sync may find some other test's primary on the shared sync port
      // and then pull from here: only the bootstrap is played.
      if (req.method !== 'POST' || req.url !== '/api/terminal/bootstrap') {
        res.statusCode = 404;
        return res.end(JSON.stringify({ success: false, message: 'Not found' }));
      }
      const { manager_pin: pin } = JSON.parse(body || '{}');
      if (pin !== MANAGER_PIN) {
        res.statusCode = 401;
        return res.end(JSON.stringify({ success: false, message: 'Invalid manager PIN' }));
      }
      const masterData = Object.fromEntries(BUNDLE_TABLES.map((t) => [t, rows(dbPath, `SELECT * FROM ${t}`)]));
      res.end(JSON.stringify({
        success: true,
        message: 'ok',
        bundle: {
          assignedTerminalId: 'T2',
          primaryTerminalId: 'T1',
          primaryTerminalName: 'Front Desk',
          primaryAddress: `127.0.0.1:${routePort}`,
          settings: rows(dbPath, 'SELECT * FROM settings WHERE id = 1')[0],
          masterData,
          syncAuthToken: 'ab'.repeat(32),
        },
      }));
    });
  });
  await new Promise((resolve) => primaryRoute.listen(routePort, '127.0.0.1', resolve));
});

after(async () => {
  await chromium?.close();
  primaryRoute?.close();
  await primaryHost?.stop();
});

describe('joining an existing set-up', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('joins the primary by its typed address and lets its owner sign in here', async () => {
    const joiner = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(routePort) } });
    try {
      const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
      await joiner.enter(context);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e));
      await page.goto(`${joiner.base}/`);

      // Discovery is off here, so the scan ends with nothing found.
      await page.getByText('Welcome to Tavolyn').waitFor();
      await page.getByRole('button', { name: 'Get Started' }).waitFor();
      await page.getByRole('button', { name: 'Connect to a terminal manually' }).click();
      await page.getByRole('button', { name: 'Connect', exact: true }).click();
      await page.getByText('Please enter an IP address').waitFor();
      await page.getByLabel('Primary terminal address').fill(' 127.0.0.1 ');
      await page.getByLabel('Primary terminal address').press('Enter');

      await page.getByRole('heading', { name: 'Join Existing Setup' }).waitFor();
      await page.getByText('Primary Terminal (unknown) · 127.0.0.1').waitFor();
      await page.getByText('Additional billing station that syncs with the primary.').waitFor();
      await page.getByLabel('Backup', { exact: true }).click();
      await page.getByText('Syncs all data and can take over if the primary goes offline.').waitFor();
      await page.locator('#join-manager-pin').pressSequentially('11a11');
      assert.equal(await page.locator('#join-manager-pin').inputValue(), '1111');
      await page.getByRole('button', { name: 'Join Setup' }).click();
      await page.getByText('Terminal name is required').waitFor();
      await page.locator('#join-terminal-name').fill('  Bar Counter ');
      await page.screenshot({ path: join(artifactsDir, 'setup-join-auth-1280x800.png') });
      await page.setViewportSize({ width: 1024, height: 768 });
      await page.screenshot({ path: join(artifactsDir, 'setup-join-auth-1024x768.png') });

      // A wrong PIN: the primary refuses, the toast says why, the fields stay.
      await page.getByRole('button', { name: 'Join Setup' }).click();
      await page.getByText('Join failed').waitFor();
      await page.getByText('Primary rejected request (401 Unauthorized): Invalid manager PIN').waitFor();
      await page.getByRole('heading', { name: 'Join Existing Setup' }).waitFor();
      assert.equal(await page.locator('#join-terminal-name').inputValue(), '  Bar Counter ');
      assert.deepEqual(await invokeInPage(page, 'check_setup_status'), { ok: { setupCompleted: false } });

      await page.locator('#join-manager-pin').fill(MANAGER_PIN);
      await page.evaluate(() => {
        window.beforeJoin = true;
      });
      await page.getByRole('button', { name: 'Join Setup' }).click();
      // The final action reloads the page, which then shows sign-in.
      await page.waitForFunction(() => window.beforeJoin === undefined);
      await page.getByTestId('login-screen').waitFor();
      assert.equal(await page.getByText('Join failed').count(), 0);
      await page.getByLabel('Select User', { exact: true }).waitFor();
      await page.screenshot({ path: join(artifactsDir, 'setup-join-signin-1024x768.png') });

      const bootstraps = () => asked.filter((a) => a.url === '/api/terminal/bootstrap');
      const last = bootstraps().at(-1);
      assert.deepEqual(bootstraps().map((a) => a.method), ['POST', 'POST'], JSON.stringify(asked.map((a) => a.url)));
      assert.equal(last.type, 'application/json');
      assert.deepEqual(JSON.parse(last.body), { manager_pin: MANAGER_PIN, terminal_name: 'Bar Counter' });
      assert.deepEqual(await invokeInPage(page, 'check_setup_status'), { ok: { setupCompleted: true } });
      const again = await invokeInPage(page, 'join_existing_setup', {
        input: { primaryAddress: '127.0.0.1', managerPin: MANAGER_PIN, terminalName: 'Again' },
      });
      assert.deepEqual(again, { error: 'Setup has already been completed on this terminal' });
      assert.equal(bootstraps().length, 2, 'a joined terminal asks for no second bootstrap');

      // The primary's owner signs in here with the PIN chosen on the primary.
      await page.getByLabel('Select User', { exact: true }).click();
      assert.deepEqual(await page.getByRole('option').allTextContents(), ['Meera']);
      await page.getByRole('option', { name: 'Meera', exact: true }).click();
      await page.getByLabel('PIN', { exact: true }).fill('4321');
      await page.getByRole('button', { name: 'Sign In with PIN' }).click();
      await page.getByTestId('signed-in-home').waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await joiner.stop();
    }
  });
});
