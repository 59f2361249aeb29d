// The whole restaurant's day on the primary, rung up through the program and read on Reports › Day End › All
// Terminals as an owner checks it with a pen: a partial refund in cash, a whole refund and a partial one by UPI (two
// methods refunded) and a cash-out. Every section says what it is of and reaches its total by its signs; the
// Tax/GST tab says it reads invoice dates.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { becomePrimary, chromium, host, runSql, sectionLines, shot, signIn, tillCalls } from './billing-fixture.mjs';

const MENU =
  "INSERT INTO categories (id, name, display_order, is_active) VALUES ('cat-day', 'Whole Day', 99, 1);" +
  "INSERT INTO menu_items (id, category_id, name, price, tax_rate, display_order) VALUES ('d-thali', 'cat-day', 'Thali', 200, 5, 1), ('d-lassi', 'cat-day', 'Lassi', 100, 5, 2);";

/** A: a Thali and a Lassi in cash (315), its Lassi refunded in cash; B: a Thali by UPI (210), refunded whole; C: two
 * Lassis by UPI (210), one refunded; 50 taken out of the drawer for milk. */
async function ringUpTheDay(page, h) {
  const { ok, order, line, pay } = tillCalls(page, h, 'day');
  const refundOne = (id, orderItemId) => ok('partial_refund_order', { id, input: { reason: 'Returned', managerPin: '2468', items: [{ orderItemId, quantity: 1 }] } });
  await ok('update_manager_pin', { newPin: '2468' });

  const a = await order();
  await line(a, 'd-thali');
  const lassi = await line(a, 'd-lassi');
  await pay(a, 315, 'cash');
  await refundOne(a, lassi);
  const b = await order();
  await line(b, 'd-thali');
  await pay(b, 210, 'upi');
  await ok('refund_order', { id: b, input: { reason: 'Complaint', managerPin: '2468' } });
  const c = await order();
  const lassis = await line(c, 'd-lassi', 2);
  await pay(c, 210, 'upi');
  await refundOne(c, lassis);
  await ok('add_cash_entry', { input: { entryType: 'cash_out', amount: 50, reason: 'Milk' } });
  return ok;
}

/** The signed amount at the end of a line as read: "Refunded\t-₹105.00" is -105. */
const amountOf = (line) => Number(line.split('\t').pop().replace(/[^0-9.-]/g, ''));
const labelOf = (line) => line.split('\t')[0];

describe('the consolidated day of every terminal', () => {
  it('adds up each section by its signs, each method gross less its refunds to its net, and names its days', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    await becomePrimary(page, h);
    const ok = await ringUpTheDay(page, h);
    const today = await ok('get_current_business_date', {});
    const day = today.split('-').reverse().join('-');
    // The drawers are the terminals' Zs: this one's is made, not yet closed.
    await ok('generate_z_report', { date: today });

    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    // The Day End tab reads a business day, and says so.
    await page.getByTestId('report-day-basis').getByText(`Business day ${day}`, { exact: true }).waitFor();
    await page.getByRole('tab', { name: 'All Terminals' }).click();
    const view = page.getByTestId('consolidated-z-report');
    const payments = view.getByRole('region', { name: 'Payment Breakdown' });
    await payments.getByText('Net Received').waitFor();

    // Cash 315 less its 105; UPI 210 + 210 less 210 and 105: each named as the slip names it.
    const paid = await sectionLines(view, 'Payment Breakdown');
    assert.deepEqual(paid, [
      'Cash\t₹315.00',
      'Refunded\t-₹105.00',
      'Net\t₹210.00',
      'UPI\t₹420.00',
      'Refunded\t-₹315.00',
      'Net\t₹105.00',
      'Total Taken\t₹735.00',
      'Total Refunded\t-₹420.00',
      'Net Received\t₹315.00',
    ]);
    for (let i = 0; i < paid.length; i += 1) {
      if (labelOf(paid[i]) === 'Net') assert.equal(amountOf(paid[i - 2]) + amountOf(paid[i - 1]), amountOf(paid[i]), paid[i - 2]);
    }
    await payments.getByText(`Money each till took for business day ${day} by method, less what it paid back`).waitFor();

    // The sales reach the net; the notes of A's and C's Lassis come off it before their tax, and their tax off the tax.
    const sales = await sectionLines(view, 'Sales Breakdown');
    assert.deepEqual(sales, ['Gross Sales\t₹525.00', 'Subtotal\t₹500.00', 'CGST\t₹12.50', 'SGST\t₹12.50', 'Less Tax\t-₹25.00', 'Discounts\t₹0.00', 'Net Sales\t₹500.00']);
    const line = (label) => amountOf(sales.find((l) => labelOf(l) === label));
    assert.equal(line('Subtotal') + line('CGST') + line('SGST'), line('Gross Sales'));
    assert.equal(line('Gross Sales') + line('Less Tax') + line('Discounts'), line('Net Sales'));
    assert.deepEqual(await sectionLines(view, 'Credit Notes'), [
      'Net Sales\t₹500.00',
      'Notes Before Tax (2)\t-₹200.00',
      'Net After Refunds\t₹300.00',
      'Tax\t₹25.00',
      'Tax Reversed\t-₹10.00',
      'Tax After Refunds\t₹15.00',
    ]);
    // What the methods kept is what is left of the sales after the notes, with its tax.
    assert.equal(300 + 15, amountOf(paid.at(-1)));

    // The drawer: 315 in, 105 and the 50 of milk out.
    const drawer = await sectionLines(view, 'Cash Drawer Summary');
    assert.equal(drawer.find((l) => labelOf(l) === 'Expected Cash'), 'Expected Cash\t₹160.00');
    assert.equal(drawer.filter((l) => labelOf(l) !== 'Expected Cash').slice(0, 4).reduce((sum, l) => sum + amountOf(l), 0), 160);

    // The cancellation log holds the three refunds once; no discount was given.
    const adjustments = await sectionLines(view, 'Adjustments');
    assert.deepEqual(adjustments, ['Voids & Items Cancelled\tNone', 'Refunds\t₹420.00', 'Discounts\tNone', 'Total Adjustments\t₹420.00']);

    await view.getByRole('region', { name: 'Payment Breakdown' }).scrollIntoViewIfNeeded();
    await shot(page, 'reports-consolidated-refunds-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await view.getByRole('region', { name: 'Credit Notes' }).scrollIntoViewIfNeeded();
    await shot(page, 'reports-consolidated-refunds-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // The Tax/GST tab reads invoice dates, as the return files them, and says so beside its dates.
    await page.getByRole('tablist', { name: 'Report' }).getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Tax/GST' }).click();
    await page.getByTestId('report-day-basis').getByText(new RegExp(`^Invoice date ${day}, as the GST return files each bill`)).waitFor();
    await shot(page, 'reports-tax-invoice-dates-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-tax-invoice-dates-1024x768');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
