// Closing the day from the till (cash count, close, automatic export, amendment) and the
// Reports panel's thermal prints through a printer on this machine.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import xlsx from 'xlsx';
import { chromium, eventually, host, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { downloadFrom, fromMoreMenu, invokeInPage, seenToast, watchCalls } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

/** A printer on 127.0.0.1 that keeps what each connection sent. */
async function loopbackPrinter() {
  const jobs = [];
  const server = createServer((socket) => {
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('end', () => jobs.push(Buffer.concat(chunks)));
    socket.on('error', () => undefined);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { jobs, address: `127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

async function businessDate(page) {
  const { ok } = await invokeInPage(page, 'get_current_business_date', { token: await tokenOf(page) });
  return ok;
}

const tokenOf = (page) =>
  page.evaluate(async () => {
    const store = await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|load', { path: '.auth.dat' });
    return (await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|get', { rid: store, key: 'auth' })).token;
  });

describe('day close', () => {
  it('counts the drawer, closes the day, exports it by itself and amends the declaration', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const exportDir = mkdtempSync(join(tmpdir(), 'tavolyn-exports-'));
    runSql(h.dataDir, `UPDATE settings SET auto_export_enabled = 1, auto_export_path = '${exportDir}', auto_export_formats = 'excel', auto_export_reports = 'day-end', print_preview_enabled = 1 WHERE id = 1`);
    const { page, errors, context } = await signIn(h);
    const date = await businessDate(page);
    // The day as the screens write it.
    const shown = date.split('-').reverse().join('-');
    runSql(
      h.dataDir,
      `INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, grand_total, created_at, updated_at) VALUES ('o1', 'T1-001', 'takeaway', 'completed', 'T1', '${date}', 1000, 1000, '${date}T10:00:00+05:30', '${date}T10:00:00+05:30');` +
        `INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES ('p1', 'o1', 1000, 'cash', 'completed', '${date}T10:05:00+05:30');`,
    );
    const closes = watchCalls(page, 'close_z_report');

    await fromMoreMenu(page, 'Day End');
    const dialog = page.getByRole('dialog', { name: `Day-End Settlement — ${shown}` });
    await dialog.getByText('Order Summary').waitFor();
    await dialog.getByText('Expected Cash in Drawer').waitFor();
    await shot(page, 'day-close-review-1280x800');
    await dialog.getByRole('button', { name: 'Proceed to Cash Count' }).click();
    await dialog.getByText('Count cash by denomination').waitFor();
    const more500 = dialog.getByRole('button', { name: 'One more ₹500', exact: true });
    await more500.click();
    await more500.click();
    await dialog.getByRole('button', { name: 'One more ₹10', exact: true }).click();
    await dialog.getByRole('button', { name: 'One less ₹10', exact: true }).click();
    await dialog.getByRole('button', { name: 'One less ₹10', exact: true }).click();
    assert.equal(await dialog.getByLabel('Count of ₹10', { exact: true }).inputValue(), '', 'a count never goes below 0');
    assert.match(await dialog.getByTestId('cash-totals').innerText(), /Declared Total\s+₹1,000\.00[\s\S]*Variance\s+₹0\.00/);
    await shot(page, 'day-close-count-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'day-close-count-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // Cash put in while the drawer is being counted: the count is against the new figure.
    const cashIn = await invokeInPage(page, 'add_cash_entry', { token: await tokenOf(page), input: { entryType: 'cash_in', amount: 100, reason: 'Float' } });
    assert.ok(cashIn.ok, JSON.stringify(cashIn));
    await eventually(async () => assert.match(await dialog.getByTestId('cash-totals').innerText(), /Expected Cash\s+₹1,100\.00[\s\S]*Variance\s+-₹100\.00/));

    // A count far off expected cash asks before it closes the day.
    await dialog.getByLabel('Count of ₹500', { exact: true }).fill('1');
    await dialog.getByRole('button', { name: 'Close Day' }).click();
    await dialog.getByText('Large variance').waitFor();
    await dialog.getByRole('button', { name: 'Close Day Anyway' }).waitFor();
    assert.equal(closes.length, 0);

    // A huge count stops at what one declaration may carry, and the row still fits.
    await dialog.getByLabel('Count of ₹500', { exact: true }).fill('99999999');
    assert.equal(await dialog.getByLabel('Count of ₹500', { exact: true }).inputValue(), '20000');
    await dialog.getByRole('button', { name: 'One more ₹200', exact: true }).click();
    await dialog.getByText('Declared total cannot be above ₹1,00,00,000.00').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Close Day' }).isDisabled(), true);
    for (const size of [{ width: 1280, height: 800 }, { width: 1024, height: 768 }]) {
      await page.setViewportSize(size);
      const overflow = await dialog.getByTestId('denomination-row').evaluateAll((rows) => rows.filter((r) => r.scrollWidth > r.clientWidth + 1).length);
      assert.equal(overflow, 0, `no row overflows at ${size.width}x${size.height}`);
      await shot(page, `day-close-large-count-${size.width}x${size.height}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await dialog.getByRole('button', { name: 'One less ₹200', exact: true }).click();
    await dialog.getByLabel('Count of ₹500', { exact: true }).fill('2');
    await dialog.getByLabel('Count of ₹100', { exact: true }).fill('1');
    assert.match(await dialog.getByTestId('cash-totals').innerText(), /Variance\s+₹0\.00/);
    await dialog.getByRole('button', { name: 'Close Day' }).click();

    await seenToast(page, 'Day closed successfully');
    await dialog.getByText('Day Closed Successfully').waitFor();
    await dialog.getByText(`Settlement complete for ${shown}`).waitFor();
    assert.equal(closes.length, 1);
    assert.equal(closes[0].date, date);
    assert.equal(closes[0].input.declaredCash, 1100);
    assert.deepEqual(JSON.parse(closes[0].input.denominationBreakdown), { 500: 2, 100: 1 });
    assert.equal('notes' in closes[0].input, false, 'no empty notes are sent');
    assert.deepEqual(rows(h, `SELECT status, declared_cash, denomination_breakdown FROM z_reports WHERE report_date = '${date}'`), [
      { status: 'closed', declared_cash: 1100, denomination_breakdown: '{"100":1,"500":2}' },
    ]);

    await seenToast(page, 'Auto-exported 1 report(s)');
    const file = `day-end-report-${date}.xlsx`;
    assert.deepEqual(readdirSync(exportDir), [file]);
    const book = xlsx.read(readFileSync(join(exportDir, file)), { type: 'buffer' });
    const summary = xlsx.utils.sheet_to_json(book.Sheets.Summary, { header: 1 }).flat();
    assert.ok(summary.includes('Day End Report'), 'the Summary sheet carries its title');
    assert.ok(summary.includes('Completed Orders'));
    // The done step shows how expected cash is made up.
    const reconciliation = await dialog.getByText('Cash Reconciliation').locator('..').innerText();
    assert.match(reconciliation, /\+ Cash Sales\s+₹1,000\.00[\s\S]*\+ Cash In\s+₹100\.00[\s\S]*Expected Cash\s+₹1,100\.00/);
    await shot(page, 'day-close-done-1280x800');
    await dialog.getByRole('button', { name: 'Done' }).click();
    await dialog.waitFor({ state: 'detached' });

    // The till has moved on to the next day: a sale now is not the closed day's.
    const next = await businessDate(page);
    assert.notEqual(next, date);
    // The closed day opens from its history on its review; an amendment needs a reason,
    // then lands in the history.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByTestId('closed-z-report').filter({ hasText: shown }).getByRole('button', { name: 'View / Amend' }).click();
    await dialog.getByText('Day already closed').waitFor();
    await dialog.getByRole('button', { name: 'Amend Cash Declaration' }).click();
    await dialog.getByText('Recount cash by denomination').waitFor();
    await dialog.getByLabel('Count of ₹500', { exact: true }).fill('1');
    await dialog.getByLabel('Count of ₹200', { exact: true }).fill('2');
    await dialog.getByPlaceholder('e.g. Miscounted ₹500 notes...').fill('   ');
    await dialog.getByRole('button', { name: 'Submit Amendment' }).click();
    await seenToast(page, 'Amendment reason is required');
    assert.deepEqual(rows(h, 'SELECT COUNT(*) AS n FROM z_report_amendments'), [{ n: 0 }]);
    await dialog.getByPlaceholder('e.g. Miscounted ₹500 notes...').fill('Found a miscount');
    await dialog.getByRole('button', { name: 'Submit Amendment' }).click();
    await seenToast(page, 'Cash declaration amended successfully');
    const amendment = dialog.getByTestId('amendment');
    await amendment.waitFor();
    const history = await amendment.innerText();
    assert.match(history, /Amendment #1/);
    assert.match(history, /₹1,100\.00 → ₹900\.00/);
    // The amender by the name the day's close gives its closer, not the sign-in name.
    assert.match(history, /Found a miscount — Owner$/m);
    await dialog.getByText('by Owner at', { exact: false }).waitFor();
    assert.match(history, /1×₹500, 2×₹200/);
    await shot(page, 'day-close-amended-1280x800');
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});

describe('Reports panel prints', () => {
  it('previews the day end, prints it once, words printer failures and has no tax print', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const printer = await loopbackPrinter();
    t.after(() => printer.close());
    const h = await host();
    runSql(h.dataDir, `UPDATE settings SET printer_bill = '${printer.address}', bill_paper_width = 'width58mm', print_preview_enabled = 1 WHERE id = 1`);
    const { page, errors, context } = await signIn(h);
    const previews = watchCalls(page, 'preview_day_end_report');
    const prints = watchCalls(page, 'print_day_end_report');
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Day End' }).getAttribute('aria-selected'), 'true');
    await page.getByRole('button', { name: 'Print', exact: true }).click();

    const preview = page.getByRole('dialog', { name: 'Day End Report - Thermal Print Preview' });
    await preview.waitFor();
    const date = previews[0].date;
    assert.equal('paperWidth' in previews[0], false, 'the preview is asked without a paper width');
    const { ok: expected } = await invokeInPage(page, 'preview_day_end_report', { token: await tokenOf(page), date });
    const shown = await preview.locator('pre').textContent();
    // The two were made moments apart, maybe either side of a minute.
    const printedAt = /Printed: \d{2}-\d{2}-\d{4} \d{2}:\d{2}/;
    assert.match(shown, printedAt);
    assert.equal(shown.replace(printedAt, 'Printed: …'), expected.replace(printedAt, 'Printed: …'));
    assert.equal(Math.max(...shown.split('\n').map((l) => l.length)), 48, 'a preview without a width has 48 columns');
    await shot(page, 'reports-day-end-preview-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-day-end-preview-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    const print = preview.getByRole('button', { name: 'Print', exact: true });
    await print.dblclick();
    await seenToast(page, 'Report sent to printer');
    await preview.waitFor({ state: 'detached' });
    await eventually(() => assert.equal(printer.jobs.length, 1));
    assert.equal(prints.length, 1, 'a double press sends one job');
    assert.ok(printer.jobs[0].includes(Buffer.from('DAY END')) || printer.jobs[0].length > 100, 'the job carries the report');

    // An unreachable printer: the set-up wording, and the preview stays for another try.
    await printer.close();
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await preview.waitFor();
    await preview.getByRole('button', { name: 'Print', exact: true }).click();
    await seenToast(page, `Could not reach printer at ${printer.address}`);
    assert.equal(await preview.isVisible(), true);
    await preview.getByRole('button', { name: 'Close' }).first().click();

    runSql(h.dataDir, 'UPDATE settings SET printer_bill = NULL WHERE id = 1');
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await preview.waitFor();
    await preview.getByRole('button', { name: 'Print', exact: true }).click();
    await seenToast(page, 'Bill printer is not set up. Configure it in Settings → Printer.');
    await preview.getByRole('button', { name: 'Close' }).first().click();

    // In a browser the file is a download under the name the desktop would give it.
    const download = await downloadFrom(page, page.getByRole('button', { name: 'Excel', exact: true }));
    assert.equal(download.suggestedFilename(), `day-end-report-${date}.xlsx`);
    const book = xlsx.read(readFileSync(await download.path()), { type: 'buffer' });
    assert.ok(xlsx.utils.sheet_to_json(book.Sheets.Summary, { header: 1 }).flat().includes('Day End Report'));
    await seenToast(page, 'Report exported to Excel');

    await page.getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tab', { name: 'Settle' }).click();
    const settlements = await downloadFrom(page, page.getByRole('button', { name: 'PDF', exact: true }));
    assert.equal(settlements.suggestedFilename(), `settlement-report-${date}-to-${date}.pdf`);
    assert.equal(readFileSync(await settlements.path()).subarray(0, 5).toString(), '%PDF-');

    await page.getByRole('tab', { name: 'Tax/GST' }).click();
    const before = previews.length;
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await seenToast(page, 'Thermal print not available for this report type');
    assert.equal(previews.length, before);
    assert.deepEqual(errors.filter((e) => !/^Failed to load resource|^Print failed:/.test(String(e))), []);
    await context.close();
  });
});

describe('dashboard', () => {
  it("shows today's figures with the day's refund taken off as the Z does, compares net with net, and goes back to billing", async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const date = await businessDate(page);
    const yesterday = new Date(Date.parse(`${date}T00:00:00Z`) - 86_400_000).toISOString().slice(0, 10);
    const order = (id, day, subtotal, tax, status = 'paid') =>
      `INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, tax_amount, grand_total, created_at, updated_at) VALUES ('${id}', 'T1-${id}', 'takeaway', '${status}', 'T1', '${day}', ${subtotal}, ${tax}, ${subtotal + tax}, '${day}T12:00:00+05:30', '${day}T12:00:00+05:30');`;
    const line = (id, orderId, quantity, total) =>
      `INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) VALUES ('${id}', '${orderId}', 'item-3', 'Item', ${quantity}, ${total / quantity}, 5, ${total});`;
    // Today 200 + 10 tax and 240 + 12 tax; one of the second bill's four rotis refunded (40 + 2
    // tax). Yesterday 400 net (500 with its tax).
    runSql(
      h.dataDir,
      order('d1', date, 200, 10) +
        order('d2', date, 240, 12) +
        order('y1', yesterday, 400, 100) +
        line('l1', 'd1', 2, 200) +
        line('l2', 'd2', 4, 160) +
        line('l3', 'd2', 1, 80) +
        `INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, cgst_amount, sgst_amount, total_amount, terminal_id, business_date, original_invoice_date) VALUES ('cn1', 'CN-000001', 'd2', 'T1-d2', 'Cold roti', 40, 2, 1, 1, 42, 'T1', '${date}', '${date}');` +
        `INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, total_price) VALUES ('cni1', 'cn1', 'l2', 'Item', 1, 40, 40);`,
    );
    await page.keyboard.press('F7');
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
    const today = page.getByTestId('dashboard-today');
    const card = (name) => today.getByRole('group', { name, exact: true });
    // Net 462 - 22 tax = 440; 40 of it refunded leaves 400; tax 22 - 2 = 20; 7 items, 1 back.
    await card('Net Sales').getByText('₹440.00').waitFor();
    // The Z's "Notes Before Tax": the note that came off the sales, named as the Z names it.
    await card('Notes Before Tax').getByText(/[-−]₹40\.00/).waitFor();
    await card('Notes Before Tax').getByText('Refunds off the sales; full refunds of the day are cancelled orders').waitFor();
    await card('Net After Refunds').getByText('₹400.00').waitFor();
    await card('Tax After Refunds').getByText('₹20.00').waitFor();
    await card('Items Sold (after refunds)').getByText('6', { exact: true }).waitFor();
    await card('Items Sold (after refunds)').getByText('7 sold, 1 refunded').waitFor();
    await card('Orders').getByText('2', { exact: true }).waitFor();
    // Net against net: 440 against yesterday's 400 is +10.0 % (its total with tax, 500, is not compared).
    const comparisons = page.getByTestId('comparison');
    assert.equal(await comparisons.count(), 3);
    await comparisons.filter({ hasText: 'vs Yesterday' }).getByText('₹440.00 vs ₹400.00').waitFor();
    await comparisons.filter({ hasText: 'vs Yesterday' }).getByText('+10.0%').waitFor();
    // A month without sales gives nothing to compare, not a percentage.
    await comparisons.filter({ hasText: 'vs Last Month' }).getByText('nothing to compare').waitFor();
    assert.doesNotMatch(await page.getByText('Sales Comparison').locator('..').innerText(), /₹500\.00/);
    await page.getByText('No active alerts').waitFor();
    await page.getByText(/^Updated: /).waitFor();
    await shot(page, 'dashboard-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'dashboard-1024x768');
    await page.getByRole('button', { name: 'Back to Billing' }).click();
    await page.getByTestId('billing-screen').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});
