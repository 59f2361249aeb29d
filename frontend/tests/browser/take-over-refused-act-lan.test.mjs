// A take-over whose act the store then refuses, as a cashier meets it, against a primary with its
// LAN web server and a waiter's handheld on the captain routes: the till's cart for T2 holds Jeera
// Rice while a waiter holds T2; Jeera Rice is switched off; the cashier presses KOT, gives the
// manager PIN and presses "Take Over and Send KOT". The kitchen gets nothing, T2 goes back to the
// waiter, and the screen says just that: the refusal by name, what was not sent, and whose the
// table is, with no word anywhere that the table is the till's or that anything was sent.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { describe, it } from 'node:test';
import { PINS, addOnTable, invokeAs, querySql, shot, signIn } from './billing-fixture.mjs';
import { browserHostAvailable, captainRoutes, captainSignIn, lanPrimaryForFile, seenToast } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '8642';
const lan = lanPrimaryForFile(hostBuilt);

describe('a take-over for a KOT the store refuses', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('says the KOT was refused and the table went back, never that it was sent', async () => {
    const { primary } = lan;
    const captain = (...call) => captainRoutes(primary.webBase)(...call);
    const { page, context, errors } = await signIn(primary);
    await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });

    // The cashier's cart for T2: Jeera Rice, typed while no one held the table.
    await addOnTable(page, 'T2', 'Jeera Rice');
    // A waiter opens T2 on the handheld and puts Dal Makhani on it, keeping the table.
    const waiter = await captainSignIn(primary.webBase, 'waiter1', PINS.waiter1, 'hh-kot');
    const order = await captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T2', idempotencyKey: randomUUID() });
    assert.equal(order.status, 200, order.text);
    const line = await captain('POST', `/orders/${order.json.id}/items`, waiter, { itemId: 'item-4', quantity: 1, idempotencyKey: randomUUID() });
    assert.equal(line.status, 200, line.text);
    // Jeera Rice is switched off elsewhere, before this till reads the menu again.
    const off = await invokeAs(page, 'toggle_item_availability', { id: 'item-29' });
    assert.equal(off?.error, undefined, JSON.stringify(off));

    await page.getByRole('button', { name: 'KOT [F5]' }).click();
    const held = page.getByTestId('held-table-dialog');
    await held.getByText("T2 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN", { exact: true }).waitFor();
    await held.getByLabel('Manager PIN *').fill(MANAGER_PIN);
    await held.getByRole('button', { name: 'Take Over and Send KOT' }).click();
    await held.waitFor({ state: 'detached' });

    await seenToast(page, 'Failed to create KOT', 'Cannot add "Jeera Rice": it is marked unavailable in the menu', 'Not sent to the kitchen: Dal Makhani ×1, Jeera Rice ×1', "T2 is its holder's again");
    const toast = page.getByTestId('taken-over-note');
    await toast.getByText('Not sent to the kitchen: Dal Makhani ×1, Jeera Rice ×1', { exact: true }).waitFor();
    for (const [width, height] of [[1280, 800], [1024, 768]]) {
      await page.setViewportSize({ width, height });
      assert.ok(await toast.getByText("The take-over went back with it: T2 is its holder's again.", { exact: true }).isVisible(), `the toast can be read at ${width}x${height}`);
      await shot(page, `take-over-refused-kot-${width}x${height}`);
    }
    const toasts = await page.evaluate(() => (window.__tavolynToasts ?? []).map((entry) => entry.text));
    assert.deepEqual(
      toasts.filter((text) => /this till's now|Sent to the kitchen with the take-over|sent to printer/i.test(text)),
      [],
      `no toast says the table is the till's or that anything was sent: ${JSON.stringify(toasts)}`,
    );

    // What the store holds is what the screen said: no ticket, and T2 the waiter's again.
    assert.deepEqual(JSON.parse(querySql(primary.dataDir, 'SELECT COUNT(*) AS n FROM kots')), [{ n: 0 }]);
    const next = await captain('POST', `/orders/${order.json.id}/items`, waiter, { itemId: 'item-4', quantity: 1, idempotencyKey: randomUUID() });
    assert.equal(next.status, 200, next.text);
    const expected = (e) => /status of 4\d\d|KOT failed: Cannot add "Jeera Rice"/.test(String(e));
    assert.deepEqual(errors.filter((e) => !expected(e)), []);
    await context.close();
  });
});
