// The till and the waiters' handhelds on one primary, the handhelds driven through the captain
// routes of its web server: what a handheld does to a table shows on the till's floor within a
// second, open or opened afterwards; a ticket the store refuses says the store's reason; and a
// cart sent to the kitchen with the page reloaded at once ends stored whole with its ticket (or
// still in the cart, to be sent), never cut in half.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { PINS, addOnTable, addPlain, eventually, money, querySql, runSql, signIn as signInOnce } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, captainRoutes, captainSignIn, invokeInPage, lanPrimaryForFile, seenToast, sessionToken, settled, signInWithPinUnlessSignedIn } from './harness.mjs';
import { SIZES } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();
const lan = lanPrimaryForFile(hostBuilt);
const captain = (...call) => captainRoutes(lan.webBase)(...call);
// The tests of the file share the program, which keeps the owner's session from one to the next.
const signIn = (h, options = {}) => signInOnce(h, { ...options, keptSession: true });

// A table each for what a test does there, beside the demo's four.
function moreTables() {
  runSql(
    lan.primary.dataDir,
    "INSERT OR IGNORE INTO tables (id, table_number, section, capacity, status) VALUES ('tbl-5', 'T5', 'main', 4, 'available'), " +
      "('tbl-6', 'T6', 'main', 4, 'available'), ('tbl-7', 'T7', 'main', 4, 'available'), ('tbl-8', 'T8', 'main', 4, 'available')",
  );
}

/** How long after `since` (ms) `locator` showed, waiting up to 15 s for it. */
async function shownAfter(since, locator) {
  await locator.waitFor({ timeout: 15_000 });
  return Date.now() - since;
}

async function answered(call) {
  const r = await call;
  assert.equal(r.status, 200, r.text);
  return r.json;
}

/** A handheld's guests at `table`: order, one line, the ticket, the table let go; each act's moment. */
async function handheldServes(waiter, table, tableId) {
  const acts = {};
  const order = await answered(captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: table, idempotencyKey: randomUUID() }));
  acts.opened = Date.now();
  await answered(captain('POST', `/orders/${order.id}/items`, waiter, { itemId: 'item-4', quantity: 2, idempotencyKey: randomUUID() }));
  acts.added = Date.now();
  await answered(captain('POST', '/kots', waiter, { orderId: order.id }));
  acts.sent = Date.now();
  const released = await captain('DELETE', `/tables/${tableId}/lock`, waiter);
  assert.equal(released.json?.success, true, released.text);
  acts.released = Date.now();
  return { order, acts };
}

const billOf = (dataDir, orderId) => JSON.parse(querySql(dataDir, `SELECT grand_total FROM orders WHERE id = '${orderId}'`))[0].grand_total;

describe("the till's floor follows the handhelds", { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('shows each act of a handheld within a second, on a floor open meanwhile and on one opened afterwards', async () => {
    const { primary } = lan;
    moreTables();
    const { page, context, errors } = await signIn(primary, { width: 1024, height: 768 });
    const waiter = await captainSignIn(lan.webBase, 'waiter1', PINS.waiter1, 'hh-follow');
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    const card = (n) => picker.getByTestId('table-card').filter({ has: page.getByText(n, { exact: true }) });
    const lags = [];

    // The floor open on the till while the waiter serves T3.
    await page.getByRole('button', { name: 'Select Table' }).click();
    await card('T3').getByText('Available', { exact: true }).waitFor();
    const order = await answered(captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T3', idempotencyKey: randomUUID() }));
    lags.push(['T3 opened', await shownAfter(Date.now(), card('T3').getByText(`#${order.orderNumber}`))]);
    lags.push(['T3 held', await shownAfter(Date.now(), card('T3').getByTestId('table-lock-badge').filter({ hasText: 'Waiter 1' }))]);
    await answered(captain('POST', `/orders/${order.id}/items`, waiter, { itemId: 'item-4', quantity: 2, idempotencyKey: randomUUID() }));
    const bill = money(String(billOf(primary.dataDir, order.id)));
    lags.push(['T3 line added', await shownAfter(Date.now(), card('T3').getByText(new RegExp(`${bill.toFixed(2)} #${order.orderNumber}$`)))]);
    let at;
    await answered(captain('POST', '/kots', waiter, { orderId: order.id }));
    const released = await captain('DELETE', '/tables/tbl-3/lock', waiter);
    assert.equal(released.json?.success, true, released.text);
    at = Date.now();
    await card('T3').getByTestId('table-lock-badge').waitFor({ state: 'detached', timeout: 15_000 });
    lags.push(['T3 let go', Date.now() - at]);
    assert.equal(await card('T3').getByText('Available', { exact: true }).count(), 0);

    // A waiter who takes T2 without an order yet, and lets it go.
    assert.equal((await captain('POST', '/tables/tbl-2/lock', waiter)).json?.success, true);
    lags.push(['T2 taken', await shownAfter(Date.now(), card('T2').getByText('Locked by Waiter 1', { exact: true }))]);
    assert.equal((await captain('DELETE', '/tables/tbl-2/lock', waiter)).json?.success, true);
    lags.push(['T2 let go', await shownAfter(Date.now(), card('T2').getByText('Available', { exact: true }))]);

    // The floor closed while the waiter serves T4, opened afterwards: it reads the store as it opens.
    await picker.getByRole('button', { name: 'Close' }).first().click();
    await picker.waitFor({ state: 'detached' });
    const t4 = await handheldServes(waiter, 'T4', 'tbl-4');
    await page.getByRole('tab', { name: 'Dine In' }).click();
    at = Date.now();
    await picker.waitFor();
    lags.push(['T4 on opening', await shownAfter(at, card('T4').getByText(`#${t4.order.orderNumber}`))]);
    assert.equal(await card('T4').getByText('Available', { exact: true }).count(), 0);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await card('T4').getByText(`#${t4.order.orderNumber}`).waitFor();
      await page.screenshot({ path: join(artifactsDir, `floor-follows-handheld-${width}x${height}.png`) });
    }

    console.log(`floor after each handheld act (ms): ${lags.map(([what, ms]) => `${what} ${ms}`).join(', ')}`);
    for (const [what, ms] of lags) assert.ok(ms <= 1000, `${what}: the floor showed it after ${ms} ms`);

    // The waiter let T3 go: its card opens the waiter's order on the till, sent as the kitchen has it.
    await card('T3').getByRole('button', { name: /^T3\b/ }).click();
    await picker.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Table T3' }).waitFor();
    const cart = page.getByTestId('cart-panel');
    await cart.getByText(/KOT Sent/).waitFor();
    assert.equal(await cart.getByTestId('cart-line').count(), 1);
    assert.equal(money(await cart.getByTestId('cart-total').innerText()), bill);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("says the store's reason when a ticket is refused, and keeps the cart to send", async () => {
    const { primary } = lan;
    moreTables();
    const { page, context, errors } = await signIn(primary);
    const waiter = await captainSignIn(lan.webBase, 'waiter1', PINS.waiter1, 'hh-refused');
    // The till takes T5 for its guests; before its ticket goes, a waiter opens an order there and lets the table go.
    await addOnTable(page, 'T5', 'Dal Makhani');
    await answered(captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T5', idempotencyKey: randomUUID() }));
    assert.equal((await captain('DELETE', '/tables/tbl-5/lock', waiter)).json?.success, true);
    // What the store says of a second order there.
    const refused = await invokeInPage(page, 'create_order', { token: await sessionToken(page), input: { orderType: 'dine_in', tableNumber: 'T5' } });
    assert.ok('error' in refused, JSON.stringify(refused));
    const reason = String(refused.error);
    assert.match(reason, /T5/);

    await page.keyboard.press('F5');
    const toast = await seenToast(page, 'Failed to create KOT', reason);
    assert.doesNotMatch(toast, /try again/i);
    const cart = page.getByTestId('cart-panel');
    assert.equal(await cart.getByTestId('cart-line').count(), 1);
    assert.equal(await cart.getByRole('button', { name: /^KOT/ }).isEnabled(), true);
    assert.equal(JSON.parse(querySql(primary.dataDir, "SELECT COUNT(*) AS n FROM orders WHERE table_number = 'T5'"))[0].n, 1);
    // The refusals themselves, as the page's console notes them.
    assert.deepEqual(errors.filter((e) => !/KOT failed|status of 400 .*\/(create_order|send_to_kitchen)\)$/.test(String(e))), []);
    await context.close();
  });
});

// The commands a send to the kitchen makes, whichever form it takes.
const SEND_COMMANDS = /\/__host\/invoke\/(create_order|add_order_item|create_kot|send_to_kitchen)$/;
const FIVE = ['Dal Makhani', 'Veg Spring Roll', 'Masala Chai', 'Butter Naan', 'Paneer Tikka'];

// Where the page is when it reloads, the send's `at`-th command meeting `fate` on its way:
// held before it reaches the program, or taken by the program with its answer lost to the page.
// Without a fate, the page reloads once the cart says the lines went.
const RELOADS = [
  { table: 'T8', at: 1, fate: 'held', what: 'its first call held before the program' },
  { table: 'T6', at: 1, fate: 'lost', what: "its first call's answer lost" },
  { table: 'T7', at: 3, fate: 'lost', what: "its third call's answer lost" },
  { table: 'T1', at: 0, fate: null, what: 'the cart saying the lines went' },
];

describe('a KOT survives a reload', { skip: !hostBuilt && 'the program is not built here' }, () => {
  for (const { table, at, fate, what } of RELOADS) {
    it(`stores every line of a five-line cart on ${table} once, with its ticket, through a reload at ${what}`, async () => {
      const { primary } = lan;
      moreTables();
      const { page, context, errors } = await signIn(primary, { width: 1024, height: 768 });
      await addOnTable(page, table, FIVE[0]);
      for (const name of FIVE.slice(1)) await addPlain(page, name);
      const cart = page.getByTestId('cart-panel');
      assert.equal(await cart.getByTestId('cart-line').count(), 5);
      const total = money(await cart.getByTestId('cart-total').innerText());

      let calls = 0;
      let held = null;
      let met;
      const reached = new Promise((resolve) => (met = resolve));
      await page.route(SEND_COMMANDS, async (route) => {
        calls += 1;
        if (!fate || calls !== at) return route.continue();
        if (fate === 'held') {
          held = route;
        } else {
          await route.fetch();
          await route.abort('connectionreset');
        }
        met(fate);
      });
      await page.keyboard.press('F5');
      // A send of fewer calls than `at` has gone whole by then: the page reloads once the cart says so.
      const sent = cart.getByText(/KOT Sent/).waitFor().then(() => 'sent', () => 'not sent');
      const why = fate ? await Promise.race([reached, sent]) : await sent;
      await page.reload();
      await held?.abort().catch(() => undefined);
      await page.unroute(SEND_COMMANDS);
      await signInWithPinUnlessSignedIn(page, 'Owner', PINS.owner);
      await page.getByTestId('billing-screen').waitFor();

      // A send left unanswered goes on by itself (its tickets then shown to print); whatever the store
      // did not take would still be in the cart, for the cashier's KOT.
      const preview = page.getByRole('dialog', { name: /^KOT Preview - / });
      const kot = cart.getByRole('button', { name: /^(KOT|Sending)/ });
      let pressed = 0;
      await eventually(async () => {
        if (await preview.isVisible()) {
          await preview.getByRole('button', { name: 'Print' }).click();
          await preview.waitFor({ state: 'detached' });
        }
        assert.equal(await page.getByRole('dialog').count(), 0, 'a dialog is open');
        if ((await kot.innerText()).startsWith('KOT') && (await kot.isEnabled()) && pressed++ === 0) await page.keyboard.press('F5');
        assert.match(await kot.innerText(), /^KOT/, 'still sending');
        assert.equal(await kot.isDisabled(), true, 'lines left to send');
        await cart.getByText(/KOT Sent/).waitFor({ timeout: 1_000 });
      });
      console.log(`${table}: reloaded at ${what} (${why}); KOT pressed ${pressed > 0 ? 'once' : 'never'} after it`);

      const orders = JSON.parse(querySql(primary.dataDir, `SELECT id, grand_total FROM orders WHERE table_number = '${table}' AND status NOT IN ('cancelled', 'completed')`));
      assert.equal(orders.length, 1, JSON.stringify(orders));
      const lines = JSON.parse(
        querySql(
          primary.dataDir,
          `SELECT oi.item_name AS name, oi.status, (SELECT COUNT(*) FROM kot_items ki JOIN kots k ON k.id = ki.kot_id WHERE ki.order_item_id = oi.id AND k.status <> 'cancelled') AS tickets FROM order_items oi WHERE oi.order_id = '${orders[0].id}' ORDER BY oi.created_at`,
        ),
      );
      assert.deepEqual(lines.map((l) => l.name).sort(), [...FIVE].sort());
      assert.deepEqual(lines.map((l) => [l.status, l.tickets]), FIVE.map(() => ['sent_to_kitchen', 1]));
      assert.equal(orders[0].grand_total, total);
      assert.equal(await cart.getByTestId('cart-line').count(), 5);
      assert.equal(money(await cart.getByTestId('cart-total').innerText()), total);
      assert.equal(await cart.getByRole('button', { name: /^KOT/ }).isDisabled(), true);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        await settled(page);
        await page.screenshot({ path: join(artifactsDir, `kot-after-reload-${table}-${width}x${height}.png`) });
      }
      // The reload itself cuts what the page was asking for short; no printer is set up here.
      assert.deepEqual(errors.filter((e) => !/Failed to fetch|NetworkError|net::ERR_(ABORTED|CONNECTION_RESET)|status of 400 .*\/print_kot\)$/.test(String(e))), []);
      await context.close();
    });
  }
});
