// The till over a table a waiter's handheld writes to, against a primary with its LAN web
// server and the handheld driven through the captain routes, as a cashier meets it: the cart
// lists what the store holds under the store's figures, in every tab and without a reload, also
// within a second of a take-over; Pay on a table the handheld holds offers the take-over in the
// payment dialog and takes the payment after it; the handheld, refused, is told who is signed
// in at the till that holds the table; and a move onto a table where the waiter has just opened
// the next guests' order takes the table over only with the move: a transfer refused there
// gives the table back at once, and the merge its refusal advises goes through.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PINS, chromium, invokeAs, money, querySql, runSql, signIn, tile } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, captainRoutes, captainSignIn, settled, signInWithPinUnlessSignedIn, signOut, startLanPrimary } from './harness.mjs';
import { SIZES as TILL_SIZES } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '8642';

let primary;
let webBase;

/** One call of the captain routes, as the handheld app makes it. */
const captain = (...call) => captainRoutes(webBase)(...call);

const handheldSignIn = (device) => captainSignIn(webBase, 'waiter1', PINS.waiter1, device);

/** Lines put on `orderId` from the handheld and sent to the kitchen. */
async function handheldSends(token, orderId, lines) {
  for (const [itemId, quantity] of lines) {
    const r = await captain('POST', `/orders/${orderId}/items`, token, { itemId, quantity, idempotencyKey: randomUUID() });
    assert.equal(r.status, 200, r.text);
  }
  const kot = await captain('POST', '/kots', token, { orderId });
  assert.equal(kot.status, 200, kot.text);
}

/** A dine-in order the waiter opens on the handheld, sends, and lets go of (the table's lock goes). */
async function handheldOrderLetGo(token, table, lines) {
  const order = await captain('POST', '/orders', token, { orderType: 'dine_in', tableNumber: table.number, idempotencyKey: randomUUID() });
  assert.equal(order.status, 200, order.text);
  await handheldSends(token, order.json.id, lines);
  assert.equal((await captain('DELETE', `/tables/${table.id}/lock`, token)).json.success, true);
  return order.json.id;
}

const stored = (orderId) => JSON.parse(querySql(primary.dataDir, `SELECT subtotal, grand_total FROM orders WHERE id = '${orderId}'`))[0];

/** The cart as a person reads it: each line's name and amount, the subtotal and the total. */
async function cartView(page) {
  const cart = page.getByTestId('cart-panel');
  const rows = cart.getByTestId('cart-line');
  const lines = [];
  for (let i = 0; i < (await rows.count()); i += 1) {
    lines.push([(await rows.nth(i).locator('.font-medium').first().innerText()).trim(), money(await rows.nth(i).getByTestId('cart-line-total').innerText())]);
  }
  return { lines, subtotal: money(await cart.getByTestId('cart-subtotal').innerText()), total: money(await cart.getByTestId('cart-total').innerText()) };
}

/** Resolves once the cart shows `expected` as its subtotal and total, with the time it took. */
async function cartShows(page, expected, timeout = 15_000) {
  const started = Date.now();
  await page.waitForFunction(
    ({ subtotal, total }) => {
      const read = (id) => Number((document.querySelector(`[data-testid="${id}"]`)?.textContent ?? '').replace(/[^0-9.-]/g, ''));
      return read('cart-subtotal') === subtotal && read('cart-total') === total;
    },
    { subtotal: expected.subtotal, total: expected.grand_total },
    { timeout, polling: 20 },
  );
  return Date.now() - started;
}

/** Taps `number` on the floor, once its card shows the waiter holding it (`heldBy`) or no one. */
async function openFromFloor(page, number, heldBy) {
  await page.getByRole('button', { name: /^(Select Table|Table T\d+)$/ }).click();
  const picker = page.getByRole('dialog', { name: 'Select Table' });
  const card = picker.getByTestId('table-card').filter({ has: page.getByText(number, { exact: true }) });
  const badge = card.getByTestId('table-lock-badge');
  await (heldBy ? badge.filter({ hasText: heldBy }).waitFor({ timeout: 10_000 }) : badge.waitFor({ state: 'detached', timeout: 10_000 }));
  await card.getByRole('button', { name: new RegExp(`^${number}\\b`) }).click();
  return picker;
}

/** The floor's operations menu of `number`, and the dialog its `entry` opens. */
async function moveFrom(page, number, entry, title) {
  const picker = page.getByRole('dialog', { name: 'Select Table' });
  if (!(await picker.isVisible())) await page.getByRole('button', { name: /^(Select Table|Table T\d+)$/ }).click();
  await picker.getByRole('button', { name: `Table operations ${number}` }).click();
  await page.getByRole('menuitem', { name: entry }).click();
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.waitFor();
  return dialog;
}

const sql = (query) => JSON.parse(querySql(primary.dataDir, query));
const addLine = (token, orderId, itemId) => captain('POST', `/orders/${orderId}/items`, token, { itemId, quantity: 1, idempotencyKey: randomUUID() });

async function sizes(page, name, check) {
  for (const [width, height] of TILL_SIZES) {
    await page.setViewportSize({ width, height });
    await settled(page);
    await check?.();
    await page.screenshot({ path: join(artifactsDir, `${name}-${width}x${height}.png`) });
  }
}

const realErrors = (errors) => errors.filter((e) => !/status of 4\d\d|NotSupportedError|NotAllowedError/.test(String(e)));

before(async () => {
  if (!hostBuilt) return;
  primary = await startLanPrimary();
  webBase = primary.webBase;
  // The restaurant's manager PIN, which no one signs in with.
  const { page, context } = await signIn(primary);
  await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });
  await signOut(page);
  await context.close();
});

after(async () => {
  await primary?.stop();
});

describe('the till over a table a handheld writes to, on the primary web port', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it("shows the stored order in every tab, within a second of the take-over, and lines sent elsewhere without a reload", async (t) => {
    const waiter = await handheldSignIn('hh-cart');
    const T3 = { id: 'tbl-3', number: 'T3' };
    const orderId = await handheldOrderLetGo(waiter, T3, [['item-4', 1]]);

    // The cashier opens T3 in two tabs of the till.
    const { page: tabA, context, errors } = await signIn(primary);
    await openFromFloor(tabA, 'T3');
    await tabA.getByTestId('cart-panel').getByText('Dal Makhani').waitFor();
    await cartShows(tabA, stored(orderId));
    assert.deepEqual((await cartView(tabA)).total, 263);
    const tabB = await context.newPage();
    const errorsB = [];
    tabB.on('pageerror', (e) => errorsB.push(e));
    await tabB.goto(`${primary.base}/`);
    await signInWithPinUnlessSignedIn(tabB, 'Owner', PINS.owner);
    await tabB.getByTestId('billing-screen').waitFor();
    await openFromFloor(tabB, 'T3');
    await cartShows(tabB, stored(orderId));

    // The waiter takes T3 back and sends Veg Spring Roll ×2: both tabs list it, under the stored figures.
    assert.equal((await captain('POST', `/tables/${T3.id}/lock`, waiter)).json.lockedBy, 'Waiter 1');
    await handheldSends(waiter, orderId, [['item-3', 2]]);
    const withRolls = stored(orderId);
    assert.deepEqual(withRolls, { subtotal: 610, grand_total: 641 });
    for (const tab of [tabA, tabB]) {
      const took = await cartShows(tab, withRolls);
      t.diagnostic(`a handheld's line on the till's cart ${took} ms after its KOT was answered`);
      assert.deepEqual((await cartView(tab)).lines, [
        ['Dal Makhani', 250],
        ['Veg Spring Roll', 360],
      ]);
    }

    // The cashier takes T3 over from the floor: within a second both tabs show the stored total.
    await tabA.bringToFront();
    const picker = await openFromFloor(tabA, 'T3', 'Waiter 1');
    const held = tabA.getByTestId('held-table-dialog');
    await held.getByText("T3 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN", { exact: true }).waitFor();
    await held.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    const asked = Date.now();
    await held.getByRole('button', { name: 'Take Over' }).click();
    // Taken over once the dialog lets go: the lock is the till's.
    await held.waitFor({ state: 'detached' });
    const tookOver = Date.now();
    await picker.waitFor({ state: 'detached' });
    const [shownA, shownB] = await Promise.all([cartShows(tabA, withRolls, 5_000), cartShows(tabB, withRolls, 5_000)]);
    const sinceTakeOver = Date.now() - tookOver;
    t.diagnostic(`take-over answered ${tookOver - asked} ms after the tap; cart = stored total ${sinceTakeOver} ms after it (tab A waited ${shownA} ms, tab B ${shownB} ms)`);
    assert.ok(sinceTakeOver <= 1_000, `the carts showed the stored total ${sinceTakeOver} ms after the take-over`);
    await sizes(tabA, 'lan-till-taken-over-stored', async () => {
      assert.deepEqual(await cartView(tabA), { lines: [['Dal Makhani', 250], ['Veg Spring Roll', 360]], subtotal: 610, total: 641 });
    });

    // The handheld that lost the table is told who is signed in at the till that has it.
    const late = await captain('POST', `/orders/${orderId}/items`, waiter, { itemId: 'item-4', quantity: 1, idempotencyKey: randomUUID() });
    assert.equal(late.status, 409, late.text);
    assert.equal(late.json.error, 'T3 is open on Front Desk, where Owner is signed in: ask them to close it');

    // Pay asks for the stored total.
    await tabA.getByRole('button', { name: /^Pay/ }).click();
    await tabA.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const payment = tabA.getByRole('dialog', { name: /^Payment - / });
    assert.equal(money(await payment.getByTestId('payment-total').innerText()), 641);
    await payment.getByRole('button', { name: /^Cancel/ }).click();
    await payment.waitFor({ state: 'detached' });

    // Tab B sends a Masala Chai: tab A lists it under the stored figures, with no reload.
    await tile(tabB, 'Masala Chai').first().click();
    const options = tabB.getByRole('dialog', { name: 'Masala Chai' });
    await options.getByRole('button', { name: /Add to Cart/ }).click();
    await options.waitFor({ state: 'detached' });
    await tabB.getByRole('button', { name: 'KOT [F5]' }).click();
    await tabB.getByRole('dialog', { name: /^KOT Preview - / }).waitFor();
    const withChai = stored(orderId);
    assert.deepEqual(withChai, { subtotal: 650, grand_total: 685 });
    await cartShows(tabA, withChai);
    const seen = await cartView(tabA);
    assert.deepEqual(seen.lines, [
      ['Dal Makhani', 250],
      ['Veg Spring Roll', 360],
      ['Masala Chai', 40],
    ]);
    assert.equal(seen.lines.reduce((sum, [, amount]) => sum + amount, 0), seen.subtotal, 'the lines listed add up to the subtotal shown');
    assert.deepEqual(realErrors(errors), []);
    assert.deepEqual(realErrors(errorsB), []);
    // The next case signs in afresh: the host keeps a session that is not ended.
    await tabB.close();
    await signOut(tabA);
    await context.close();
  });

  it('offers the take-over in the payment dialog of a table the handheld took back, and takes the payment after it', async () => {
    const waiter = await handheldSignIn('hh-pay');
    const T2 = { id: 'tbl-2', number: 'T2' };
    const orderId = await handheldOrderLetGo(waiter, T2, [['item-4', 1]]);
    const { page, context, errors } = await signIn(primary);
    await openFromFloor(page, 'T2');
    await cartShows(page, stored(orderId));

    // The waiter takes T2 back while the cashier goes to take the payment.
    assert.equal((await captain('POST', `/tables/${T2.id}/lock`, waiter)).json.lockedBy, 'Waiter 1');
    await page.getByRole('button', { name: /^Pay/ }).click();
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const payment = page.getByRole('dialog', { name: /^Payment - / });
    await payment.getByTestId('payment-total').waitFor();
    await payment.getByRole('button', { name: /Add Payment/ }).click();

    const offer = payment.getByTestId('take-over-offer');
    await offer.getByText("T2 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN", { exact: true }).waitFor();
    assert.equal(await payment.getByLabel(/Manager PIN/).count(), 1, 'one manager-PIN field');
    await offer.getByLabel('Manager PIN *').fill('9999');
    await offer.getByRole('button', { name: 'Take Over and Pay' }).click();
    await offer.getByText('Invalid manager PIN').waitFor();
    assert.equal(JSON.parse(querySql(primary.dataDir, `SELECT COUNT(*) AS n FROM payments WHERE order_id = '${orderId}'`))[0].n, 0);
    await sizes(page, 'lan-till-payment-take-over', async () => {
      assert.ok(await offer.getByRole('button', { name: 'Take Over and Pay' }).isVisible(), 'the take-over can be reached');
      assert.ok(await offer.getByLabel('Manager PIN *').isVisible(), 'its PIN field can be reached');
    });

    await offer.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await offer.getByRole('button', { name: 'Take Over and Pay' }).click();
    // The refused payment goes on once the table is the till's.
    const done = page.getByRole('dialog', { name: 'Payment Complete!' });
    await done.waitFor();
    const [paid] = JSON.parse(
      querySql(primary.dataDir, `SELECT SUM(p.amount) AS paid, o.grand_total FROM payments p JOIN orders o ON o.id = p.order_id WHERE p.order_id = '${orderId}' AND p.status = 'completed'`),
    );
    assert.deepEqual(paid, { paid: 263, grand_total: 263 });
    await sizes(page, 'lan-till-payment-after-take-over', async () => {
      assert.equal(money(await done.getByText(/^₹/).first().innerText()), 263);
    });
    // The handheld is told the till has the table, and who is signed in there.
    const late = await captain('POST', `/orders/${orderId}/items`, waiter, { itemId: 'item-4', quantity: 1, idempotencyKey: randomUUID() });
    assert.notEqual(late.status, 200, late.text);
    assert.deepEqual(realErrors(errors), []);
    await context.close();
  });

  it('gives a take-over back with its refused transfer, and merges onto the fresh order after one', async (t) => {
    const waiter = await handheldSignIn('hh-move');
    const T1 = { id: 'tbl-1', number: 'T1' };
    const T4 = { id: 'tbl-4', number: 'T4' };
    const moved = await handheldOrderLetGo(waiter, T1, [['item-4', 1], ['item-3', 1]]);
    const { page, context, errors } = await signIn(primary, { keptSession: true });

    // The cashier chooses T4, free, for T1's guests; meanwhile the waiter opens T4 for the next ones.
    const transfer = await moveFrom(page, 'T1', 'Transfer Order', 'Transfer Table - T1');
    await transfer.getByLabel('To Table').selectOption({ label: 'T4 (Outdoor) - 2 seats' });
    const fresh = await captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: T4.number, idempotencyKey: randomUUID() });
    assert.equal(fresh.status, 200, fresh.text);
    await transfer.getByRole('button', { name: 'Transfer Order' }).click();
    await page.getByRole('dialog', { name: 'Confirm Transfer' }).getByRole('button', { name: 'Transfer' }).click();
    const offer = transfer.getByTestId('take-over-offer');
    await offer.getByText("T4 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN", { exact: true }).waitFor();
    await offer.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await offer.getByRole('button', { name: 'Take Over and Transfer Order' }).click();
    const refusal = `Table T4 already has an open order, ${fresh.json.orderNumber}, opened on Waiter 1's handheld: move to a free table, or merge the two tables instead`;
    await transfer.getByText(refusal, { exact: true }).waitFor();
    const refused = Date.now();

    // The waiter goes on at once: a line on their order, and T4 is theirs on the lock route.
    const line = await addLine(waiter, fresh.json.id, 'item-4');
    const tookLine = Date.now() - refused;
    assert.equal(line.status, 200, line.text);
    t.diagnostic(`the waiter's line answered ${tookLine} ms after the till showed the refusal`);
    assert.ok(tookLine <= 1_000, `the waiter's line took ${tookLine} ms after the refusal`);
    const back = await captain('POST', `/tables/${T4.id}/lock`, waiter);
    assert.equal(back.json.success, true, back.text);
    assert.deepEqual(sql(`SELECT table_number FROM orders WHERE id = '${moved}'`), [{ table_number: 'T1' }]);
    await sizes(page, 'lan-till-transfer-refused-after-take-over', async () => {
      assert.ok(await transfer.getByText(refusal, { exact: true }).isVisible(), 'the refusal can be read');
      assert.ok(await transfer.getByRole('button', { name: 'Cancel' }).isVisible(), 'the dialog can be left');
    });
    await transfer.getByRole('button', { name: 'Cancel' }).click();
    await transfer.waitFor({ state: 'detached' });

    // The merge the refusal advises: T4's card offers it, the till takes T4 over again, and it stands.
    const merge = await moveFrom(page, 'T1', 'Merge Tables', 'Merge Tables');
    await merge.getByRole('button', { name: /^T4\b/ }).click();
    await merge.getByRole('button', { name: 'Merge Tables' }).click();
    await page.getByRole('dialog', { name: 'Confirm Merge' }).getByRole('button', { name: 'Merge Tables' }).click();
    const again = merge.getByTestId('take-over-offer');
    await again.getByText("T4 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN", { exact: true }).waitFor();
    await sizes(page, 'lan-till-merge-take-over-offer', async () => {
      assert.ok(await again.getByRole('button', { name: 'Take Over and Merge Tables' }).isVisible(), 'the take-over can be reached');
    });
    await again.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await again.getByRole('button', { name: 'Take Over and Merge Tables' }).click();
    await merge.waitFor({ state: 'detached' });

    // T1's lines are on the waiter's order at T4, which T4 runs; T1 is free.
    assert.deepEqual(sql(`SELECT item_id FROM order_items WHERE order_id = '${fresh.json.id}' ORDER BY item_id`), [{ item_id: 'item-3' }, { item_id: 'item-4' }, { item_id: 'item-4' }]);
    assert.deepEqual(sql(`SELECT id, status, current_order_id FROM tables WHERE id IN ('tbl-1', 'tbl-4') ORDER BY id`), [
      { id: 'tbl-1', status: 'available', current_order_id: null },
      { id: 'tbl-4', status: 'occupied', current_order_id: fresh.json.id },
    ]);
    assert.deepEqual(sql(`SELECT status FROM orders WHERE id = '${moved}'`), [{ status: 'cancelled' }]);
    const [bill] = sql(`SELECT o.subtotal, (SELECT SUM(unit_price * quantity) FROM order_items WHERE order_id = o.id) AS lines FROM orders o WHERE o.id = '${fresh.json.id}'`);
    assert.equal(bill.subtotal, bill.lines, 'the merged bill is its lines');
    const late = await addLine(waiter, fresh.json.id, 'item-4');
    assert.equal(late.status, 409, late.text);
    assert.equal(late.json.error, 'T4 is open on Front Desk, where Owner is signed in: ask them to close it');

    const picker = page.getByRole('dialog', { name: 'Select Table' });
    const t4 = picker.getByTestId('table-card').filter({ has: page.getByText('T4', { exact: true }) });
    const t1 = picker.getByTestId('table-card').filter({ has: page.getByText('T1', { exact: true }) });
    await sizes(page, 'lan-till-merged-onto-fresh-order', async () => {
      await t4.getByText(`#${fresh.json.orderNumber}`, { exact: false }).waitFor();
      assert.equal(await t1.getByText(/#/).count(), 0, 'T1 shows no order');
    });
    assert.deepEqual(realErrors(errors), []);
    await context.close();
  });

  it("takes both waiters' tables over with the one PIN for their merge, and the merge follows", async () => {
    // T5's waiter has let it go for the till to merge, T6's keeps it; while the cashier picks the
    // target, T5's waiter takes T5 back on the handheld: the merge meets two holds at once.
    const first = await handheldSignIn('hh-merge-1');
    const second = await captainSignIn(webBase, 'waiter2', PINS.waiter2, 'hh-merge-2');
    runSql(primary.dataDir, "INSERT INTO tables (id, table_number, section, capacity, status) VALUES ('tbl-5', 'T5', 'main', 4, 'available'), ('tbl-6', 'T6', 'main', 4, 'available')");
    const opened = [];
    for (const [token, table, item] of [[first, 'T5', 'item-4'], [second, 'T6', 'item-3']]) {
      const order = await captain('POST', '/orders', token, { orderType: 'dine_in', tableNumber: table, idempotencyKey: randomUUID() });
      assert.equal(order.status, 200, order.text);
      await handheldSends(token, order.json.id, [[item, 1]]);
      opened.push(order.json.id);
    }
    const [fromT5, intoT6] = opened;
    assert.equal((await captain('DELETE', '/tables/tbl-5/lock', first)).json.success, true);
    const { page, context, errors } = await signIn(primary, { keptSession: true });

    const merge = await moveFrom(page, 'T5', 'Merge Tables', 'Merge Tables');
    await merge.getByRole('button', { name: /^T6\b/ }).click();
    assert.equal((await captain('POST', '/tables/tbl-5/lock', first)).json.success, true);
    await merge.getByRole('button', { name: 'Merge Tables' }).click();
    await page.getByRole('dialog', { name: 'Confirm Merge' }).getByRole('button', { name: 'Merge Tables' }).click();
    const offer = merge.getByTestId('take-over-offer');
    await offer
      .getByText("T5 is open on Waiter 1's handheld; T6 is open on Waiter 2's handheld: ask them to close them, or take them over with the manager PIN", { exact: true })
      .waitFor();
    await sizes(page, 'lan-till-merge-two-held-tables', async () => {
      assert.ok(await offer.getByText('The manager PIN takes over T5 and T6 together.', { exact: true }).isVisible(), 'the offer says what the PIN takes');
      assert.ok(await offer.getByRole('button', { name: 'Take Over and Merge Tables' }).isVisible(), 'the take-over can be reached');
    });
    // Walked away from, the refusal took nothing: each waiter goes on.
    assert.equal((await addLine(first, fromT5, 'item-4')).status, 200);
    assert.equal((await addLine(second, intoT6, 'item-3')).status, 200);

    await offer.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await offer.getByRole('button', { name: 'Take Over and Merge Tables' }).click();
    await merge.waitFor({ state: 'detached' });
    assert.deepEqual(sql(`SELECT item_id FROM order_items WHERE order_id = '${intoT6}' ORDER BY item_id`), [
      { item_id: 'item-3' },
      { item_id: 'item-3' },
      { item_id: 'item-4' },
      { item_id: 'item-4' },
    ]);
    assert.deepEqual(sql(`SELECT status FROM orders WHERE id = '${fromT5}'`), [{ status: 'cancelled' }]);
    assert.deepEqual(sql(`SELECT COUNT(*) AS n FROM table_operations_audit WHERE operation_type = 'take_over' AND details LIKE '%"act":"Merge Tables"%' AND (details LIKE '%"tableNumber":"T5"%' OR details LIKE '%"tableNumber":"T6"%')`), [{ n: 2 }]);
    const late = await addLine(second, intoT6, 'item-3');
    assert.equal(late.status, 409, late.text);
    assert.match(late.json.error, /^T6 is open on Front Desk/);
    assert.deepEqual(realErrors(errors), []);
    await context.close();
  });
});
