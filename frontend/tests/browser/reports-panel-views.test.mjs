// The Reports panel on the primary terminal: the All Terminals view with its sections and its
// settled-day history, the Stock tab's pickers, figures and files, and the Staff tab's Auth Log and Compare.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import xlsx from 'xlsx';
import { chromium, host, runSql, shot, signIn } from './billing-fixture.mjs';
import { freePort, invokeInPage, sessionToken, watchCalls } from './harness.mjs';

const toast = (page, text) => page.locator('[data-sonner-toast]').filter({ hasText: text }).first();

function dayBefore(date) {
  const d = new Date(`${date}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() - 1);
  return d.toISOString().slice(0, 10);
}

const order = (id, status, date, by, total, hour = '13') =>
  `INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, grand_total, created_by, created_at, updated_at) VALUES ('${id}', '${id.toUpperCase()}', 'dine_in', '${status}', 'T1', '${date}', ${total}, ${total}, (SELECT id FROM users WHERE role = '${by}' LIMIT 1), '${date}T${hour}:00:00+05:30', '${date}T${hour}:00:00+05:30');` +
  (status === 'completed' ? `INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES ('p-${id}', '${id}', ${total}, 'cash', 'completed', '${date}T${hour}:05:00+05:30');` : '');

/** Both sizes, looked at by whoever runs the suite. */
async function shots(page, name) {
  await shot(page, `${name}-1280x800`);
  await page.setViewportSize({ width: 1024, height: 768 });
  await shot(page, `${name}-1024x768`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

describe('Reports panel views', () => {
  it('shows the whole restaurant on the primary, the stock pickers and the staff log and comparison', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET print_preview_enabled = 1 WHERE id = 1');
    const { page, errors, context } = await signIn(h);
    const token = await sessionToken(page);
    // This terminal becomes the primary (its sync services stay off: nothing here needs them).
    const role = await invokeInPage(page, 'update_terminal_config', {
      token,
      config: { terminalId: 'T1', terminalName: 'Counter', role: 'primary', websocketPort: await freePort(), restPort: await freePort() },
    });
    assert.deepEqual(role, { ok: null });
    runSql(h.dataDir, "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Counter', 'primary')");
    const { ok: today } = await invokeInPage(page, 'get_current_business_date', { token });
    const yesterday = dayBefore(today);
    runSql(
      h.dataDir,
      order('o1', 'completed', today, 'owner', 900) + order('o2', 'completed', today, 'manager', 400, '20') + order('o3', 'held', today, 'owner', 250) + order('o0', 'completed', yesterday, 'owner', 500),
    );
    runSql(
      h.dataDir,
      `INSERT INTO audit_logs (id, user_id, username, action, entity_type, entity_id, details, terminal_id, created_at) VALUES ('al1', (SELECT id FROM users WHERE role = 'owner' LIMIT 1), 'owner', 'order_cancel', 'order', 'ORD-41', '{}', 'T1', '${today} 21:05:00')`,
    );
    // Yesterday was settled by the only terminal: the restaurant's history lists it as settled.
    assert.ok((await invokeInPage(page, 'generate_z_report', { token, date: yesterday })).ok);
    const closed = await invokeInPage(page, 'close_z_report', { token, date: yesterday, input: { declaredCash: 480 } });
    assert.ok(closed.ok, JSON.stringify(closed));

    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tab', { name: 'All Terminals' }).click();
    const view = page.getByTestId('consolidated-z-report');
    await view.getByText('0/1 terminals settled').waitFor();
    const held = view.getByTestId('held-orders-card');
    await held.getByText('1', { exact: true }).waitFor();
    for (const name of ['Sales Breakdown', 'Sales by Order Type', 'Tax Summary', 'Adjustments', 'Hourly Sales Distribution']) await view.getByRole('region', { name }).waitFor();
    await view.getByRole('region', { name: 'Sales by Order Type' }).getByText('dine in (2)').waitFor();
    const hourly = view.getByRole('region', { name: 'Hourly Sales Distribution' });
    await hourly.getByText('13:00').waitFor();
    await hourly.getByText('20:00').waitFor();
    await view.getByRole('region', { name: 'Adjustments' }).getByText('Cancellations').waitFor();
    const history = page.getByTestId('consolidated-z-history');
    await history.getByText('Consolidated Z-Report History').waitFor();
    const settled = history.getByTestId('consolidated-settled-day');
    await settled.getByText(yesterday).waitFor();
    assert.match(await settled.innerText(), /Net: ₹500\.00[\s\S]*Variance: -₹20\.00/);
    for (const name of ['Print', 'PDF', 'Excel']) assert.equal(await settled.getByRole('button', { name, exact: true }).isEnabled(), true);
    await shots(page, 'reports-all-terminals');
    await history.scrollIntoViewIfNeeded();
    await shots(page, 'reports-consolidated-history');

    // Stock: the overview and opening balance pickers, and a thermal print only of the overview.
    const stockPreviews = watchCalls(page, 'preview_stock_overview');
    await page.getByRole('tablist', { name: 'Report' }).getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Stock' }).click();
    const stock = page.getByTestId('stock-panel');
    await stock.getByRole('tablist', { name: 'Item type' }).waitFor();
    // The overview's figures: the stock commands answer on this terminal.
    await stock.getByText(/^Items$/).waitFor();
    for (const figure of ['Low Stock', 'Stock Value']) assert.ok(await stock.getByText(figure, { exact: true }).isVisible(), figure);
    await stock.getByRole('tab', { name: 'Non-Liquor' }).click();
    assert.equal(await stock.getByRole('tab', { name: 'Non-Liquor' }).getAttribute('aria-selected'), 'true');
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await (await Promise.race([
      page.getByRole('dialog', { name: 'Stock Overview - Thermal Print Preview' }).waitFor().then(() => 'preview'),
      toast(page, 'Failed to generate thermal print preview').waitFor().then(() => 'failed'),
    ]));
    assert.equal(stockPreviews.length, 1);
    assert.equal(stockPreviews[0].itemType, 'non_liquor');
    assert.equal('paperWidth' in stockPreviews[0], false);
    const preview = page.getByRole('dialog', { name: 'Stock Overview - Thermal Print Preview' });
    if (await preview.isVisible()) await preview.getByRole('button', { name: 'Close' }).first().click();
    await shots(page, 'reports-stock-overview');
    // A small ledger of today: a gin's opening stock, rice used and some dropped.
    runSql(
      h.dataDir,
      `DELETE FROM stock_movements;
       INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml) VALUES ('st-gin', 'Test Gin', 'bottle', 4, 900, 1, 750), ('st-rice', 'Test Rice', 'kg', 7, 50, 0, NULL);
       INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, reason, business_date, created_at) VALUES
         ('sm-t1', 'st-gin', 'stock_in', 4, 900, 'initial', 'opening_stock', '${today}', '${today} 09:00:00'),
         ('sm-t2', 'st-rice', 'stock_out', -2, NULL, NULL, 'prep', '${today}', '${today} 10:00:00'),
         ('sm-t3', 'st-rice', 'wastage', -1, NULL, 'kot_cancel', 'Dropped', '${today}', '${today} 11:00:00');`,
    );
    // What a figure of the tab shows under its label.
    const figure = (label) => stock.locator('p.text-xs', { hasText: new RegExp(`^${label}$`) }).locator('xpath=following-sibling::p');
    const saved = async (name) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Excel', exact: true }).click()]);
      assert.equal(download.suggestedFilename(), name);
    };
    await stock.getByRole('tab', { name: 'Opening Balance' }).click();
    await stock.getByRole('tablist', { name: 'Opening balance items' }).getByRole('tab', { name: 'Liquor', exact: true }).click();
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await toast(page, 'Thermal print not available for this report type').waitFor();
    assert.equal(stockPreviews.length, 1, 'no thermal print away from the overview');
    await figure('Total Value').getByText('₹3,600.00').waitFor();
    assert.equal(await figure('Records').innerText(), '1');
    const balances = watchCalls(page, 'get_opening_balance_report');
    await saved('opening-balance-report.xlsx');
    assert.ok(balances.length >= 1, 'the opening balance file reads the opening balance');
    await shots(page, 'reports-stock-opening-balance');

    await stock.getByRole('tab', { name: 'Movements', exact: true }).click();
    await figure('Net Change').getByText('2', { exact: true }).waitFor();
    assert.deepEqual([await figure('Movements').innerText(), await figure('Total In').innerText(), await figure('Total Out').innerText()], ['3', '4', '-2']);
    await saved(`stock-movement-report-${today}-to-${today}.xlsx`);
    await stock.getByRole('tab', { name: 'Wastage', exact: true }).click();
    await figure('Total Wastage Value').getByText('₹50.00').waitFor();
    assert.deepEqual([await figure('Incidents').innerText(), await figure('Pending Approvals').innerText()], ['1', '0']);
    await saved(`wastage-report-${today}.xlsx`);
    await shots(page, 'reports-stock-wastage');
    await stock.getByRole('tab', { name: 'Full Inventory' }).click();
    await stock.getByText(/in one file/).waitFor();
    await figure('Net Change').getByText('2', { exact: true }).waitFor();
    await saved(`inventory-report-${today}-to-${today}.xlsx`);
    // Through the host, a report's dates are checked before its session, and the food wastage lists answer any session.
    for (const cmd of ['get_stock_movement_report', 'get_wastage_report', 'get_food_cost_report', 'get_supplier_performance_report']) {
      assert.deepEqual(await invokeInPage(page, cmd, { token: 'no-such-session', startDate: today, endDate: '2026/01-01' }), { error: 'Invalid date format. Use YYYY-MM-DD' }, cmd);
    }
    assert.deepEqual(await invokeInPage(page, 'get_opening_balance_report', { token: 'no-such-session' }), { error: 'Invalid or expired session' });
    assert.deepEqual(await invokeInPage(page, 'get_pending_food_wastages', { token }), { ok: [] });
    assert.equal((await invokeInPage(page, 'get_supplier_performance_report', { token, startDate: today, endDate: today })).ok.totalSuppliers, 0);

    // Discounts: a workbook of the range, downloaded under the desktop's name.
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Discounts' }).click();
    const [discounts] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Excel', exact: true }).click()]);
    assert.equal(discounts.suggestedFilename(), `discount-report-${today}-to-${today}.xlsx`);
    const book = xlsx.read(readFileSync(await discounts.path()), { type: 'buffer' });
    assert.deepEqual(book.SheetNames, ['Summary']);
    const summary = xlsx.utils.sheet_to_json(book.Sheets.Summary, { header: 1 }).flat();
    for (const cell of ['Discount Analysis Report', 'Impact Analysis', 'Net Impact %']) assert.ok(summary.includes(cell), cell);

    // Staff: the authorization log narrowed by action, and two people side by side.
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Staff' }).click();
    const staff = page.getByTestId('staff-panel');
    await staff.getByRole('tab', { name: 'Auth Log' }).click();
    const log = staff.getByTestId('authorization-log');
    await log.getByText('order ORD-41').waitFor();
    await log.getByRole('cell', { name: 'Order cancel' }).waitFor();
    await shots(page, 'reports-staff-auth-log');
    await log.getByLabel('Action').selectOption('price_override');
    await log.getByText('No authorization events in this range').waitFor();

    await staff.getByRole('tab', { name: 'Compare' }).click();
    const compare = staff.getByTestId('staff-compare');
    await compare.getByLabel('Staff A').waitFor();
    const names = await compare.getByLabel('Staff A').locator('option').allTextContents();
    assert.equal(names[0], 'Select Staff');
    await compare.getByLabel('Staff A').selectOption({ index: 1 });
    await compare.getByLabel('Staff B').selectOption({ index: 2 });
    const table = compare.getByRole('table');
    await table.waitFor();
    const rows = await table.getByRole('row').allInnerTexts();
    assert.deepEqual(rows.slice(1).map((r) => r.split('\t')[0]), ['Orders', 'Revenue', 'Avg Order', 'Items Sold', 'KOTs', 'Avg KOT Time', 'Discounts']);
    assert.match(rows.find((r) => r.startsWith('Revenue')), /₹900\.00\s+₹400\.00|₹400\.00\s+₹900\.00/);
    const revenue = table.locator('tr', { has: page.getByRole('cell', { name: 'Revenue', exact: true }) });
    assert.deepEqual(await revenue.locator('[data-better]').allInnerTexts(), ['₹900.00'], 'the higher revenue is marked');
    await shots(page, 'reports-staff-compare');

    assert.deepEqual(errors.filter((e) => !/^Failed to load resource|^Print preview failed:/.test(String(e))), []);
    await context.close();
  });

  it('shows each range tab its figures on screen, not only its buttons', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const token = await sessionToken(page);
    const { ok: today } = await invokeInPage(page, 'get_current_business_date', { token });
    runSql(
      h.dataDir,
      order('o1', 'completed', today, 'owner', 900) +
        `UPDATE orders SET discount_amount = 100, table_number = (SELECT table_number FROM tables LIMIT 1) WHERE id = 'o1';` +
        `INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, status, created_at) SELECT 'l1', 'o1', id, name, 2, 500, 1000, 5, 'served', '${today}T13:00:00+05:30' FROM menu_items LIMIT 1;`,
    );
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const tab = (name) => page.getByRole('tab', { name, exact: true }).click();

    await tab('Sales Summary');
    const sales = page.getByTestId('sales-summary-panel');
    await sales.getByText('Gross Sales').waitFor();
    await sales.getByText('By Payment Method').waitFor();
    await shots(page, 'reports-sales-summary');
    await tab('Items Sale');
    await page.getByTestId('items-panel').getByText('Top Sellers').waitFor();
    await tab('More');
    for (const [name, panel, text] of [
      ['Tax/GST', 'tax-figures-panel', 'Tax Components'],
      ['Tables', 'tables-panel', 'Avg Stay'],
      ['Discounts', 'discounts-panel', 'Total Discounts'],
      ['KOT', 'kot-panel', 'By Station'],
      ['Refunds', 'refunds-panel', 'Credit Note Register'],
    ]) {
      await tab(name);
      await page.getByTestId(panel).getByText(text).first().waitFor();
      await shots(page, `reports-${panel}`);
    }
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
