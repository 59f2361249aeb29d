// The till, the kitchen's board and its pass on one primary, as a cook and a cashier work them:
// a cash-on-delivery order sent from the till, started and made ready on the board, then paid in
// full at the till leaves the pass within a second, and the till's pickup count and its refund search show
// it within a second; a pass that has not heard yet (its link slow) hands the order over with its
// Picked Up, telling the platform once; and two displays of one station pressing each step at
// the same instant both show the ticket where it stands, with no failure on either, the till
// counting the paid order as waiting once it is ready.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { addPlain, invokeAs, querySql, runSql, signIn } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, fromMoreMenu, lanPrimaryForFile, seenToast, settled, signOut } from './harness.mjs';
import { kitchenScreen } from './kitchen-lan-fixture.mjs';

const hostBuilt = browserHostAvailable();
// What a screen shows of a change made elsewhere, by itself.
const WITHIN_MS = 1_000;

const lan = lanPrimaryForFile(hostBuilt);

const rows = (sql) => JSON.parse(querySql(lan.primary.dataDir, sql) || '[]');
const newestOrder = () => rows('SELECT id, order_number, grand_total FROM orders ORDER BY created_at DESC, rowid DESC LIMIT 1')[0];
const kotOf = (orderId) => rows(`SELECT id, kot_number FROM kots WHERE order_id = '${orderId}'`)[0];

/** How long `locator` took to reach `state` from `since`, failing past `limit`. */
async function tookFrom(since, locator, state, limit = WITHIN_MS) {
  await locator.waitFor({ state, timeout: Math.max(1, limit - (Date.now() - since)) });
  return Date.now() - since;
}

/** The till's window signed out and closed, whatever the test met: the host keeps a session not ended. */
async function leave(till, context) {
  // A test that stopped halfway may have left a dialog open over the user's menu.
  for (let open = 0; open < 3 && (await till.getByRole('dialog').count()) > 0; open += 1) await till.keyboard.press('Escape');
  const ended = signOut(till);
  ended.catch(() => undefined);
  await ended.catch(() => undefined);
  await context.close();
}

/**
 * The till's pickup button counting n orders waiting, as its corner shows it: read by what is seen,
 * since a dialog open over the till (the payment's) leaves the bar out of the accessibility tree.
 */
const pickupButton = (bar, n) => {
  const button = bar.locator('button').filter({ hasText: /^Pickup/ });
  return n > 0 ? button.locator('[data-count-bubble]', { hasText: new RegExp(`^${n}$`) }) : button.filter({ hasNot: bar.page().locator('[data-count-bubble]') });
};
/** How many orders the till's pickup button counts now. */
async function pickupCount(bar) {
  const bubble = bar.locator('button').filter({ hasText: /^Pickup/ }).locator('[data-count-bubble]');
  return (await bubble.count()) === 0 ? 0 : Number(await bubble.innerText());
}

/** Texts of failures the screen showed (toasts that say something failed). */
const failures = (page) =>
  page.evaluate(() => (window.__tavolynToasts ?? []).map((t) => t.text).filter((t) => /fail|cannot|error/i.test(t)));

describe('the pass, the kitchen display and the till together', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('an order paid after ready leaves the pass within a second, and the till counts and finds it', async (t) => {
    const { page: till, context: tillContext, errors } = await signIn(lan.primary);
    t.after(() => leave(till, tillContext));
    const board = await kitchenScreen(lan.webBase);
    const pass = await kitchenScreen(lan.webBase, { path: '/kds?mode=expo', size: [1024, 768] });
    const bar = till.getByTestId('pos-top-bar');

    // The refund search read once before the payment, as a cashier who looked a minute ago left it.
    await fromMoreMenu(till, 'Refunds');
    const refunds = till.getByRole('dialog', { name: 'Refunds & Voids' });
    await refunds.getByRole('tab', { name: 'New Refund' }).click();
    await refunds.getByLabel('Search paid orders').waitFor();
    await settled(till);
    await till.keyboard.press('Escape');
    await refunds.waitFor({ state: 'detached' });

    // The till sends a cash-on-delivery order to the kitchen; the board starts it and makes it ready.
    await till.getByRole('tab', { name: 'Delivery' }).click();
    await till.getByLabel('Delivery payment').getByRole('button', { name: 'COD' }).click();
    await addPlain(till, 'Dal Makhani');
    await till.getByRole('button', { name: 'KOT [F5]' }).click();
    const preview = till.getByRole('dialog', { name: /^KOT Preview - / });
    await preview.waitFor();
    await preview.getByRole('button', { name: 'Close', exact: true }).last().click();
    await preview.waitFor({ state: 'detached' });
    await till.getByTestId('cart-panel').getByText(/KOT Sent/).waitFor();
    await till.keyboard.press('Control+Backspace');
    await till.getByText('No items in cart').waitFor();
    const order = newestOrder();
    const kot = kotOf(order.id);
    const card = board.page.getByRole('article', { name: `KOT ${kot.kot_number}` });
    for (const step of ['Start', 'Preparing', 'Ready']) {
      await card.getByRole('button', { name: step, exact: true }).click();
      await card.getByRole('button', { name: step, exact: true }).waitFor({ state: 'detached' });
    }
    const atPass = pass.page.getByRole('article', { name: `KOT ${kot.kot_number} ready` });
    await atPass.waitFor();
    const waiting = await pickupCount(bar);

    // The rider pays in full at the till.
    await bar.getByRole('button', { name: /^COD \(1\)/ }).click();
    const cod = till.getByRole('dialog', { name: 'Pending COD Deliveries' });
    await cod.getByRole('button', { name: new RegExp(order.order_number) }).click();
    const payment = till.getByRole('dialog', { name: new RegExp(`^Payment - ${order.order_number}`) });
    await payment.getByTestId('payment-total').waitFor();
    await payment.getByRole('button', { name: /Add Payment/ }).click();
    const done = till.getByRole('dialog', { name: 'Payment Complete!' });
    await done.waitFor();
    const paidAt = Date.now();
    const leftPass = await tookFrom(paidAt, atPass, 'detached');
    const countedAt = await tookFrom(paidAt, pickupButton(bar, waiting + 1), 'visible');
    console.log(`paid after ready: off the pass in ${leftPass} ms, the till's pickup count in ${countedAt} ms`);
    await done.getByRole('button', { name: /Skip Print/ }).click();
    await cod.getByText('No pending COD deliveries').waitFor();
    await till.keyboard.press('Escape');
    await cod.waitFor({ state: 'detached' });
    assert.deepEqual(rows(`SELECT status FROM kots WHERE id = '${kot.id}'`), [{ status: 'completed' }]);

    // Refunds › New Refund finds the bill just paid, and the pickup list tells today's from another day's.
    await fromMoreMenu(till, 'Refunds');
    await refunds.getByRole('tab', { name: 'New Refund' }).click();
    await refunds.getByLabel('Search paid orders').fill(order.order_number);
    const searchedAt = Date.now();
    const found = refunds.getByTestId('refundable-order').filter({ hasText: order.order_number });
    const foundIn = await tookFrom(searchedAt, found.first(), 'visible');
    console.log(`the refund search showed ${order.order_number} ${foundIn} ms after it was typed`);
    assert.equal(await refunds.getByText('No orders match your search').count(), 0);
    await till.keyboard.press('Escape');
    await refunds.waitFor({ state: 'detached' });

    // An earlier day's order of the same number, waiting too: its row says its day.
    runSql(
      lan.primary.dataDir,
      `INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, terminal_id, created_at, updated_at)
         VALUES ('earlier', '${order.order_number}', 'delivery', 'completed', 50, date('now', '-3 days'), 'T1',
                 strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 days'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 days'));
       INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
         VALUES ('earlier-1', 'earlier', 'item-1', 'Dal Makhani', 1, 50, 5, 50, 'ready');
       INSERT INTO kots (id, order_id, kot_number, station, status, business_date, terminal_id, created_at)
         VALUES ('kot-earlier', 'earlier', 'K-EARLIER', 'kitchen', 'completed', date('now', '-3 days'), 'T1',
                 strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 days'));`,
    );
    await bar.getByRole('button', { name: /^Pickup/ }).click();
    const pickup = till.getByRole('dialog', { name: 'Ready for Pickup' });
    const listed = pickup.getByTestId('pickup-row').filter({ hasText: order.order_number });
    await listed.nth(1).waitFor();
    const taken = (row) => row.getByTestId('pickup-taken').innerText();
    const [older, today] = [await taken(listed.nth(0)), await taken(listed.nth(1))];
    assert.notEqual(older, today, 'two orders of one number read apart');
    assert.match(older, /\b20\d\d\b.*· 3d ago$/, 'the earlier day is named, and how long it has waited');
    assert.doesNotMatch(today, /\b20\d\d\b/, "today's order says its time");
    for (const [width, height] of [[1280, 800], [1024, 768]]) {
      await till.setViewportSize({ width, height });
      await settled(till);
      await till.screenshot({ path: join(artifactsDir, `pass-and-till-pickup-${width}x${height}.png`) });
    }
    await till.setViewportSize({ width: 1280, height: 800 });
    await till.keyboard.press('Escape');
    await pickup.waitFor({ state: 'detached' });
    for (const id of [order.id, 'earlier']) await invokeAs(till, 'mark_order_picked_up', { orderId: id });

    await pass.page.screenshot({ path: join(artifactsDir, 'pass-and-till-pass-1024x768.png') });
    assert.deepEqual(await failures(pass.page), []);
    assert.deepEqual(await failures(board.page), []);
    for (const screen of [board, pass]) {
      assert.deepEqual(screen.errors, []);
      await screen.context.close();
    }
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
  });

  it("a pass that has not heard of the payment hands the order over with its Picked Up, telling the platform once", async (t) => {
    const { page: till, context: tillContext } = await signIn(lan.primary, { width: 1024, height: 768 });
    t.after(() => leave(till, tillContext));
    // The pass's link is slow: once its card is shown, what its server says waits.
    let holding = false;
    const held = [];
    const pass = await kitchenScreen(lan.webBase, {
      path: '/kds?mode=expo',
      beforeOpen: (page) =>
        page.routeWebSocket(/\/api\/kds\/ws/, (ws) => {
          const server = ws.connectToServer();
          server.onMessage((message) => (holding ? held.push(message) : ws.send(message)));
        }),
    });

    // A platform's delivery taken at the till, sent, made ready.
    const bar = till.getByTestId('pos-top-bar');
    const waiting = await pickupCount(bar);
    const order = await invokeAs(till, 'create_order', { input: { orderType: 'delivery', customerName: 'Rider' } });
    const platformId = `ZO-${order.orderNumber}-${Date.now()}`;
    await invokeAs(till, 'add_order_item', { orderId: order.id, input: { itemId: 'item-3', quantity: 1, idempotencyKey: `${order.id}-1` } });
    runSql(
      lan.primary.dataDir,
      `UPDATE orders SET source = 'zomato' WHERE id = '${order.id}';
       INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) VALUES ('ag-${order.id}', '${order.id}', 'zomato', '${platformId}', 'accepted');`,
    );
    const [kot] = await invokeAs(till, 'create_kot', { input: { orderId: order.id } });
    for (const status of ['acknowledged', 'preparing', 'ready']) await invokeAs(till, 'update_kot_status', { id: kot.id, input: { status } });
    const card = pass.page.getByRole('article', { name: `KOT ${kot.kotNumber} ready` });
    await card.waitFor();
    holding = true;

    // Paid in full: the store completes the ticket, and the pass has not heard.
    const { grandTotal } = await invokeAs(till, 'get_order', { id: order.id });
    await invokeAs(till, 'create_payment', { input: { orderId: order.id, amount: grandTotal, paymentMethod: 'card', idempotencyKey: `${order.id}-pay` } });
    assert.deepEqual(rows(`SELECT status FROM kots WHERE id = '${kot.id}'`), [{ status: 'completed' }]);
    await pickupButton(bar, waiting + 1).waitFor({ timeout: WITHIN_MS });
    await card.waitFor();

    await card.getByRole('button', { name: 'Picked Up' }).click();
    await seenToast(pass.page, 'Pickup confirmed!');
    await card.waitFor({ state: 'detached' });
    assert.deepEqual(await failures(pass.page), []);
    assert.deepEqual(rows(`SELECT picked_up_at IS NOT NULL AS collected FROM orders WHERE id = '${order.id}'`), [{ collected: 1 }]);
    // The till's count follows the handover.
    await pickupButton(bar, waiting).waitFor({ timeout: WITHIN_MS });

    // The cashier marks it collected as well: the platform has been told once.
    await invokeAs(till, 'mark_order_picked_up', { orderId: order.id });
    assert.deepEqual(rows(`SELECT COUNT(*) AS told FROM aggregator_events WHERE event_type = 'order_picked' AND payload LIKE '%${platformId}%'`), [{ told: 1 }]);
    holding = false;
    assert.deepEqual(pass.errors, []);
    await pass.context.close();
  });

  it('two displays of one station pressing each step at the same instant both show where the ticket stands', async (t) => {
    const { page: till, context: tillContext } = await signIn(lan.primary);
    t.after(() => leave(till, tillContext));
    // Each step's two presses are let through together, once both displays have sent theirs: each
    // was pressed on a card that showed the step still to make, at the same instant.
    let together = null;
    const bothPressed = () => {
      let sent = 0;
      let open;
      const gate = new Promise((resolve) => (open = resolve));
      return () => {
        sent += 1;
        if (sent === 2) open();
        return gate;
      };
    };
    const heldUntilBoth = (page) =>
      page.route(/\/api\/kds\/kots\/[^/]+\/status$/, async (route) => {
        await together();
        await route.continue();
      });
    const first = await kitchenScreen(lan.webBase, { beforeOpen: heldUntilBoth });
    const second = await kitchenScreen(lan.webBase, { size: [1024, 768], beforeOpen: heldUntilBoth });

    const order = await invokeAs(till, 'create_order', { input: { orderType: 'takeaway', customerName: 'Both screens' } });
    await invokeAs(till, 'add_order_item', { orderId: order.id, input: { itemId: 'item-3', quantity: 1, idempotencyKey: `${order.id}-1` } });
    const [kot] = await invokeAs(till, 'create_kot', { input: { orderId: order.id } });
    // Paid at the counter first: made ready, it waits on the till's pickup list.
    const bar = till.getByTestId('pos-top-bar');
    const waiting = await pickupCount(bar);
    const { grandTotal } = await invokeAs(till, 'get_order', { id: order.id });
    await invokeAs(till, 'create_payment', { input: { orderId: order.id, amount: grandTotal, paymentMethod: 'upi', idempotencyKey: `${order.id}-pay` } });
    const cards = [first, second].map((d) => d.page.getByRole('article', { name: `KOT ${kot.kotNumber}` }));
    for (const c of cards) await c.waitFor();

    // Both press at once; the server takes one first, and the other finds the step made.
    for (const [step, shows] of [['Start', 'Acknowledged'], ['Preparing', 'Preparing'], ['Ready', null]]) {
      together = bothPressed();
      await Promise.all(cards.map((c) => c.getByRole('button', { name: step, exact: true }).click()));
      for (const c of cards) {
        if (!shows) {
          // Ready leaves the board's Active tab, and the till counts the order as waiting.
          await c.waitFor({ state: 'detached' });
          continue;
        }
        await c.getByRole('button', { name: step, exact: true }).waitFor({ state: 'detached' });
        await c.getByRole('button', { name: 'Updating...' }).waitFor({ state: 'detached' });
        await c.getByText(shows, { exact: true }).waitFor();
      }
    }
    await pickupButton(bar, waiting + 1).waitFor({ timeout: WITHIN_MS });
    for (const d of [first, second]) {
      await d.page.getByRole('tab', { name: /^Ready/ }).click();
      await d.page.getByRole('article', { name: `KOT ${kot.kotNumber}` }).getByText('Ready', { exact: true }).waitFor();
    }
    for (const d of [first, second]) {
      assert.deepEqual(await failures(d.page), [], 'no display says a step failed');
      assert.deepEqual(d.errors, []);
    }
    assert.deepEqual(
      rows(`SELECT new_status, COUNT(*) AS n FROM kot_status_changes WHERE kot_id = '${kot.id}' GROUP BY new_status ORDER BY MIN(rowid)`),
      [
        { new_status: 'acknowledged', n: 1 },
        { new_status: 'preparing', n: 1 },
        { new_status: 'ready', n: 1 },
      ],
    );
    await second.page.screenshot({ path: join(artifactsDir, 'pass-and-till-two-displays-1024x768.png') });
    for (const d of [first, second]) await d.context.close();
  });
});
