// The day of four sales an owner checks with a pen (tests/commands/day_end/hand_day.hpp rings up the same
// day), rung up through the program: what the Day End dialog, the sales report's payment methods and the
// tax report show of it, as a person reads them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, host, invokeAs, querySql, runSql, sectionLines, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';

const MENU =
  "INSERT INTO categories (id, name, display_order, is_active) VALUES ('cat-hand', 'Hand Day', 99, 1);" +
  'INSERT INTO menu_items (id, category_id, name, price, tax_rate, display_order) VALUES ' +
  "('h-dosa', 'cat-hand', 'Dosa', 180, 5, 1), ('h-thali', 'cat-hand', 'Thali', 200, 5, 2), ('h-roti', 'cat-hand', 'Roti', 40, 5, 3), " +
  "('h-paneer', 'cat-hand', 'Paneer Tikka', 300, 5, 4), ('h-naan', 'cat-hand', 'Naan', 70, 5, 5), ('h-cooler', 'cat-hand', 'Cooler', 190, 12, 6);";

async function ok(page, cmd, args) {
  const answer = await invokeAs(page, cmd, args);
  assert.ok(answer && !answer.error, `${cmd}: ${JSON.stringify(answer)}`);
  return answer;
}

/** Card 189 refunded whole; cash 252 with its 42 Roti refunded; cash 336 after 30 off a line and 20 off the bill;
 * 426 of 12 % drinks paid 200 in cash and 226 by UPI. */
async function ringUpTheDay(page, h) {
  let key = 0;
  const order = async () => (await ok(page, 'create_order', { input: { orderType: 'takeaway' } })).id;
  const line = async (orderId, itemId, quantity = 1) => {
    await ok(page, 'add_order_item', { orderId, input: { itemId, quantity, idempotencyKey: `hand-line-${++key}` } });
    return JSON.parse(querySql(h.dataDir, `SELECT id FROM order_items WHERE order_id = '${orderId}' AND item_id = '${itemId}'`))[0].id;
  };
  const pay = (orderId, amount, paymentMethod) => ok(page, 'create_payment', { input: { orderId, amount, paymentMethod, idempotencyKey: `hand-pay-${++key}` } });
  await ok(page, 'update_manager_pin', { newPin: '2468' });

  const a = await order();
  await line(a, 'h-dosa');
  await pay(a, 189, 'card');
  await ok(page, 'refund_order', { id: a, input: { reason: 'Cold', managerPin: '2468' } });

  const b = await order();
  await line(b, 'h-thali');
  const roti = await line(b, 'h-roti');
  await pay(b, 252, 'cash');
  await ok(page, 'partial_refund_order', { id: b, input: { reason: 'Burnt', managerPin: '2468', items: [{ orderItemId: roti, quantity: 1 }], refundMethod: 'cash' } });

  const c = await order();
  const paneer = await line(c, 'h-paneer');
  await line(c, 'h-naan');
  await ok(page, 'apply_item_discount', { orderItemId: paneer, input: { discountType: 'fixed', discountValue: 30, reasonId: 'dr_1' } });
  await ok(page, 'apply_bill_discount', { orderId: c, input: { discountType: 'fixed', discountValue: 20, reasonId: 'dr_3' } });
  await pay(c, 336, 'cash');

  const d = await order();
  await line(d, 'h-cooler', 2);
  await pay(d, 200, 'cash');
  await pay(d, 226, 'upi');
}

/** The day above, and then 10 % off a bill of 500 paid 473 by UPI, and two Naans paid 147 in cash of which one
 * is refunded in cash (a note of 73.50). */
async function ringUpTheLongerDay(page, h) {
  await ringUpTheDay(page, h);
  let key = 100;
  const order = async () => (await ok(page, 'create_order', { input: { orderType: 'takeaway' } })).id;
  const line = async (orderId, itemId, quantity = 1) => {
    await ok(page, 'add_order_item', { orderId, input: { itemId, quantity, idempotencyKey: `longer-line-${++key}` } });
    return JSON.parse(querySql(h.dataDir, `SELECT id FROM order_items WHERE order_id = '${orderId}' AND item_id = '${itemId}'`))[0].id;
  };
  const pay = (orderId, amount, paymentMethod) => ok(page, 'create_payment', { input: { orderId, amount, paymentMethod, idempotencyKey: `longer-pay-${++key}` } });
  const e = await order();
  await line(e, 'h-paneer');
  await line(e, 'h-thali');
  await ok(page, 'apply_bill_discount', { orderId: e, input: { discountType: 'percentage', discountValue: 10, reasonId: 'dr_3' } });
  await pay(e, 473, 'upi');
  const f = await order();
  const naan = await line(f, 'h-naan', 2);
  await pay(f, 147, 'cash');
  await ok(page, 'partial_refund_order', { id: f, input: { reason: 'Burnt', managerPin: '2468', items: [{ orderItemId: naan, quantity: 1 }], refundMethod: 'cash' } });
}

/** A panel's rows, each its label and its value apart by a tab. */
async function panelLines(panel) {
  return panel.evaluate((el) => [...el.querySelectorAll(':scope > div')].map((row) => [...row.querySelectorAll(':scope > span')].map((s) => s.innerText.trim()).join('\t')));
}

describe('the day end of a day checked by hand', () => {
  it('shows every section adding up, a refund once and each payment method as taken, refunded and net', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    await ringUpTheDay(page, h);

    await fromMoreMenu(page, 'Day End');
    const dialog = page.getByRole('dialog', { name: /^Day-End Settlement — / });
    await dialog.getByText('Net Received').waitFor();

    // 990 sold + 73.60 tax + 0.40 rounded = 1,064 gross; less 73.60 and the 50 of discounts, 940.40 net.
    const sales = await sectionLines(dialog, 'Sales Summary');
    assert.deepEqual(sales, [
      'Gross Sales\t₹1,064.00',
      'Subtotal\t₹990.00',
      'Tax (CGST + SGST)\t₹73.60',
      'Round Off\t₹0.40',
      'Less Tax\t-₹73.60',
      'Discounts\t-₹50.00',
      'Staff/Manual\t-₹50.00',
      'Net Sales\t₹940.40',
    ]);
    // Only the Roti's note comes off: its 40 before tax off the net, its 2 of tax off the tax. The whole
    // refund is the cancelled order.
    assert.deepEqual(await sectionLines(dialog, 'Credit Notes and Refunds'), [
      'Net Sales\t₹940.40',
      'Notes Before Tax (1)\t-₹40.00',
      'Net After Refunds\t₹900.40',
      'Tax\t₹73.60',
      'Tax Reversed\t-₹2.00',
      'Tax After Refunds\t₹71.60',
    ]);
    // A's whole refund is its cancelled order, B's note comes off the sales: the two parts make the refunds,
    // and neither is a cancelled item.
    assert.deepEqual(await sectionLines(dialog, 'Order Summary'), [
      'Total Orders\t4',
      'Completed\t3',
      'Cancelled/Full Refunds\t1',
      'Refunds\t2',
      'Refund Amount\t₹231.00',
      'In Full Refunds (1)\t₹189.00',
      'Off Sales (1)\t₹42.00',
    ]);
    // 1,203 taken, 231 given back: 972 kept, which is 900.40 + 71.60.
    assert.deepEqual(await sectionLines(dialog, 'Payment Breakdown'), [
      'Card\t₹189.00',
      'Refunded\t-₹189.00',
      'Net\t₹0.00',
      'Cash\t₹788.00',
      'Refunded\t-₹42.00',
      'Net\t₹746.00',
      'UPI\t₹226.00',
      'Total Taken\t₹1,203.00',
      'Total Refunded\t-₹231.00',
      'Net Received\t₹972.00',
    ]);
    await shot(page, 'day-end-hand-day-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await dialog.getByText('Net Received').scrollIntoViewIfNeeded();
    await shot(page, 'day-end-hand-day-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // The sales report counts the methods the same way and closes on what they kept.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tab', { name: 'Sales Summary', exact: true }).click();
    const methods = page.getByTestId('sales-summary-panel').locator('section').filter({ hasText: 'By Payment Method' });
    await methods.getByText('Total', { exact: true }).waitFor();
    const table = (await methods.innerText()).split('\n').map((l) => l.trim());
    for (const row of ['Cash\t3\t₹788.00\t₹42.00\t₹746.00', 'Card\t1\t₹189.00\t₹189.00\t₹0.00', 'UPI\t1\t₹226.00\t₹0.00\t₹226.00', 'Total\t5\t₹1,203.00\t₹231.00\t₹972.00']) {
      assert.ok(table.includes(row), `${row} in\n${table.join('\n')}`);
    }
    await shot(page, 'reports-sales-hand-day-1280x800');

    // The tax report: CGST and SGST at half of each rate, each on its own taxable value.
    await page.getByRole('tab', { name: 'More', exact: true }).click();
    await page.getByRole('tab', { name: 'Tax/GST', exact: true }).click();
    const tax = page.getByTestId('tax-figures-panel');
    await tax.getByText('Tax Components').waitFor();
    const taxText = (await tax.innerText()).split('\n').map((l) => l.trim());
    for (const row of ['Central GST\t2.5%\t₹560.00\t₹14.00', 'Central GST\t6%\t₹380.00\t₹22.80', 'State GST\t2.5%\t₹560.00\t₹14.00', 'State GST\t6%\t₹380.00\t₹22.80']) {
      assert.ok(taxText.includes(row), `${row} in\n${taxText.join('\n')}`);
    }
    await shot(page, 'reports-tax-hand-day-1280x800');
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });

  it('counts one drawer on Reports › Day End, the Cash tab and the Day End review: a float, refunds of two methods and a cash-out', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    await ok(page, 'open_shift', { input: { openingCash: 500 } });
    await ringUpTheDay(page, h);
    await ok(page, 'add_cash_entry', { input: { entryType: 'cash_out', amount: 50, reason: 'Milk' } });

    // The Day End review reads its Z: the shift's float, and the drawer's 1,196.
    await fromMoreMenu(page, 'Day End');
    const dialog = page.getByRole('dialog', { name: /^Day-End Settlement — / });
    await dialog.getByText('Expected Cash in Drawer').waitFor();
    const expected = dialog.getByText('Expected Cash in Drawer').locator('xpath=..');
    assert.equal((await expected.innerText()).replace(/\s+/g, ' ').trim(), 'Expected Cash in Drawer ₹1,196.00');
    assert.equal(await dialog.getByText('No shift opened').count(), 0);
    const makeUp = (await dialog.getByTestId('expected-cash-make-up').innerText()).split('\n').map((l) => l.trim()).filter(Boolean);
    assert.ok(makeUp.includes('Opening Cash') && makeUp.includes('₹500.00'), makeUp.join('\n'));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // Reports opens on Day End. A's card and B's Roti in cash were refunded: only the cash one leaves the drawer.
    // 788 taken in cash less the Roti's 42 is what the sales left; with the float of 500 and the 50 for milk, the
    // drawer holds 1,196.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const summary = page.getByTestId('day-end-summary');
    const drawer = summary.getByTestId('cash-drawer-summary');
    await drawer.getByText('Expected Cash in Drawer').waitFor();
    const lines = await panelLines(drawer);
    assert.deepEqual(lines, [
      'Net Cash Sales\t₹746.00',
      'Cash Received\t₹788.00',
      'Cash Refunds\t-₹42.00',
      'Opening Cash\t₹500.00',
      'Cash Out\t-₹50.00',
      'Expected Cash in Drawer\t₹1,196.00',
    ]);
    // By their signs: the parts make the net cash sales, the lines above the total make the total.
    const value = (line) => Number(line.split('\t')[1].replace(/[₹,]/g, ''));
    assert.equal(value(lines[1]) + value(lines[2]), value(lines[0]));
    assert.equal(value(lines[0]) + value(lines[3]) + value(lines[4]), value(lines[5]));
    const sales = await panelLines(summary.getByTestId('sales-breakdown'));
    assert.deepEqual(sales, ['Gross Sales\t₹1,064.00', 'Subtotal\t₹990.00', 'Tax\t₹73.60', 'Round Off\t₹0.40', 'Less Tax\t-₹73.60', 'Discounts\t-₹50.00', 'Net Sales\t₹940.40']);
    assert.equal(Math.round((value(sales[1]) + value(sales[2]) + value(sales[3])) * 100), Math.round(value(sales[0]) * 100));
    assert.equal(Math.round((value(sales[0]) + value(sales[4]) + value(sales[5])) * 100), Math.round(value(sales[6]) * 100));
    await shot(page, 'reports-day-end-drawer-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await drawer.getByText('Expected Cash in Drawer').scrollIntoViewIfNeeded();
    await shot(page, 'reports-day-end-drawer-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // The Cash tab names the sales' cash for what it is, and shows the same drawer.
    await page.getByRole('tab', { name: 'More', exact: true }).click();
    await page.getByRole('tab', { name: 'Cash', exact: true }).click();
    const figures = page.getByTestId('cash-figures');
    await figures.getByText('Expected in Drawer').waitFor();
    const cards = (await figures.innerText()).split('\n').map((l) => l.trim()).filter(Boolean);
    assert.equal(cards[cards.indexOf('Net Cash Sales') + 1], '₹746.00', cards.join('\n'));
    assert.equal(cards[cards.indexOf('Opening Cash') + 1], '₹500.00', cards.join('\n'));
    assert.equal(cards[cards.indexOf('Expected in Drawer') + 1], '₹1,196.00', cards.join('\n'));
    await shot(page, 'reports-cash-drawer-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await figures.getByText('Expected in Drawer').scrollIntoViewIfNeeded();
    await shot(page, 'reports-cash-drawer-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });

  it('voids a note after saying its cash left the drawer, and the Day End tab then adds up without it', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    await ringUpTheLongerDay(page, h);
    const [note] = JSON.parse(querySql(h.dataDir, "SELECT credit_note_number FROM credit_notes WHERE total_amount = 73.5"));

    // The note of the Naan: voiding it says first that its 73.50 left the drawer in cash.
    await fromMoreMenu(page, 'Refunds');
    const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
    const row = panel.getByTestId('credit-note-row').filter({ hasText: note.credit_note_number });
    await row.getByText('REFUND', { exact: true }).waitFor();
    await row.getByRole('button', { name: 'Void', exact: true }).click();
    const form = row.getByRole('group', { name: 'Void this credit note?' });
    // The note is of 73.50; its cash went back as a cash bill is paid, in whole rupees.
    await form.getByText('₹74.00 was paid back in cash from the drawer. Voiding the note counts it in the drawer again: take it back from the customer, or the day\'s cash will be short.').waitFor();
    await form.getByLabel('Manager PIN').fill('2468');
    await form.getByLabel('Reason for voiding').fill('Rung up on the wrong order');
    await shot(page, 'void-note-warning-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await form.getByRole('button', { name: 'Confirm Void' }).scrollIntoViewIfNeeded();
    await shot(page, 'void-note-warning-1024x768');
    const box = await form.getByRole('button', { name: 'Confirm Void' }).boundingBox();
    assert.ok(box && box.y + box.height <= 768, 'Confirm Void is reachable at 1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await form.getByRole('button', { name: 'Confirm Void' }).click();
    await seenToast(page, 'Credit note voided');
    await row.getByText('VOIDED', { exact: true }).waitFor();
    await row.getByText('Voided: Rung up on the wrong order by Owner').waitFor();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    // Reports opens on Day End. Its sections add up by their signs: 1,630 + 103.10 + 0.90 = 1,734 gross; less
    // its tax and 100 of discounts, 1,530.90 net. The drawer: 935 taken in cash less B's 42, the Naan's 73.50
    // back in with the void.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const summary = page.getByTestId('day-end-summary');
    const breakdown = summary.getByTestId('sales-breakdown');
    await breakdown.getByText('Less Tax').waitFor();
    assert.deepEqual(await panelLines(breakdown), [
      'Gross Sales\t₹1,734.00',
      'Subtotal\t₹1,630.00',
      'Tax\t₹103.10',
      'Round Off\t₹0.90',
      'Less Tax\t-₹103.10',
      'Discounts\t-₹100.00',
      'Net Sales\t₹1,530.90',
    ]);
    assert.deepEqual(await panelLines(summary.getByTestId('cash-drawer-summary')), [
      'Net Cash Sales\t₹893.00',
      'Cash Received\t₹935.00',
      'Cash Refunds\t-₹42.00',
      'Expected Cash in Drawer\t₹893.00',
    ]);
    await summary.getByText('5 completed + 1 cancelled/full refund').waitFor();
    await summary.getByText('0 active · open orders are not in the total').waitFor();
    // The date reads as every date on the screens does.
    const businessDate = await invokeAs(page, 'get_current_business_date', {});
    assert.equal(await page.getByLabel('Date', { exact: true }).inputValue(), businessDate.split('-').reverse().join('-'));
    await shot(page, 'reports-day-end-voided-note-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-day-end-voided-note-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // The refund report lists the note, marked, and counts it in no total.
    await page.getByRole('tab', { name: 'More', exact: true }).click();
    await page.getByRole('tab', { name: 'Refunds', exact: true }).click();
    const refunds = page.getByTestId('refunds-panel');
    await refunds.getByText('2 · ₹231.00').waitFor();
    const voided = refunds.getByRole('row').filter({ hasText: note.credit_note_number });
    await voided.getByRole('cell', { name: 'VOIDED', exact: true }).waitFor();
    await shot(page, 'reports-refunds-voided-note-1280x800');

    // The cancellation log keeps the Naan's refund, but the note was voided: the Cancels tab counts A's whole
    // refund and B's Roti alone, 189 + 42.
    await page.getByRole('tab', { name: 'Cancels', exact: true }).click();
    const cancels = page.getByTestId('cancellations-panel');
    await cancels.getByText('₹231.00', { exact: true }).first().waitFor();
    const tiles = (await cancels.innerText()).split('\n').map((l) => l.trim()).filter(Boolean);
    assert.equal(tiles[tiles.indexOf('Cancellations') + 1], '2', tiles.join('\n'));
    assert.equal(tiles[tiles.indexOf('Revenue Impact') + 1], '₹231.00', tiles.join('\n'));
    assert.ok(!tiles.some((l) => l.includes('304.50')), `the voided note's 73.50 counts nowhere:\n${tiles.join('\n')}`);
    await shot(page, 'reports-cancels-voided-note-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-cancels-voided-note-1024x768');
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });

  it('dates the closed day dd-mm-yyyy, says before a PIN is typed why its note cannot be voided, and that a refund of its sale enters today', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    await ringUpTheDay(page, h);
    const day = await invokeAs(page, 'get_current_business_date', {});
    const shown = day.split('-').reverse().join('-');
    const z = await ok(page, 'generate_z_report', { date: day });
    await ok(page, 'close_z_report', { date: day, input: { declaredCash: z.expectedCash } });
    const [roti] = JSON.parse(querySql(h.dataDir, 'SELECT credit_note_number, original_order_number FROM credit_notes WHERE total_amount = 42'));

    // The Roti's note: its day is closed, and the form says so with what to do instead; nothing can be confirmed.
    await fromMoreMenu(page, 'Refunds');
    const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
    await panel.getByRole('tab', { name: 'All', exact: true }).click();
    const row = panel.getByTestId('credit-note-row').filter({ hasText: roti.credit_note_number });
    await row.getByRole('button', { name: 'Void', exact: true }).click();
    const form = row.getByRole('group', { name: 'Void this credit note?' });
    await form.getByText(`The Z report of ${shown} is closed`).waitFor();
    await form.getByText("This note's refund stays in that day's figures, so the note cannot be voided. If the refund was a mistake, ring up what it refunded as a new sale today.").waitFor();
    assert.equal(await form.getByLabel('Manager PIN').count(), 0);
    assert.equal(await form.getByRole('button', { name: 'Confirm Void' }).isDisabled(), true);
    await shot(page, 'void-note-closed-day-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await form.getByRole('button', { name: 'Cancel' }).scrollIntoViewIfNeeded();
    await shot(page, 'void-note-closed-day-1024x768');
    const box = await form.getByRole('button', { name: 'Cancel' }).boundingBox();
    assert.ok(box && box.y + box.height <= 768, 'Cancel is reachable at 1024x768');
    await form.getByRole('button', { name: 'Cancel' }).click();
    await row.getByRole('button', { name: 'Void', exact: true }).waitFor();
    assert.equal(JSON.parse(querySql(h.dataDir, `SELECT status FROM credit_notes WHERE credit_note_number = '${roti.credit_note_number}'`))[0].status, 'issued');
    await page.setViewportSize({ width: 1280, height: 800 });

    // A refund of that day's sale is still taken, and its dialog says where it will be counted.
    await panel.getByRole('tab', { name: 'New Refund', exact: true }).click();
    await panel.getByLabel('Search paid orders').fill(roti.original_order_number);
    const sale = panel.getByTestId('refundable-order').filter({ hasText: roti.original_order_number });
    await sale.getByRole('button', { name: 'Refund', exact: true }).click();
    const refund = page.getByRole('dialog', { name: 'Refund Order' });
    await refund.getByText(`Z-report for ${shown} is already closed`).waitFor();
    await refund.getByText("This refund will appear as a prior-period adjustment in today's Z-report.").waitFor();
    await shot(page, 'refund-order-closed-day-1280x800');
    await refund.getByRole('button', { name: 'Keep Order' }).click();
    await refund.waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    // The Z-Report History lists the closed day as every other date on the screens reads, and so does its dialog.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const closed = page.getByTestId('closed-z-report').first();
    await closed.waitFor();
    assert.match(await closed.innerText(), new RegExp(`^${shown}\\s`));
    await shot(page, 'reports-z-history-dates-1280x800');
    await closed.getByRole('button', { name: 'View / Amend' }).click();
    const dialog = page.getByRole('dialog', { name: `Day-End Settlement — ${shown}` });
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
