// What the kitchen and the floor see of the till, against a primary's local web server on
// its own port, as a restaurant's new staff meet it: the LAN address says what it serves; a
// line with an add-on and a note, sent from the till and from a handheld through the captain
// routes, shows its add-on on the kitchen display; a table a waiter holds on a handheld is
// marked with the waiter's name on the till, whose refused writes say who holds it and what to
// do and leave nothing in the cart that was not stored; a take-over with the manager PIN puts
// the till on the table with its stored lines and goes on with the refused act, the cashier's
// kept lines with it; and the display leaves "Live" within 5 s of a server that froze (SIGSTOP
// of its process), and comes back once it answers.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PINS, chromium, invokeAs, money, querySql, runSql, shot, signIn, tile } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, captainRoutes, captainSignIn, freePort, seenToast, settled, signOut, startDemoPrimary, waitForWebServer } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '2468';
const PHONE = [390, 844];
const TABLET = [768, 1024];
const SCREENS = [PHONE, TABLET, [1280, 800], [1024, 768]];
const TILL_SIZES = [
  [1280, 800],
  [1024, 768],
];

let primary;
let webBase;

/** One call of the captain routes, as the handheld app makes it. */
const captain = (...call) => captainRoutes(webBase)(...call);

const handheldSignIn = (username, pin, device) => captainSignIn(webBase, username, pin, device);

// The captain routes take only UUIDs as idempotency keys.
const key = () => randomUUID();

/** A dine-in order on `table` with Paneer Tikka (Half) + Extra Cheese, "Extra Spicy", sent to the kitchen through the captain routes. */
async function handheldOrder(token, table) {
  const order = await captain('POST', '/orders', token, { orderType: 'dine_in', tableNumber: table, idempotencyKey: key() });
  assert.equal(order.status, 200, order.text);
  const line = await captain('POST', `/orders/${order.json.id}/items`, token, {
    itemId: 'item-1',
    variantId: 'var-1',
    quantity: 1,
    notes: 'Extra Spicy',
    addonIds: ['addon-1'],
    idempotencyKey: key(),
  });
  assert.equal(line.status, 200, line.text);
  const kots = await captain('POST', '/kots', token, { orderId: order.json.id });
  assert.equal(kots.status, 200, kots.text);
  return { orderId: order.json.id, kotNumber: kots.json[0].kotNumber };
}

/** The kitchen display in a browser of its own, signed in as the kitchen's user. */
async function kitchenScreen(path = '/kds', [width, height] = [1280, 800]) {
  const context = await chromium.browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${webBase}${path}`);
  await page.getByRole('heading', { name: 'Kitchen Display System' }).waitFor({ timeout: 15_000 });
  await page.getByRole('radio', { name: /Kitchen/ }).click();
  for (const digit of PINS.kitchen1) await page.getByRole('button', { name: digit, exact: true }).click();
  await page.getByRole('button', { name: 'Access KDS' }).click();
  await page.getByTestId('kitchen-display').waitFor();
  return { context, page, errors };
}

async function sizes(page, list, name, check) {
  for (const [width, height] of list) {
    await page.setViewportSize({ width, height });
    await settled(page);
    await check?.(width, height);
    await page.screenshot({ path: join(artifactsDir, `${name}-${width}x${height}.png`), fullPage: width < 1024 });
  }
}

/** The cart as a person reads it: each line's name, and the total. */
async function cartView(page) {
  const cart = page.getByTestId('cart-panel');
  const lines = await cart.getByTestId('cart-line').allInnerTexts();
  const total = money(await cart.getByTestId('cart-total').innerText());
  return { lines, total };
}

before(async () => {
  if (!hostBuilt) return;
  const webPort = await freePort();
  primary = await startDemoPrimary({ env: { TAVOLYN_WEB_PORT: String(webPort) }, websocketPort: await freePort(), restPort: await freePort() });
  webBase = `http://127.0.0.1:${webPort}`;
  await waitForWebServer(webBase);
});

after(async () => {
  // A frozen program cannot hear its stop.
  if (primary) {
    try {
      process.kill(primary.pid, 'SIGCONT');
    } catch {
      /* already gone */
    }
    await primary.stop();
  }
});

describe('the kitchen and the floor on the primary web port', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('says on its own address what it serves, at a phone, a tablet and a kitchen screen', async () => {
    const context = await chromium.browser.newContext({ viewport: { width: PHONE[0], height: PHONE[1] } });
    const page = await context.newPage();
    for (const path of ['/', '/captain']) {
      await page.goto(`${webBase}${path}`);
      await page.getByRole('heading', { name: 'Tavolyn kitchen displays and handhelds' }).waitFor();
      await page.getByText(`${webBase}/kds`, { exact: true }).first().waitFor();
      await page.getByText(`${webBase}/api/captain`, { exact: true }).waitFor();
      await page.getByText(/username and their PIN or password/).waitFor();
      assert.equal(await page.getByText(/No users|Loading users/).count(), 0, 'no claim about users');
    }
    await sizes(page, SCREENS, 'lan-address', async (width) => {
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `the page fits ${width} px`);
    });
    await page.getByRole('link', { name: 'Open the kitchen display' }).click();
    await page.getByRole('heading', { name: 'Kitchen Display System' }).waitFor();
    assert.equal(await page.getByText('Initializing KDS...').count(), 0);
    await context.close();
  });

  it('shows the add-on and the note of a line sent from the till and from a handheld', async () => {
    const waiter = await handheldSignIn('waiter1', PINS.waiter1, 'hh-addons');
    const fromHandheld = await handheldOrder(waiter, 'T2');

    const { page: till, context: tillContext } = await signIn(primary);
    await tile(till, 'Paneer Tikka').first().click();
    const picker = till.getByRole('dialog', { name: 'Select Table' });
    await picker.getByRole('button', { name: /^T3\b/ }).click();
    const options = till.getByRole('dialog', { name: 'Paneer Tikka' });
    await options.getByRole('radio', { name: /Half/ }).click();
    await options.getByRole('checkbox', { name: /Extra Cheese/ }).click();
    await options.getByRole('button', { name: /Special Instructions/ }).click();
    await options.getByPlaceholder(/Additional notes/).fill('Extra Spicy');
    await options.getByRole('button', { name: /Add to Cart/ }).click();
    await options.waitFor({ state: 'detached' });
    await till.getByTestId('cart-panel').getByText('+ Extra Cheese').waitFor();
    await till.getByRole('button', { name: 'KOT [F5]' }).click();
    const preview = till.getByRole('dialog', { name: /^KOT Preview - / });
    await preview.waitFor();
    const tillKot = (await preview.getByRole('heading').first().innerText()).replace(/^KOT Preview - /, '').trim();
    await preview.getByRole('button', { name: 'Close', exact: true }).last().click();
    // The next test signs in afresh: the host keeps a session that is not ended.
    await signOut(till);
    await tillContext.close();
    const [stored] = JSON.parse(querySql(primary.dataDir, "SELECT k.kot_number FROM kots k JOIN orders o ON o.id = k.order_id WHERE o.table_number = 'T3'"));
    assert.equal(stored.kot_number, tillKot);

    const { page, context, errors } = await kitchenScreen();
    for (const [number, table] of [
      [fromHandheld.kotNumber, 'Table T2'],
      [tillKot, 'Table T3'],
    ]) {
      const card = page.getByTestId('kds-card').filter({ hasText: number });
      await card.getByText(table).waitFor();
      await card.getByText('Paneer Tikka', { exact: true }).waitFor();
      await card.getByText('(Half)').waitFor();
      await card.getByTestId('kds-addon').filter({ hasText: '+ Extra Cheese' }).waitFor();
      await card.getByText('Extra Spicy', { exact: true }).waitFor();
      await card.getByText('x1').waitFor();
    }
    await sizes(page, SCREENS, 'lan-kds-addons', async () => {
      const card = page.getByTestId('kds-card').filter({ hasText: fromHandheld.kotNumber });
      await card.scrollIntoViewIfNeeded();
      assert.ok(await card.getByTestId('kds-addon').isVisible(), 'the add-on is in sight');
      assert.ok(await card.getByRole('button', { name: 'Start' }).isVisible(), 'the card can be worked');
    });

    // The pass sees the ticket once the kitchen has it ready, with the same add-on.
    await page.getByTestId('kds-card').filter({ hasText: fromHandheld.kotNumber }).getByRole('button', { name: 'Start' }).click();
    const card = page.getByTestId('kds-card').filter({ hasText: fromHandheld.kotNumber });
    await card.getByRole('button', { name: 'Preparing' }).click();
    await card.getByRole('button', { name: 'Ready' }).click();
    await page.getByRole('tab', { name: /^Ready/ }).click();
    await card.getByRole('button', { name: 'Picked Up' }).waitFor();
    const pass = await page.context().newPage();
    await pass.goto(`${webBase}/kds?mode=expo`);
    await pass.getByRole('heading', { name: 'Expo: Food Pass' }).waitFor();
    const ready = pass.getByTestId('expo-card').filter({ hasText: fromHandheld.kotNumber });
    await ready.getByTestId('kds-addon').filter({ hasText: '+ Extra Cheese' }).waitFor();
    await ready.getByTestId('expo-wait').getByText(/^Waiting \d+s$/).waitFor();
    assert.equal(await pass.getByTestId('expo-card').filter({ hasText: tillKot }).count(), 0, 'a ticket not ready is not at the pass');
    await sizes(pass, SCREENS, 'lan-kds-expo');
    await ready.getByRole('button', { name: 'Picked Up' }).click();
    await pass.getByTestId('expo-empty').getByText('Nothing waiting at the pass').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("marks a handheld's table on the till and says who holds it when a write is refused", async () => {
    const waiter = await handheldSignIn('waiter1', PINS.waiter1, 'hh-floor-1');
    const other = await handheldSignIn('waiter2', PINS.waiter2, 'hh-floor-2');
    // Sent to the kitchen, the order occupies its table.
    const { orderId } = await handheldOrder(waiter, 'T1');
    const message = "T1 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN";

    // Another waiter is told who holds the table, by name.
    const refused = await captain('POST', '/tables/tbl-1/lock', other);
    assert.equal(refused.status, 200);
    assert.equal(refused.json.success, false);
    assert.equal(refused.json.lockedBy, 'Waiter 1');

    const { page, context, errors } = await signIn(primary);
    await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });

    // The floor marks the table with the waiter's name, and a tap says who holds it.
    await page.getByRole('button', { name: 'Select Table' }).click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    const t1 = picker.getByTestId('table-card').filter({ has: page.getByText('T1', { exact: true }) });
    await t1.getByTestId('table-lock-badge').filter({ hasText: 'Waiter 1' }).waitFor();
    await sizes(page, TILL_SIZES, 'lan-till-floor-held');
    await t1.getByRole('button', { name: /^T1\b/ }).click();
    const held = page.getByTestId('held-table-dialog');
    await held.getByText(message, { exact: true }).waitFor();
    await sizes(page, TILL_SIZES, 'lan-till-floor-held-dialog');
    await held.getByRole('button', { name: 'Cancel' }).click();
    await held.waitFor({ state: 'detached' });

    // The waiter lets go: the till opens the table's order...
    assert.equal((await captain('DELETE', '/tables/tbl-1/lock', waiter)).json.success, true);
    await t1.getByTestId('table-lock-badge').waitFor({ state: 'detached', timeout: 10_000 });
    await t1.getByRole('button', { name: /^T1\b/ }).click();
    await picker.waitFor({ state: 'detached' });
    const [order] = JSON.parse(querySql(primary.dataDir, `SELECT grand_total FROM orders WHERE id = '${orderId}'`));
    await page.getByTestId('cart-panel').getByText('+ Extra Cheese').waitFor();
    const stored = await cartView(page);
    assert.equal(stored.lines.length, 1);
    assert.equal(stored.total, order.grand_total);

    // ... and the waiter takes the table back before the cashier's line is stored.
    assert.equal((await captain('POST', '/tables/tbl-1/lock', waiter)).json.lockedBy, 'Waiter 1');
    for (const attempt of ['KOT', 'Pay']) {
      await tile(page, 'Dal Makhani').first().click();
      const options = page.getByRole('dialog', { name: 'Dal Makhani' });
      await options.getByRole('button', { name: /Add to Cart/ }).click();
      await options.waitFor({ state: 'detached' });
      const typed = await cartView(page);
      assert.equal(typed.lines.length, 2, 'the line is in the cart before it is sent');
      assert.ok(typed.total > stored.total);
      if (attempt === 'KOT') {
        await page.getByRole('button', { name: 'KOT [F5]' }).click();
      } else {
        await page.getByRole('button', { name: /^Pay/ }).click();
        await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
      }
      await held.getByText(message, { exact: true }).waitFor();
      // Nothing that was not stored stays in the cart, and nothing was stored.
      const after = await cartView(page);
      assert.deepEqual(after, stored, attempt);
      assert.equal(JSON.parse(querySql(primary.dataDir, `SELECT COUNT(*) AS n FROM order_items WHERE order_id = '${orderId}'`))[0].n, 1);
      await sizes(page, TILL_SIZES, `lan-till-refused-${attempt.toLowerCase()}`);
      if (attempt === 'KOT') {
        await held.getByRole('button', { name: 'Cancel' }).click();
        await held.waitFor({ state: 'detached' });
      }
    }
    assert.equal(await page.getByText('Failed to create KOT. Please try again.').count(), 0);
    assert.equal(await page.getByText('Table is locked by another captain').count(), 0);

    // A wrong PIN is refused; the manager's takes the table over for the till, which goes on
    // with the refused payment: the order and the cashier's line that was kept aside.
    await held.getByTestId('held-table-unsent').getByText('Not stored: Dal Makhani ×1. Take Over and Pay puts them on the bill to pay; Cancel leaves them out.').waitFor();
    await held.getByLabel('Manager PIN *').fill('9999');
    await held.getByRole('button', { name: 'Take Over and Pay' }).click();
    await held.getByRole('alert').filter({ hasText: 'Invalid manager PIN' }).waitFor();
    await held.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await held.getByRole('button', { name: 'Take Over and Pay' }).click();
    await held.waitFor({ state: 'detached' });
    const payment = page.getByRole('dialog', { name: /^Payment - / });
    await payment.getByTestId('payment-total').waitFor();
    assert.equal(JSON.parse(querySql(primary.dataDir, `SELECT COUNT(*) AS n FROM order_items WHERE order_id = '${orderId}'`))[0].n, 2);
    const [billed] = JSON.parse(querySql(primary.dataDir, `SELECT grand_total FROM orders WHERE id = '${orderId}'`));
    assert.equal(money(await payment.getByTestId('payment-total').innerText()), billed.grand_total);
    await page.getByTestId('cart-panel').getByText('Dal Makhani').waitFor();
    assert.equal((await cartView(page)).lines.length, 2);
    // The handheld that lost the table is refused in its turn.
    const late = await captain('POST', `/orders/${orderId}/items`, waiter, { itemId: 'item-1', quantity: 1, idempotencyKey: key() });
    assert.notEqual(late.status, 200, late.text);

    assert.deepEqual(
      errors.filter((e) => !/status of 4\d\d|NotSupportedError|NotAllowedError/.test(String(e))),
      [],
    );
    await payment.getByRole('button', { name: /^Cancel/ }).click();
    await payment.waitFor({ state: 'detached' });
    await signOut(page);
    await context.close();
  });

  it("puts the till on a waiter's table it takes over, with the order's stored lines, and sends the cashier's refused KOT", async () => {
    const RESTAURANT_PIN = '8642';
    runSql(primary.dataDir, "INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('tbl-5', 'T5', 'main', 2, 'available')");
    const { page, context, errors } = await signIn(primary);
    // The earlier case set the restaurant's PIN to the manager's own sign-in PIN; now they differ.
    await invokeAs(page, 'update_manager_pin', { currentPin: MANAGER_PIN, newPin: RESTAURANT_PIN });
    // The cashier starts a bill at the free T4 ...
    await tile(page, 'Dal Makhani').first().click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    await picker.getByRole('button', { name: /^T4\b/ }).click();
    const options = page.getByRole('dialog', { name: 'Dal Makhani' });
    await options.getByRole('button', { name: /Add to Cart/ }).click();
    await options.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Table T4' }).waitFor();

    // ... while a waiter opens T4 on a handheld and stores a Fresh Lime Soda there.
    const waiter = await handheldSignIn('waiter1', PINS.waiter1, 'hh-take-over');
    const order = await captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T4', idempotencyKey: key() });
    assert.equal(order.status, 200, order.text);
    const soda = await captain('POST', `/orders/${order.json.id}/items`, waiter, { itemId: 'item-8', quantity: 1, idempotencyKey: key() });
    assert.equal(soda.status, 200, soda.text);

    // The cashier's KOT is refused: who holds the table, what to do, and what becomes of the line.
    await page.getByRole('button', { name: 'KOT [F5]' }).click();
    const held = page.getByTestId('held-table-dialog');
    await held.getByText("T4 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN", { exact: true }).waitFor();
    await held.getByTestId('held-table-unsent').getByText('Not stored: Dal Makhani ×1. Take Over and Send KOT sends them to the kitchen; Cancel leaves them out.').waitFor();
    // The field says which PIN it wants; the manager's own sign-in PIN is not it.
    await held.getByText("The restaurant's manager PIN, set in Settings → Security: not a sign-in PIN").waitFor();
    await held.getByLabel('Manager PIN *').fill(PINS.manager);
    await held.getByRole('button', { name: 'Take Over and Send KOT' }).click();
    await held.getByRole('alert').filter({ hasText: 'Invalid manager PIN' }).waitFor();
    await sizes(page, TILL_SIZES, 'lan-till-take-over-dialog', async () => {
      assert.ok(await held.getByRole('button', { name: 'Take Over and Send KOT' }).isVisible(), 'the take-over can be reached');
    });
    assert.equal(JSON.parse(querySql(primary.dataDir, "SELECT COUNT(*) AS n FROM orders WHERE table_number = 'T4'"))[0].n, 1);

    await held.getByLabel('Manager PIN *').fill(RESTAURANT_PIN);
    await held.getByRole('button', { name: 'Take Over and Send KOT' }).click();
    await held.waitFor({ state: 'detached' });
    // The till is on the table, with the waiter's stored line, and the cashier's goes to the kitchen.
    const sent = page.getByRole('dialog', { name: /^KOT Preview - / });
    await sent.waitFor();
    await sizes(page, TILL_SIZES, 'lan-till-taken-over-kot');
    await sent.getByRole('button', { name: 'Close', exact: true }).last().click();
    await sent.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Table T4' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Select Table' }).count(), 0);
    const cart = page.getByTestId('cart-panel');
    await cart.getByText('Fresh Lime Soda').waitFor();
    await cart.getByText('Dal Makhani').waitFor();
    const toast = await seenToast(page, "T4 is this till's now", 'On the order, in the cart: Fresh Lime Soda ×1', 'Sent to the kitchen with the take-over: Fresh Lime Soda ×1, Dal Makhani ×1');
    assert.doesNotMatch(toast, /Add the items again/);
    await sizes(page, TILL_SIZES, 'lan-till-taken-over');
    const [dal] = JSON.parse(querySql(primary.dataDir, `SELECT i.status FROM order_items i WHERE i.order_id = '${order.json.id}' AND i.item_id = 'item-4'`));
    assert.notEqual(dal.status, 'pending', 'the kept line went to the kitchen');
    // Once the note is put away, the whole bill is in sight.
    await page.getByRole('button', { name: 'Close toast' }).click();
    await page.getByText("T4 is this till's now").waitFor({ state: 'detached' });
    await sizes(page, TILL_SIZES, 'lan-till-taken-over-cart', async () => {
      assert.deepEqual((await cartView(page)).lines.map((l) => l.split('\n')[0]), ['Fresh Lime Soda', 'Dal Makhani']);
    });

    // An item tapped now joins the table's bill: no table picker.
    await tile(page, 'Butter Naan').first().click();
    const naan = page.getByRole('dialog', { name: 'Butter Naan' });
    await naan.getByRole('button', { name: /Add to Cart/ }).click();
    await naan.waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('dialog', { name: 'Select Table' }).count(), 0);
    await page.getByRole('button', { name: 'KOT [F5]' }).click();
    await page.getByRole('dialog', { name: /^KOT Preview - / }).waitFor();
    const stored = JSON.parse(
      querySql(primary.dataDir, "SELECT o.id, group_concat(m.name, ', ') AS lines FROM orders o JOIN order_items i ON i.order_id = o.id JOIN menu_items m ON m.id = i.item_id WHERE o.table_number = 'T4' GROUP BY o.id"),
    );
    assert.equal(stored.length, 1, 'one order on the table');
    assert.equal(stored[0].id, order.json.id);
    assert.deepEqual(stored[0].lines.split(', ').sort(), ['Butter Naan', 'Dal Makhani', 'Fresh Lime Soda']);

    // The waiter is told the till has it now, by the till's name.
    const late = await captain('POST', `/orders/${order.json.id}/items`, waiter, { itemId: 'item-8', quantity: 1, idempotencyKey: key() });
    assert.equal(late.status, 409, late.text);
    assert.equal(late.json.error, 'T4 is open on Front Desk, where Owner is signed in: ask them to close it');

    // Taken over from the floor, a table whose order has no ticket yet (so still free on the
    // floor) opens with that order too.
    const t5 = await captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T5', idempotencyKey: key() });
    assert.equal(t5.status, 200, t5.text);
    assert.equal((await captain('POST', `/orders/${t5.json.id}/items`, waiter, { itemId: 'item-8', quantity: 2, idempotencyKey: key() })).status, 200);
    await page.getByRole('dialog', { name: /^KOT Preview - / }).getByRole('button', { name: 'Close', exact: true }).last().click();
    await page.getByRole('button', { name: 'Table T4' }).click();
    const card = picker.getByTestId('table-card').filter({ has: page.getByText('T5', { exact: true }) });
    await card.getByTestId('table-lock-badge').filter({ hasText: 'Waiter 1' }).waitFor({ timeout: 10_000 });
    await card.getByRole('button', { name: /^T5\b/ }).click();
    await held.getByLabel('Manager PIN *').fill(RESTAURANT_PIN);
    await held.getByRole('button', { name: 'Take Over' }).click();
    await page.getByRole('button', { name: 'Table T5' }).waitFor();
    await page.getByTestId('cart-panel').getByText('Fresh Lime Soda').waitFor();
    assert.equal((await cartView(page)).lines.length, 1);
    assert.equal(JSON.parse(querySql(primary.dataDir, "SELECT COUNT(*) AS n FROM orders WHERE table_number = 'T5'"))[0].n, 1);
    assert.deepEqual(
      errors.filter((e) => !/status of 4\d\d|NotSupportedError|NotAllowedError/.test(String(e))),
      [],
    );
    await context.close();
  });

  it('leaves "Live" within 5 s of a frozen server and comes back once it answers', async (t) => {
    const { page, context } = await kitchenScreen('/kds', PHONE);
    const footer = page.getByTestId('kds-footer');
    await footer.getByText('Live', { exact: true }).waitFor();
    await page.screenshot({ path: join(artifactsDir, 'lan-kds-live-390x844.png') });
    process.kill(primary.pid, 'SIGSTOP');
    const frozenAt = Date.now();
    let noticed = 0;
    try {
      await footer.getByText('Reconnecting...', { exact: true }).waitFor({ timeout: 15_000 });
      noticed = Date.now() - frozenAt;
      await page.getByTestId('kds-link-lost').getByText('Reconnecting... Tickets may be out of date.').waitFor();
      assert.ok(noticed < 5_000, `"Live" stayed ${noticed} ms after the server froze`);
      await page.screenshot({ path: join(artifactsDir, 'lan-kds-frozen-390x844.png') });
    } finally {
      process.kill(primary.pid, 'SIGCONT');
    }
    const backAt = Date.now();
    await footer.getByText('Live', { exact: true }).waitFor({ timeout: 15_000 });
    const back = Date.now() - backAt;
    await page.getByTestId('kds-link-lost').waitFor({ state: 'detached' });
    assert.ok(back < 5_000, `"Live" came back ${back} ms after the server answered again`);
    t.diagnostic(`left "Live" ${noticed} ms after the freeze, back ${back} ms after the server resumed`);
    await context.close();
  });
});
