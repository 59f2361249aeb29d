// Paying and cancelling on the billing screen against the real program: a split payment to
// the end with the kitchen's ticket sent after it, a dine-in table taken and given back, and
// the cancel dialogs for a line and a whole order.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addOnTable, addPlain, chromium, collectCod, eventually, host, invokeAs, money, payTakeawayInCash, querySql, runSql, sendKot, settledWithin, shot, signIn } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

/** Requests the program refused, by command and answer; the browser logs each as a console error. */
function watchRefusals(page) {
  const refused = [];
  page.on('response', async (r) => r.status() >= 400 && r.url().includes('/__host/invoke/') && refused.push(`${r.url().split('/').pop()}: ${await r.text()}`));
  return refused;
}
const browserLines = (errors) => errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4'));

describe('billing payment and cancellation', () => {
  it('takes a takeaway bill with a new customer in two payments, sends its KOT once paid, and closes the cart', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const refused = watchRefusals(page);
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await addPlain(page, 'Veg Spring Roll');
    await addPlain(page, 'Dal Makhani');
    const preview = money(await page.getByTestId('cart-total').textContent());

    // The customer step finds no one, so the cashier adds the customer there.
    await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
    const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
    await step.getByLabel('Search customers').fill('Asha');
    await step.getByText('No customers found').waitFor();
    await step.getByRole('button', { name: 'New Customer' }).click();
    const create = page.getByRole('dialog', { name: 'New Customer' });
    assert.equal(await create.getByLabel('Name').inputValue(), 'Asha', 'the searched name starts the form');
    await create.getByLabel('Phone').fill('12345');
    await create.getByRole('button', { name: 'Save Customer' }).click();
    await create.getByText('Invalid phone number: must be 10 digits, got 5').waitFor();
    await create.getByLabel('Phone').fill('9876543210');
    await create.getByRole('button', { name: 'Save Customer' }).click();
    await create.waitFor({ state: 'detached' });
    await step.getByTestId('selected-customer').getByText('9876543210 • 0 orders').waitFor();
    await shot(page, 'billing-customer-chosen-1280x800');
    await step.getByRole('button', { name: /Continue/ }).click();

    // The dialog works from the back end's bill, which is the preview's.
    const pay = page.getByRole('dialog', { name: /^Payment - / });
    await pay.getByTestId('payment-total').waitFor();
    assert.equal(money(await pay.getByTestId('payment-total').textContent()), preview);
    assert.equal(Number(await pay.getByLabel('Amount', { exact: true }).inputValue()), preview, 'the whole bill is offered in cash');
    await pay.getByText('Asha').waitFor();
    await pay.getByText('(0 orders)').waitFor();
    await page.keyboard.press('d');
    assert.equal(await pay.getByRole('radio', { name: /Card/ }).getAttribute('aria-checked'), 'true', 'D chooses card');
    await pay.getByLabel(/Reference Number/).fill('TXN-1');
    await pay.getByLabel('Amount', { exact: true }).fill('100');
    await shot(page, 'billing-payment-card-1280x800');
    await pay.getByRole('button', { name: /Add Payment/ }).click();

    // Still open: the rest offered in cash, the card payment listed.
    await pay.getByText('Payments Made').waitFor();
    await eventually(() => assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM payments')[0].n, 1));
    await page.waitForFunction(() => document.querySelector('#payment-amount')?.value !== '100');
    const rest = Math.round((preview - 100) * 100) / 100;
    assert.equal(money(await pay.getByTestId('payment-due').textContent()), rest);
    assert.equal(Number(await pay.getByLabel('Amount', { exact: true }).inputValue()), rest);
    assert.equal(await pay.getByRole('radio', { name: /Cash/ }).getAttribute('aria-checked'), 'true');
    await pay.getByLabel('Received Amount').fill('500');
    assert.equal(money(await pay.getByTestId('payment-change').textContent()), Math.round((500 - rest) * 100) / 100);
    await pay.getByLabel('Received Amount').fill('1');
    assert.equal(await pay.getByRole('button', { name: /Add Payment/ }).isDisabled(), true, 'cash received below the amount holds the payment back');
    await pay.getByLabel('Received Amount').fill('500');
    await shot(page, 'billing-payment-split-1280x800');
    await pay.getByRole('button', { name: /Add Payment/ }).click();

    // Paid: the completion view, and the takeaway's KOT made after the payment.
    const done = page.getByRole('dialog', { name: 'Payment Complete!' });
    await done.waitFor();
    await shot(page, 'billing-payment-complete-1280x800');
    await eventually(() => assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM kots')[0].n, 1));
    const [order] = rows(h, 'SELECT o.status, o.customer_id IS NOT NULL AS has_customer, o.grand_total FROM orders o');
    assert.equal(order.has_customer, 1);
    assert.ok(['paid', 'completed'].includes(order.status), order.status);
    assert.deepEqual(
      rows(h, 'SELECT payment_method, amount, received_amount, reference_number FROM payments ORDER BY created_at'),
      [
        { payment_method: 'card', amount: 100, received_amount: null, reference_number: 'TXN-1' },
        { payment_method: 'cash', amount: rest, received_amount: 500, reference_number: null },
      ],
    );
    await page.keyboard.press('Escape');
    await done.waitFor({ state: 'detached' });
    await page.getByText('No items in cart').waitFor();
    await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).waitFor();
    assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM kots')[0].n, 1, 'one KOT only');
    // The short phone was refused; no printer here, so the KOT print after payment is refused too (and told, with a retry).
    assert.deepEqual(refused, ['create_customer: "Invalid phone number: must be 10 digits, got 5"', 'print_kot: "Printer not configured: KOT printer not configured"']);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('seats a dine-in order at a table, pays it past the kitchen check and gives the table back', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET warn_kot_not_ready = 1 WHERE id = 1');
    const { page, errors, context } = await signIn(h);
    const refused = watchRefusals(page);
    await page.getByRole('button', { name: 'Select Table' }).click();
    await page.getByRole('dialog', { name: 'Select Table' }).getByRole('heading', { name: 'outdoor' }).waitFor();
    await shot(page, 'billing-table-picker-1280x800');
    // Leaving the sheet without a table makes the order a takeaway; Dine In asks again.
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('tab', { name: 'Takeaway' }).getAttribute('aria-selected'), 'true');
    await page.getByRole('tab', { name: 'Dine In' }).click();
    await page.getByRole('dialog', { name: 'Select Table' }).getByRole('button', { name: /^T2\b/ }).click();
    // A tap while the sheet is still going is its outside tap, which the menu never hears.
    await page.getByRole('dialog', { name: 'Select Table' }).waitFor({ state: 'detached' });
    await addPlain(page, 'Veg Spring Roll');
    await page.getByRole('button', { name: 'Table T2' }).waitFor();
    await sendKot(page);
    await eventually(() => assert.deepEqual(rows(h, "SELECT status FROM tables WHERE table_number = 'T2'"), [{ status: 'occupied' }]));

    await page.getByRole('button', { name: /Pay \(Complete Order\)/ }).click();
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const pay = page.getByRole('dialog', { name: /^Payment - / });
    await pay.getByTestId('payment-total').waitFor();
    await page.keyboard.press('u');
    await pay.getByRole('button', { name: /Add Payment/ }).click();
    // The kitchen has not finished: the cashier may wait or pay anyway.
    await pay.getByText('1 KOT(s) still being prepared. Proceed with payment?').waitFor();
    await shot(page, 'billing-payment-kot-not-ready-1280x800');
    await pay.getByRole('button', { name: 'Pay Anyway' }).click();
    const done = page.getByRole('dialog', { name: 'Payment Complete!' });
    await done.waitFor();
    // The bill's preview shows the paid bill; closing it and skipping the print still closes
    // the paid order.
    await done.getByRole('button', { name: /Preview & Print/ }).click();
    const preview = page.getByRole('dialog', { name: 'Print Preview' });
    await preview.getByText(/\*\*\* TOTAL \*\*\*/).waitFor();
    await preview.getByText(/UPI: Rs\./).waitFor();
    await settledWithin(preview);
    await shot(page, 'billing-payment-bill-preview-1280x800');
    await preview.getByRole('button', { name: 'Close', exact: true }).last().click();
    await preview.waitFor({ state: 'detached' });
    await done.getByRole('button', { name: /Skip Print/ }).click();
    await done.waitFor({ state: 'detached' });
    await page.getByText('No items in cart').waitFor();
    await eventually(() => assert.deepEqual(rows(h, "SELECT status, current_order_id FROM tables WHERE table_number = 'T2'"), [{ status: 'available', current_order_id: null }]));
    assert.deepEqual(rows(h, 'SELECT payment_method FROM payments'), [{ payment_method: 'upi' }]);
    assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM kots')[0].n, 1, 'no second KOT after a dine-in KOT');
    assert.deepEqual(refused.map((r) => r.split(':')[0]), ['print_kot', 'create_payment']);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('cancels part of a line and the last line of an order, and an order in the kitchen only with the manager PIN', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await invokeAs(page, 'update_manager_pin', { newPin: '2468' });
    await addOnTable(page, 'T1', 'Veg Spring Roll');
    await page.getByRole('button', { name: 'Increase Veg Spring Roll' }).click();
    await sendKot(page);

    // The occupied table brings its order back; the line is on the order now.
    await page.getByRole('button', { name: 'Table T1' }).click();
    await page.getByRole('dialog', { name: 'Select Table' }).getByRole('button', { name: /^T1\b/ }).click();
    const line = page.getByTestId('cart-line').filter({ hasText: 'Veg Spring Roll' });
    await line.waitFor();
    assert.equal(await line.getByRole('button', { name: 'Increase Veg Spring Roll' }).isDisabled(), true, 'a billed line is not raised in the cart alone');
    await line.getByRole('button', { name: 'Item options' }).click();
    await page.getByRole('menuitem', { name: 'Cancel Item' }).click();
    const cancel = page.getByRole('dialog', { name: 'Cancel Item' });
    await cancel.getByText('Current qty: 2').waitFor();
    await cancel.getByText('Cancel this item?').waitFor();
    await cancel.getByRole('button', { name: 'Fewer to cancel' }).click();
    await cancel.getByText('Cancel 1 of 2?').waitFor();
    await cancel.getByText('Quantity will be reduced and totals recalculated.').waitFor();
    await shot(page, 'billing-cancel-item-1280x800');
    await cancel.getByRole('button', { name: 'Cancel 1', exact: true }).click();
    await seenToast(page, 'Qty reduced to 1');
    assert.equal(await line.getByTestId('cart-line-quantity').textContent(), '1');
    assert.deepEqual(rows(h, 'SELECT quantity FROM order_items'), [{ quantity: 1 }]);

    // "Remove Item" on a billed line cancels it on the order; the last line takes the order with it.
    await line.getByRole('button', { name: 'Item options' }).click();
    await page.getByRole('menuitem', { name: 'Remove Item' }).click();
    await cancel.getByText('Item will be removed from the order.').waitFor();
    await cancel.getByRole('button', { name: 'Cancel Item', exact: true }).click();
    await seenToast(page, 'Order cancelled (last item removed)');
    await page.getByText('No items in cart').waitFor();
    assert.deepEqual(rows(h, 'SELECT status FROM orders'), [{ status: 'cancelled' }]);

    // An order whose KOT the kitchen is preparing needs the manager; a wrong PIN is retyped.
    await addOnTable(page, 'T3', 'Dal Makhani');
    await sendKot(page);
    runSql(h.dataDir, "UPDATE kots SET status = 'preparing' WHERE status = 'pending'");
    await page.getByRole('button', { name: 'Order options' }).click();
    await page.getByRole('menuitem', { name: 'Cancel Order' }).click();
    const whole = page.getByRole('dialog', { name: 'Cancel Order' });
    await whole.getByText('This order has items in the kitchen. Cancelling will record wastage. Manager approval required.').waitFor();
    const confirm = whole.getByRole('button', { name: 'Cancel Order', exact: true });
    assert.equal(await confirm.isDisabled(), true, 'no PIN, no cancel');
    await whole.getByLabel('Manager PIN').fill('1111');
    await whole.getByLabel('Cancel Reason').selectOption('Other');
    await confirm.click();
    await whole.getByText('Please provide a reason').waitFor();
    await whole.getByLabel('Specify Reason').fill('Guest left');
    await confirm.click();
    await whole.getByText('Invalid manager PIN').waitFor();
    assert.equal(await whole.getByLabel('Manager PIN').inputValue(), '', 'a refused PIN is cleared');
    await whole.getByLabel('Manager PIN').fill('2468');
    await shot(page, 'billing-cancel-order-1280x800');
    await confirm.click();
    await seenToast(page, 'Order cancelled successfully');
    await page.getByText('No items in cart').waitFor();
    assert.deepEqual(rows(h, "SELECT status, cancel_reason FROM orders WHERE table_number = 'T3'"), [{ status: 'cancelled', cancel_reason: 'Guest left' }]);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('finds the paid order in the history with its lines and payment, and refunds it with the manager PIN', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const refused = watchRefusals(page);
    await invokeAs(page, 'update_manager_pin', { newPin: '2468' });
    const { number, total } = await payTakeawayInCash(page, h);

    await page.keyboard.press('F8');
    const panel = page.getByRole('dialog', { name: 'Order History' });
    const row = panel.getByTestId('history-row').filter({ hasText: number });
    await row.waitFor();
    assert.equal(money(await row.getByRole('button', { name: new RegExp(number) }).locator('span.shrink-0').textContent()), total);
    // The row names its bill by its serial, which finds it as the day's order number does.
    const serial = /Bill (T\d+-\d{6}-\d{3})/.exec(await row.textContent())?.[1] ?? '';
    assert.match(serial, /^T1-\d{6}-\d{3}$/);
    const search = panel.getByPlaceholder('Search by order number or bill...');
    await search.fill('nothing-like-it');
    await panel.getByText('No orders match your search').waitFor();
    await search.fill(serial);
    await row.waitFor();
    await search.fill(serial.slice(3));
    await row.waitFor();
    await search.fill('');
    await row.getByRole('button', { name: new RegExp(number) }).click();
    await row.getByText('Dal Makhani').waitFor();
    await row.getByText('Cash', { exact: true }).waitFor();
    await shot(page, 'billing-history-1280x800');
    // Money goes back: a refund, on the order's own day too.
    await row.getByRole('button', { name: 'Refund', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Refund Order' });
    await dialog.getByText('This will cancel all payments and refund the full amount. Manager approval is required.').waitFor();
    await dialog.getByLabel('Manager PIN').fill('2468');
    await dialog.getByLabel('Refund Method').selectOption('Cash');
    await dialog.getByRole('button', { name: 'Full Refund' }).click();
    await seenToast(page, 'Order refunded successfully');
    await row.getByText('FULL REFUND', { exact: true }).waitFor();
    await shot(page, 'billing-history-refunded-1280x800');
    assert.deepEqual(rows(h, 'SELECT status FROM orders'), [{ status: 'cancelled' }]);
    assert.equal(rows(h, "SELECT COUNT(*) AS n FROM credit_notes WHERE status = 'issued'")[0].n, 1);
    // The business date's own command is not in this build: the history falls back to today's date.
    assert.ok(refused.every((r) => /^(print_kot|get_current_business_date|check_z_report_closed):/.test(r)), refused.join('\n'));
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('collects a COD delivery from its list, and marks a ready order collected', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await page.getByRole('tab', { name: 'Delivery' }).click();
    await page.getByLabel('Delivery payment').getByRole('button', { name: 'COD' }).click();
    await addPlain(page, 'Veg Spring Roll');
    await sendKot(page);
    await page.keyboard.press('Control+Backspace');
    const [{ order_number: number }] = rows(h, 'SELECT order_number FROM orders');

    await collectCod(page, number, {
      listed: async (cod) => {
        await cod.getByText('COD - Awaiting Payment').waitFor();
        await shot(page, 'billing-pending-cod-1280x800');
      },
    });

    // The kitchen is done with it: the order waits for its rider in the pickup list.
    runSql(h.dataDir, "UPDATE kots SET status = 'ready'");
    await page.getByRole('button', { name: /^Pickup/ }).click();
    const pickup = page.getByRole('dialog', { name: 'Ready for Pickup' });
    const row = pickup.getByTestId('pickup-row').filter({ hasText: number });
    await row.getByText('Delivery', { exact: true }).waitFor();
    await row.getByRole('button', { name: 'Mark Collected' }).click();
    await seenToast(page, `${number} marked as picked up`);
    await pickup.getByText('No orders awaiting pickup').waitFor();
    assert.deepEqual(rows(h, 'SELECT picked_up_at IS NOT NULL AS picked FROM orders'), [{ picked: 1 }]);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });
});
