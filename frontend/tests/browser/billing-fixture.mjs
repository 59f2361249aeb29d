// The billing screens' browser-test fixture: the real program with its sample menu kept,
// signed in as the owner, and the database read behind the page's back.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { artifactsDir, browserHostAvailable, eventually, freePort, invokeInPage, launchBrowser, mainDatabase, runSql, sessionToken, settled, settledWithin, signInWithPinUnlessSignedIn, sqliteTool, startBrowserHost } from './harness.mjs';

export { eventually, sessionToken, settled, settledWithin };

export const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };
const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
};

export let chromium;
const hosts = [];

export { runSql };

export function querySql(dataDir, sql) {
  return sqliteTool(mainDatabase(dataDir), sql, { json: true });
}

// Set-up finished with the sample menu left in place; `env` adds settings of the program's.
export async function host(env = {}) {
  const h = await startBrowserHost({ env: { ...DEMO_ENV, ...env } });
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
  for (const h of hosts) await h.stop();
});

// `keptSession`: the host may still hold the session of an earlier page of the same user (a file
// whose tests share one program), which then opens the till without signing in again.
export async function signIn(h, { width = 1280, height = 800, colorScheme = 'light', user = 'Owner', pin = PINS.owner, keptSession = false } = {}) {
  const context = await chromium.browser.newContext({ colorScheme, viewport: { width, height } });
  await h.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  // A failed request's line names its address, so that a failure says which call it was.
  page.on('console', (m) => m.type() === 'error' && errors.push(m.location()?.url ? `${m.text()} (${m.location().url})` : m.text()));
  await page.goto(`${h.base}/`);
  if (keptSession) {
    await signInWithPinUnlessSignedIn(page, user, pin);
  } else {
    await page.getByTestId('login-screen').waitFor();
    await page.getByLabel('Select User', { exact: true }).click();
    await page.getByRole('option', { name: user, exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill(pin);
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
  }
  await page.getByTestId('billing-screen').waitFor();
  await page.getByTestId('menu-tile').first().waitFor();
  return { context, page, errors };
}

/** A picture of the settled screen (no sheet half slid in). */
export async function shot(page, name) {
  await settled(page);
  await page.screenshot({ path: join(artifactsDir, `${name}.png`) });
}
export const tile = (page, name) => page.getByTestId('menu-tile').filter({ hasText: name });

export const money = (text) => Number(text.replace(/[^0-9.-]/g, ''));

/** Every control of the screen lies inside the window: nothing is cut off at the edges. */
export async function assertInsideWindow(page) {
  const { width, height } = page.viewportSize();
  const outside = await page.evaluate(
    ([w, h]) =>
      [...document.querySelectorAll('[data-testid="billing-screen"] button, [data-testid="billing-screen"] input, header button')]
        .filter((el) => !el.closest('[data-testid="menu-grid"], [data-testid="cart-panel"] ul, nav'))
        .map((el) => ({ el, r: el.getBoundingClientRect() }))
        .filter(({ r }) => r.width > 0 && (r.right > w + 0.5 || r.bottom > h + 0.5 || r.left < -0.5 || r.top < -0.5))
        .map(({ el }) => el.textContent || el.getAttribute('aria-label')),
    [width, height],
  );
  assert.deepEqual(outside, [], `controls outside the ${width}×${height} window`);
}

/** Calls a command through the page's bridge with its session, as a set-up step of a test. */
export async function invokeAs(page, cmd, args = {}) {
  const token = await sessionToken(page);
  return page.evaluate(([c, a]) => window.__TAVOLYN_BRIDGE__.invoke(c, a), [cmd, { ...args, token }]);
}

/**
 * The till's own calls for ringing a day up in a test, each refused call failing it: an order, a line of an item
 * (its line's id back), a payment. `prefix` keeps each test's idempotency keys its own.
 */
export function tillCalls(page, h, prefix) {
  let key = 0;
  const ok = async (cmd, args) => {
    const answer = await invokeAs(page, cmd, args);
    assert.ok(answer && !answer.error, `${cmd}: ${JSON.stringify(answer)}`);
    return answer;
  };
  return {
    ok,
    order: async (orderType = 'takeaway') => (await ok('create_order', { input: { orderType } })).id,
    line: async (orderId, itemId, quantity = 1) => {
      await ok('add_order_item', { orderId, input: { itemId, quantity, idempotencyKey: `${prefix}-line-${++key}` } });
      return JSON.parse(querySql(h.dataDir, `SELECT id FROM order_items WHERE order_id = '${orderId}' AND item_id = '${itemId}'`))[0].id;
    },
    pay: (orderId, amount, paymentMethod) => ok('create_payment', { input: { orderId, amount, paymentMethod, idempotencyKey: `${prefix}-pay-${++key}` } }),
  };
}

/** This terminal made the primary, as the set-up names one; its sync services stay off, as nothing here needs them. */
export async function becomePrimary(page, h) {
  const token = await sessionToken(page);
  const role = await invokeInPage(page, 'update_terminal_config', {
    token,
    config: { terminalId: 'T1', terminalName: 'Counter', role: 'primary', websocketPort: await freePort(), restPort: await freePort() },
  });
  assert.deepEqual(role, { ok: null });
  runSql(h.dataDir, "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Counter', 'primary')");
}

/** Adds a plain item (no options chosen) through its tile and the option dialog. */
export async function addPlain(page, name) {
  await tile(page, name).click();
  const dialog = page.getByRole('dialog', { name });
  await dialog.getByRole('button', { name: /Add to Cart/ }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** A takeaway bill paid in cash, all by keys: F6, Enter past the customer step, Enter to pay
 * the cash offered, Escape to skip the print. Returns its order number and total. */
export async function payTakeawayInCash(page, h, item = 'Dal Makhani') {
  await page.getByRole('tab', { name: 'Takeaway' }).click();
  await addPlain(page, item);
  await page.keyboard.press('F6');
  await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).waitFor();
  await page.keyboard.press('Enter');
  const payment = page.getByRole('dialog', { name: /^Payment - / });
  await payment.getByTestId('payment-total').waitFor();
  // Enter pays only once the dialog holds the focus; a loaded machine shows the total first.
  await payment.locator(':focus').waitFor();
  await page.keyboard.press('Enter');
  await page.getByRole('dialog', { name: 'Payment Complete!' }).waitFor();
  await page.keyboard.press('Escape');
  await page.getByText('No items in cart').waitFor();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await page.getByText('Payment Complete!').waitFor({ state: 'detached' });
  const [order] = JSON.parse(querySql(h.dataDir, 'SELECT order_number, grand_total FROM orders ORDER BY created_at DESC LIMIT 1') || '[]');
  return { number: order.order_number, total: order.grand_total };
}

/**
 * The COD delivery `number` collected in cash on the till, from its list of pending COD
 * deliveries: `listed(cod)` runs on the list before the delivery is chosen from it.
 */
export async function collectCod(page, number, { listed } = {}) {
  await page.getByRole('button', { name: /^COD \(1\)/ }).click();
  const cod = page.getByRole('dialog', { name: 'Pending COD Deliveries' });
  await listed?.(cod);
  await cod.getByRole('button', { name: new RegExp(number) }).click();
  const pay = page.getByRole('dialog', { name: new RegExp(`^Payment - ${number}`) });
  await pay.getByTestId('payment-total').waitFor();
  await pay.getByRole('button', { name: /Add Payment/ }).click();
  await page.getByRole('dialog', { name: 'Payment Complete!' }).getByRole('button', { name: /Skip Print/ }).click();
  await cod.getByText('No pending COD deliveries').waitFor();
  await page.keyboard.press('Escape');
  await cod.waitFor({ state: 'detached' });
}

/** F5, then Print in the ticket preview that the sample settings ask for. */
export async function sendKot(page) {
  await page.keyboard.press('F5');
  const preview = page.getByRole('dialog', { name: /^KOT Preview - / });
  await preview.getByRole('button', { name: 'Print' }).click();
  await preview.waitFor({ state: 'detached' });
  await page.getByTestId('cart-panel').getByText(/KOT Sent/).waitFor();
}

/** Dine-in: the table from the top bar's button. */
export async function chooseTable(page, table) {
  await page.getByRole('button', { name: 'Select Table' }).click();
  const picker = page.getByRole('dialog', { name: 'Select Table' });
  await picker.getByRole('button', { name: new RegExp(`^${table}\\b`) }).click();
  await picker.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: `Table ${table}` }).waitFor();
}

/** Dine-in: a tile first asks for the table; the item's dialog follows the choice. */
export async function addOnTable(page, table, name) {
  await tile(page, name).click();
  const picker = page.getByRole('dialog', { name: 'Select Table' });
  await picker.getByRole('button', { name: new RegExp(`^${table}\\b`) }).click();
  await picker.waitFor({ state: 'detached' });
  const dialog = page.getByRole('dialog', { name });
  await dialog.getByRole('button', { name: /Add to Cart/ }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The rows of a dialog's section, each its label and its value apart by a tab. */
export async function sectionLines(dialog, title) {
  const section = dialog.locator('section').filter({ has: dialog.page().getByRole('heading', { name: title, exact: true }) });
  return section.evaluate((el) =>
    [...el.querySelectorAll(':scope > div')].map((row) => [...row.querySelectorAll(':scope > span')].map((s) => s.innerText.trim()).join('\t')),
  );
}
