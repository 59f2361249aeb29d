// The documents of a GST restaurant against the real program: two business days on one calendar
// day (the first closed early, as a newcomer does), whose order numbers start again, each bill
// listed once under its own invoice serial in the refund list and in the credit-note register;
// and the GSTR-1 file the Reports panel saves, whose tables add up to the tax report's net tax.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { chromium, host, invokeAs, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { downloadFrom, fromMoreMenu } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
const SIZES = [
  [1280, 800],
  [1024, 768],
];
const SERIAL = /T1-\d{6}-\d{3}/g;

/** A takeaway bill of `lines` ([item id, quantity]) paid in cash; its order's id and number. */
async function sell(page, h, lines) {
  const order = await invokeAs(page, 'create_order', { input: { orderType: 'takeaway' } });
  for (const [itemId, quantity] of lines) {
    await invokeAs(page, 'add_order_item', { orderId: order.id, input: { itemId, quantity, idempotencyKey: `${order.id}-${itemId}` } });
  }
  const [{ total }] = rows(h, `SELECT grand_total AS total FROM orders WHERE id = '${order.id}'`);
  await invokeAs(page, 'create_payment', { input: { orderId: order.id, amount: total, paymentMethod: 'cash', idempotencyKey: `pay-${order.id}` } });
  return { id: order.id, number: order.orderNumber };
}

async function refundOneLine(page, h, orderId) {
  const [line] = rows(h, `SELECT id FROM order_items WHERE order_id = '${orderId}' ORDER BY rowid DESC LIMIT 1`);
  await invokeAs(page, 'partial_refund_order', {
    id: orderId,
    input: { reason: 'Returned', managerPin: '2468', items: [{ orderItemId: line.id, quantity: 1 }], refundMethod: 'cash' },
  });
}

/** The serials each of `locator`'s rows names, in the order shown. */
const serialsIn = async (locator) => (await locator.allInnerTexts()).flatMap((text) => text.match(SERIAL) ?? []);

describe('GST documents', () => {
  it('lists each bill of two business days once under its serial, and files the tax report\'s net tax', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, "UPDATE settings SET gst_number = '27AAACT1234A1Z5', state_code = '27' WHERE id = 1");
    const { page, errors, context } = await signIn(h);
    await invokeAs(page, 'update_manager_pin', { newPin: '2468' });
    const [five, other] = rows(h, 'SELECT id FROM menu_items WHERE is_available = 1 ORDER BY price LIMIT 2').map((r) => r.id);

    // The first business day, closed early; the next one on the same calendar day.
    const day1 = await invokeAs(page, 'get_current_business_date');
    const a = await sell(page, h, [[five, 1]]);
    const b = await sell(page, h, [[five, 1], [other, 1]]);
    const z = await invokeAs(page, 'generate_z_report', { date: day1 });
    await invokeAs(page, 'close_z_report', { date: day1, input: { declaredCash: Math.max(0, z.expectedCash) } });
    const day2 = await invokeAs(page, 'get_current_business_date');
    assert.notEqual(day2, day1);
    const c = await sell(page, h, [[five, 1]]);
    const d = await sell(page, h, [[five, 1], [other, 1]]);
    // The order numbers start again; each bill's serial is its own.
    assert.deepEqual([a.number, b.number], [c.number, d.number]);
    const serials = rows(h, 'SELECT invoice_serial FROM orders ORDER BY invoice_serial').map((r) => r.invoice_serial);
    assert.equal(new Set(serials).size, 4, serials.join(', '));
    await refundOneLine(page, h, b.id);
    await refundOneLine(page, h, d.id);

    // The refund list: every bill once, by its serial beside its order number.
    await fromMoreMenu(page, 'Refunds');
    const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
    await panel.getByRole('tab', { name: 'New Refund' }).click();
    const offered = panel.getByTestId('refundable-order');
    await offered.nth(3).waitFor();
    const listed = await serialsIn(offered);
    assert.deepEqual([...listed].sort(), serials);
    for (const [w, ht] of SIZES) {
      await page.setViewportSize({ width: w, height: ht });
      await shot(page, `gst-refund-list-${w}x${ht}`);
    }
    await panel.getByRole('tab', { name: 'History' }).click();
    const notes = panel.getByTestId('credit-note-row');
    await notes.nth(1).waitFor();
    const cited = await serialsIn(notes);
    assert.equal(cited.length, 2);
    assert.deepEqual(new Set(cited), new Set(rows(h, `SELECT invoice_serial FROM orders WHERE id IN ('${b.id}', '${d.id}')`).map((r) => r.invoice_serial)));
    for (const [w, ht] of SIZES) {
      await page.setViewportSize({ width: w, height: ht });
      await shot(page, `gst-refund-history-${w}x${ht}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    // The credit-note register over both days: each note once, citing its bill's serial, by rate.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const dayMonthYear = (iso) => iso.split('-').reverse().join('-');
    await page.getByRole('tab', { name: 'More', exact: true }).click();
    await page.getByRole('tab', { name: 'Refunds', exact: true }).click();
    await page.getByRole('textbox', { name: 'To', exact: true }).fill(dayMonthYear(day2));
    await page.getByRole('textbox', { name: 'From', exact: true }).fill(dayMonthYear(day1));
    const register = page.getByTestId('refunds-panel');
    await register.getByText('Credit Note Register').waitFor();
    const registerRows = register.getByRole('row').filter({ hasText: /CN-/ });
    await registerRows.nth(1).waitFor();
    const registered = await serialsIn(registerRows);
    assert.equal(registered.length, 2, registered.join(', '));
    assert.deepEqual(new Set(registered), new Set(cited));
    await register.getByText(/\d+(\.\d+)?%: ₹/).first().waitFor();
    for (const [w, ht] of SIZES) {
      await page.setViewportSize({ width: w, height: ht });
      await registerRows.first().scrollIntoViewIfNeeded();
      await shot(page, `gst-credit-note-register-${w}x${ht}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // The GSTR-1 file of the calendar day, as the Tax/GST tab saves it: its tables add up to the
    // tax report's net tax to the paisa, and each note is filed rate by rate.
    await page.getByRole('tab', { name: 'Tax/GST', exact: true }).click();
    await page.getByRole('textbox', { name: 'To', exact: true }).fill(dayMonthYear(day1));
    const download = await downloadFrom(page, page.getByRole('button', { name: 'Export GSTR-1 (JSON)' }));
    const file = JSON.parse(readFileSync(await download.path(), 'utf8'));
    const tax = await invokeAs(page, 'get_tax_report_extended', { startDate: day1, endDate: day1 });
    const paise = (v) => Math.round(v * 100);
    let filed = 0;
    for (const r of file.b2cs ?? []) filed += paise(r.camt) + paise(r.samt);
    for (const g of file.b2b ?? []) for (const inv of g.inv) for (const i of inv.itms) filed += paise(i.itm_det.camt) + paise(i.itm_det.samt);
    for (const g of file.cdnr ?? []) for (const n of g.nt) for (const i of n.itms) filed -= paise(i.itm_det.camt) + paise(i.itm_det.samt);
    assert.ok(tax.cnTax > 0, 'the notes of the day are in the tax report');
    assert.equal(filed, paise(tax.totalTax) - paise(tax.cnTax));
    assert.equal('gt' in file, false, 'no turnover that no setting holds');
    assert.equal('cdnur' in file, false, 'a walk-in note comes off B2CS');
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource')), []);
    await context.close();
  });
});
