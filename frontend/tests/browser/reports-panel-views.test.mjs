// The Reports panel on the primary terminal: the All Terminals view with its sections and its
// settled-day history, the Stock tab's pickers, the inventory report views with their figures,
// charts and files, and the Staff tab's Auth Log and Compare.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import xlsx from 'xlsx';
import { becomePrimary, chromium, eventually, host, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { downloadFrom, invokeInPage, seenToast, sessionToken, watchCalls } from './harness.mjs';


function shiftDay(date, days) {
  const d = new Date(`${date}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}
const dayBefore = (date) => shiftDay(date, -1);

const order = (id, status, date, by, total, hour = '13') =>
  `INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, grand_total, created_by, created_at, updated_at) VALUES ('${id}', '${id.toUpperCase()}', 'dine_in', '${status}', 'T1', '${date}', ${total}, ${total}, (SELECT id FROM users WHERE role = '${by}' LIMIT 1), '${date}T${hour}:00:00+05:30', '${date}T${hour}:00:00+05:30');` +
  (status === 'completed' ? `INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES ('p-${id}', '${id}', ${total}, 'cash', 'completed', '${date}T${hour}:05:00+05:30');` : '');

// A day of stock: a gin taken in with one bottle open and poured, a rum bottle broken, rice
// used and dropped, milk about to expire and wasted, two food wastage records (one pending),
// a sale with and one without a recipe, and two suppliers' deliveries (one late).
function inventorySeed(today, soon) {
  return `
DELETE FROM stock_movements;
INSERT INTO suppliers (id, name, is_active) VALUES ('sup-spirit', 'Spirit House', 1), ('sup-farm', 'Green Farm', 1);
INSERT INTO storage_locations (id, name, is_active, display_order) VALUES ('loc-bar2', 'Back Bar', 1, 9);
INSERT INTO stock_items (id, name, sku, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, expiry_date, is_liquor, bottle_size_ml, current_sealed_bottles, current_open_bottles) VALUES
  ('st-gin', 'Test Gin', 'GIN-1', 'bottle', 3, 0, 900, 'sup-spirit', NULL, 1, 750, 2, 1),
  ('st-rum', 'Test Rum', NULL, 'bottle', 1, 0, 600, NULL, NULL, 1, 750, 1, 0),
  ('st-rice', 'Test Rice', 'RICE-1', 'kg', 4, 10, 50, 'sup-farm', NULL, 0, NULL, 0, 0),
  ('st-milk', 'Test Milk', NULL, 'litre', 6, 0, 60, NULL, '${soon}', 0, NULL, 0, 0);
INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, opened_by, initial_ml, current_ml, status, created_at) VALUES
  ('ob-gin', 'st-gin', (SELECT id FROM storage_locations ORDER BY display_order LIMIT 1), 750, '${today}T09:00:00+05:30', NULL, 750, 350, 'open', '${today} 09:00:00');
INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, reason, created_by, business_date, created_at) VALUES
  ('sm-gin', 'st-gin', 'stock_in', 3, 900, 'initial', 'opening_stock', 'owner', '${today}', '${today} 09:00:00'),
  ('sm-rice-in', 'st-rice', 'stock_in', 6, 50, 'initial', 'opening_stock', 'owner', '${today}', '${today} 09:30:00'),
  ('sm-rice-out', 'st-rice', 'stock_out', -2, NULL, NULL, 'prep', NULL, '${today}', '${today} 10:00:00'),
  ('sm-rice-drop', 'st-rice', 'wastage', -1, NULL, 'kot_cancel', 'Dropped', NULL, '${today}', '${today} 11:00:00');
INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value, reason, status, recorded_by, business_date) VALUES
  ('fw-1', 'st-milk', (SELECT id FROM storage_locations LIMIT 1), (SELECT id FROM food_waste_categories ORDER BY sort_order LIMIT 1), 2, 'litre', 120, 'Spoiled', 'approved', 'owner', '${today}'),
  ('fw-2', 'st-rice', (SELECT id FROM storage_locations LIMIT 1), (SELECT id FROM food_waste_categories ORDER BY sort_order LIMIT 1 OFFSET 1), 0.6, 'kg', 30, 'Overcooked', 'pending', 'owner', '${today}');
INSERT INTO categories (id, name, display_order, is_active) VALUES ('cat-t', 'Test Kitchen', 99, 1);
INSERT INTO menu_items (id, category_id, name, price, display_order) VALUES ('mi-pulao', 'cat-t', 'Test Pulao', 100, 1), ('mi-salad', 'cat-t', 'Test Salad', 80, 2);
INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('rc-pulao', 'mi-pulao', 'st-rice', 0.8, 'kg');
INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, grand_total, created_at, updated_at) VALUES ('o-fc', 'O-FC', 'dine_in', 'completed', 'T1', '${today}', 280, 280, '${today}T13:00:00+05:30', '${today}T13:00:00+05:30');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, food_cost, status, created_at) VALUES
  ('oi-p', 'o-fc', 'mi-pulao', 'Test Pulao', 2, 100, 200, 5, 40, 'served', '${today}T13:00:00+05:30'),
  ('oi-s', 'o-fc', 'mi-salad', 'Test Salad', 1, 80, 80, 5, NULL, 'served', '${today}T13:00:00+05:30');
INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES ('bp-1', 'ob-gin', 60, 'sale', 350, '${today} 20:00:00');
INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, quantity_bottles, estimated_value, reason, status, recorded_by, business_date) VALUES
  ('bw-1', 'st-rum', (SELECT id FROM storage_locations LIMIT 1), 'breakage', 50, 1, 640, 'Dropped crate', 'approved', 'owner', '${today}');
INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, received_date, total) VALUES
  ('po-1', 'PO-T-1', 'sup-spirit', 'received', '${today} 00:00:00', '${today} 00:00:00', '${today} 15:00:00', 5400),
  ('po-2', 'PO-T-2', 'sup-farm', 'received', '${today} 00:00:00', '${today} 00:00:00', '${soon} 10:00:00', 800);
`;
}

/**
 * Both sizes, looked at by whoever runs the suite. A `wide` view is shot from its top, and
 * also at 1440x900 from its top and its end (the panel scrolls inside the window).
 */
async function shots(page, name, { wide = false } = {}) {
  const top = () => (wide ? page.getByRole('heading', { name: 'Reports' }).scrollIntoViewIfNeeded() : undefined);
  await top();
  await shot(page, `${name}-1280x800`);
  await page.setViewportSize({ width: 1024, height: 768 });
  await top();
  await shot(page, `${name}-1024x768`);
  if (wide) {
    await page.setViewportSize({ width: 1440, height: 900 });
    await top();
    await shot(page, `${name}-1440x900`);
    await page.mouse.move(720, 600);
    await page.mouse.wheel(0, 20_000);
    await shot(page, `${name}-1440x900-end`);
    await top();
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** A summary card's text: its title, value and subtitle on their lines. */
const cardText = async (scope, title) => (await scope.getByRole('group', { name: title, exact: true }).innerText()).split('\n').map((l) => l.trim()).filter(Boolean);

/** A table's body rows as their cells' texts. */
async function tableRows(scope, name) {
  const rows = scope.getByRole('table', { name, exact: true }).locator('tbody tr');
  return Promise.all((await rows.all()).map(async (r) => (await r.locator('td').allInnerTexts()).map((c) => c.trim())));
}

describe('Reports panel views', () => {
  it('shows the whole restaurant on the primary, the stock pickers and the staff log and comparison', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET print_preview_enabled = 1 WHERE id = 1');
    const { page, errors, context } = await signIn(h);
    const token = await sessionToken(page);
    await becomePrimary(page, h);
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
    await view.getByRole('region', { name: 'Adjustments' }).getByText('Voids & Items Cancelled').waitFor();
    const history = page.getByTestId('consolidated-z-history');
    await history.getByText('Consolidated Z-Report History').waitFor();
    const settled = history.getByTestId('consolidated-settled-day');
    await settled.getByText(yesterday.split('-').reverse().join('-')).waitFor();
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
    // The overview's figures: the stock commands answer on this terminal.
    await stock.getByRole('region', { name: 'All Inventory Items' }).waitFor();
    for (const figure of ['Total Items', 'Low Stock', 'Active Alerts', 'Stock Value']) assert.ok(await stock.getByRole('group', { name: figure, exact: true }).isVisible(), figure);
    await stock.getByLabel('Item type').selectOption('non-liquor');
    assert.equal(await stock.getByLabel('Item type').inputValue(), 'non-liquor');
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await (await Promise.race([
      page.getByRole('dialog', { name: 'Stock Overview - Thermal Print Preview' }).waitFor().then(() => 'preview'),
      seenToast(page, 'Failed to generate thermal print preview').then(() => 'failed'),
    ]));
    assert.equal(stockPreviews.length, 1);
    assert.equal(stockPreviews[0].itemType, 'non_liquor');
    assert.equal('paperWidth' in stockPreviews[0], false);
    const preview = page.getByRole('dialog', { name: 'Stock Overview - Thermal Print Preview' });
    if (await preview.isVisible()) await preview.getByRole('button', { name: 'Close' }).first().click();
    await shots(page, 'reports-stock-overview', { wide: true });
    // Through the host, a report's dates are checked before its session, and the food wastage lists answer any session.
    for (const cmd of ['get_stock_movement_report', 'get_wastage_report', 'get_food_cost_report', 'get_supplier_performance_report']) {
      assert.deepEqual(await invokeInPage(page, cmd, { token: 'no-such-session', startDate: today, endDate: '2026/01-01' }), { error: 'Invalid date format. Use YYYY-MM-DD' }, cmd);
    }
    assert.deepEqual(await invokeInPage(page, 'get_opening_balance_report', { token: 'no-such-session' }), { error: 'Invalid or expired session' });
    assert.deepEqual(await invokeInPage(page, 'get_pending_food_wastages', { token }), { ok: [] });
    assert.equal((await invokeInPage(page, 'get_supplier_performance_report', { token, startDate: today, endDate: today })).ok.totalSuppliers, 0);

    // Discounts: a workbook of the range, downloaded under the desktop's name.
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Discounts' }).click();
    const discounts = await downloadFrom(page, page.getByRole('button', { name: 'Excel', exact: true }));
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

  it('shows every inventory report view with its figures, charts and files, and the liquor register in bottles and in ml', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const token = await sessionToken(page);
    const { ok: today } = await invokeInPage(page, 'get_current_business_date', { token });
    const soon = shiftDay(today, 2);
    runSql(h.dataDir, inventorySeed(today, soon));
    // Six open alerts, and one read and one resolved that the overview leaves out; a deleted
    // item (kept as inactive) is no longer stock, low as it was when deleted.
    runSql(
      h.dataDir,
      `INSERT INTO stock_items (id, name, sku, unit, current_stock, minimum_stock, cost_per_unit, is_liquor, is_active) VALUES ('st-gone', 'Test Gone Flour', 'GONE-1', 'kg', 1, 5, 40, 0, 0);
       DELETE FROM stock_alerts;
       INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, is_read, is_resolved, created_at) VALUES
        ('al-1', 'st-rice', 'low_stock', 'Test Rice is running low', 0, 0, '${today} 08:00:00'),
        ('al-2', 'st-rice', 'low_stock_location', 'Back Bar is short of rice', 0, 0, '${today} 08:01:00'),
        ('al-3', 'st-milk', 'expiry_warning', 'Test Milk expires soon', 0, 0, '${today} 08:02:00'),
        ('al-4', 'st-gin', 'stock_drift', 'Gin book and shelf differ', 0, 0, '${today} 08:03:00'),
        ('al-5', 'st-rum', 'auto_reorder', 'Rum reorder drafted', 0, 0, '${today} 08:04:00'),
        ('al-6', 'st-milk', 'low_stock', 'Test Milk is running low', 0, 0, '${today} 08:05:00'),
        ('al-7', 'st-gin', 'low_stock', 'read and kept', 1, 0, '${today} 08:06:00'),
        ('al-8', 'st-rum', 'low_stock', 'read and kept too', 1, 1, '${today} 08:07:00');`,
    );
    const saved = async (name) => {
      const download = await downloadFrom(page, page.getByRole('button', { name: 'Excel', exact: true }));
      assert.equal(download.suggestedFilename(), name);
      return xlsx.read(readFileSync(await download.path()), { type: 'buffer' });
    };

    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tablist', { name: 'Report' }).getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Stock' }).click();
    const stock = page.getByTestId('stock-panel');
    const subTabs = await stock.getByRole('tablist', { name: 'Stock report' }).getByRole('tab').allInnerTexts();
    assert.deepEqual(subTabs, ['Overview', 'Movements', 'Opening Balance', 'Wastage', 'Food Cost', 'Alerts', 'Supplier Performance', 'Full Inventory']);
    const subTab = (name) => stock.getByRole('tablist', { name: 'Stock report' }).getByRole('tab', { name, exact: true }).click();

    // Overview: every item and the open alerts at a glance, the items searched and narrowed.
    const stockOverview = stock.getByTestId('stock-overview');
    const everything = page.getByRole('region', { name: 'All Inventory Items' });
    await everything.waitFor();
    const counts = JSON.parse(querySql(h.dataDir, 'SELECT COUNT(*) AS n, SUM(is_liquor) AS liquor FROM stock_items WHERE is_active = 1'))[0];
    assert.deepEqual(await cardText(stockOverview, 'Total Items'), ['Total Items', String(counts.n), 'In inventory']);
    assert.deepEqual(await cardText(stockOverview, 'Active Alerts'), ['Active Alerts', '6', 'Unresolved']);
    await everything.getByText(`All Inventory Items (${counts.n})`).waitFor();
    await everything.getByText(`Liquor Items (${counts.liquor})`).waitFor();
    assert.equal(await stockOverview.getByText('Test Gone Flour').count(), 0, 'a deleted item is not listed');
    await everything.getByLabel('Search name, SKU, supplier...').fill('green farm');
    await everything.getByText('All Inventory Items (1)').waitFor();
    assert.deepEqual(await tableRows(everything, 'Non-Liquor Items'), [['Test Rice', 'RICE-1', 'kg', '4', '10', '₹50.00', '₹200.00', 'Green Farm', 'Low']]);
    assert.equal(await everything.getByRole('table', { name: 'Liquor Items', exact: true }).count(), 0, 'a table without rows is left out');
    assert.match(await everything.getByRole('table', { name: 'Non-Liquor Items' }).locator('td').nth(3).locator('span').getAttribute('class'), /text-red-600/);
    await everything.getByLabel('Search name, SKU, supplier...').fill('TEST ');
    await everything.getByLabel('Item type').selectOption('liquor');
    await everything.getByText('All Inventory Items (2)').waitFor();
    assert.deepEqual(await tableRows(everything, 'Liquor Items'), [
      ['Test Gin', 'GIN-1', '2', '1 (350ml)', '750ml', '₹900.00', '₹2,220.00', 'Spirit House', 'OK'],
      ['Test Rum', '-', '1', '0', '750ml', '₹600.00', '₹600.00', '-', 'OK'],
    ]);
    await everything.getByLabel('Status').selectOption('low');
    await everything.getByText('No items match your search').waitFor();
    await everything.getByLabel('Item type').selectOption('all');
    await everything.getByLabel('Status').selectOption('all');
    const lowCard = stockOverview.getByRole('region', { name: 'Low Stock Items' });
    await lowCard.getByTestId('overview-low-item').filter({ hasText: 'Test Rice' }).getByText('(RICE-1)').waitFor();
    assert.match(await lowCard.getByTestId('overview-low-item').filter({ hasText: 'Test Rice' }).innerText(), /4 \/ 10 kg\s*Low/);
    const alertCard = stockOverview.getByRole('region', { name: 'Active Alerts' });
    assert.equal(await alertCard.getByTestId('overview-alert').count(), 5);
    await alertCard.getByText('And 1 more alerts...').waitFor();
    // A stored alert type reads as words, never as its code.
    await alertCard.getByTestId('overview-alert').filter({ hasText: 'Back Bar is short of rice' }).getByText('Low Stock at Location', { exact: true }).waitFor();
    assert.equal(await alertCard.getByText(/low_stock|read and kept/).count(), 0, 'a read or resolved alert is not listed, and no code shows');
    await shots(page, 'reports-stock-overview-figures', { wide: true });
    await alertCard.scrollIntoViewIfNeeded();
    await shots(page, 'reports-stock-overview-lists');

    // Movements: the range's cards, a liquor stock-in read as its sealed and open bottles, and the type filter sent only when chosen.
    const movementCalls = watchCalls(page, 'get_stock_movement_report');
    await subTab('Movements');
    const movements = page.getByTestId('stock-movements-view');
    await movements.getByText('Movement History (4)').waitFor();
    // Bottles and kilograms never add up: a total over both reads in money, one over kilograms in them.
    assert.deepEqual(await cardText(movements, 'Total In'), ['Total In', '₹3,000.00', 'Mixed units: bottle, kg']);
    assert.deepEqual(await cardText(movements, 'Total Out'), ['Total Out', '-2.0 kg', '-₹100.00']);
    assert.deepEqual(await cardText(movements, 'Net Change'), ['Net Change', '—', 'Mixed units: bottle, kg']);
    assert.deepEqual(await cardText(movements, 'Wastage Value'), ['Wastage Value', '-₹50.00', '-1.0 kg']);
    const history = await tableRows(movements, 'Movement History');
    assert.deepEqual(history.find((r) => r[1] === 'Test Gin (GIN-1)'), [today, 'Test Gin (GIN-1)', 'Stock In', '2 closed + 1 open (350ml)', '₹900.00', '₹2,700.00', 'Opening Stock', 'Owner']);
    assert.deepEqual(history.find((r) => r[2] === 'Stock Out'), [today, 'Test Rice (RICE-1)', 'Stock Out', '-2 kg', '₹50.00', '-₹100.00', 'Prep', '-']);
    assert.equal('movementType' in movementCalls.at(-1), false, 'All Types sends no type');
    await shots(page, 'reports-stock-movements', { wide: true });
    await movements.getByLabel('Movement type').selectOption('wastage');
    await movements.getByText('Movement History (1)').waitFor();
    assert.equal(movementCalls.at(-1).movementType, 'wastage');
    assert.equal('stockItemId' in movementCalls.at(-1), false, 'the view never sends a stock item');
    await movements.getByLabel('Reason').selectOption('customer_return');
    await movements.getByText('No movements found').waitFor();
    assert.equal(movementCalls.at(-1).reason, 'customer_return');
    assert.equal((await saved(`stock-movement-report-${today}-to-${today}.xlsx`)).SheetNames[0], 'Summary');

    // Opening balance: the filter keeps the liquor records and recomputes both cards; no thermal print away from the overview.
    await subTab('Opening Balance');
    const opening = page.getByTestId('opening-balance-view');
    await opening.getByText('Opening Balance Records (2)').waitFor();
    assert.deepEqual(await cardText(opening, 'Total Value'), ['Total Value', '₹3,000.00', 'Opening stock value']);
    await opening.getByLabel('Item type').selectOption('liquor');
    await opening.getByText('Opening Balance Records (1)').waitFor();
    assert.deepEqual(await cardText(opening, 'Total Items'), ['Total Items', '1', 'Opening balance entries']);
    assert.deepEqual(await cardText(opening, 'Total Value'), ['Total Value', '₹2,700.00', 'Opening stock value']);
    assert.deepEqual(await tableRows(opening, 'Opening Balance Records'), [['Test Gin', 'GIN-1', 'bottle', '3', '₹900.00', '₹2,700.00', '-', today, 'Owner']]);
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await seenToast(page, 'Thermal print not available for this report type');
    await shots(page, 'reports-stock-opening-balance', { wide: true });
    const liquorBook = await saved('opening-balance-report.xlsx');
    assert.deepEqual(liquorBook.SheetNames, ['Opening Balance'], 'the file follows the chosen item type');

    // Wastage: the movements and the food records together, shares in the pie's labels.
    await subTab('Wastage');
    const wastage = page.getByTestId('stock-wastage-view');
    await wastage.getByRole('group', { name: 'Total Wastage' }).getByText('₹200.00').waitFor();
    assert.deepEqual(await cardText(wastage, 'Incidents'), ['Incidents', '3', 'Wastage events']);
    assert.deepEqual(await cardText(wastage, 'Avg / Incident'), ['Avg / Incident', '₹66.67', 'Per event']);
    const reasons = wastage.getByRole('img', { name: 'Wastage by Reason' });
    assert.deepEqual(await reasons.locator('text').allTextContents(), ['Spoiled (60.0%)', 'Dropped (25.0%)', 'Overcooked (15.0%)']);
    assert.deepEqual(await reasons.locator('path').evaluateAll((ps) => ps.map((p) => p.getAttribute('fill'))), ['#6366f1', '#f59e0b', '#10b981']);
    assert.deepEqual(await tableRows(wastage, 'Top Wasted Items'), [['Test Milk', '2.0 litre', '₹120.00', '1'], ['Test Rice (RICE-1)', '1.6 kg', '₹80.00', '2']]);
    await shots(page, 'reports-stock-wastage', { wide: true });
    assert.deepEqual((await saved(`wastage-report-${today}.xlsx`)).SheetNames, ['Summary', 'By Source', 'By Reason', 'By Category', 'Non-Liquor']);

    // Food cost: the restaurant's target in the placeholder and its card; a typed target reloads and recolours.
    const foodCalls = watchCalls(page, 'get_food_cost_report');
    await subTab('Food Cost');
    const food = page.getByTestId('food-cost-view');
    await food.getByRole('group', { name: 'Food Cost %' }).first().getByText('28.6%').waitFor();
    assert.equal('targetPercentage' in foodCalls.at(-1), false, 'an empty target box sends no target');
    assert.equal(foodCalls.at(-1).costMode, 'historical');
    assert.equal(await food.getByRole('spinbutton', { name: 'Target %' }).getAttribute('placeholder'), '33%');
    assert.deepEqual(await cardText(food, 'Target %'), ['Target %', '33.0%', 'Goal']);
    assert.deepEqual(await cardText(food, 'Variance'), ['Variance', '-4.4%', 'Under target']);
    assert.deepEqual(await cardText(food, 'Total Food Cost'), ['Total Food Cost', '₹80.00', 'Revenue: ₹280.00']);
    const itemCost = (name) => food.getByRole('table', { name: 'Cost by Item' }).locator('tr', { hasText: name }).locator('td').nth(5).locator('span');
    assert.match(await itemCost('Test Pulao').getAttribute('class'), /text-red-600/);
    assert.match(await itemCost('Test Salad').getAttribute('class'), /text-green-600/);
    assert.deepEqual(await tableRows(food, 'Items Without Recipes'), [['Test Salad', '1', '₹80.00']]);
    await food.getByText('These items had orders during this period but have no recipe defined — food cost is untracked for them.').waitFor();
    const trend = food.getByRole('img', { name: 'Daily Food Cost Trend' });
    assert.deepEqual(await trend.locator('[data-series]').evaluateAll((ps) => ps.map((p) => [p.dataset.series, p.getAttribute('stroke'), p.getAttribute('stroke-dasharray')])), [
      ['Target', '#ef4444', '5 5'],
      ['Food Cost %', '#6366f1', null],
    ]);
    assert.ok((await trend.locator('text').allTextContents()).includes(today.slice(5)), 'the day is shown without its year');
    // The drill-down: its own bands (28.6% is yellow), any number of categories open.
    const drill = food.getByTestId('food-cost-drill-down');
    assert.deepEqual(await cardText(drill, 'Overall Revenue'), ['Overall Revenue', '₹280.00']);
    await drill.getByRole('button', { name: 'Test Kitchen' }).click();
    await drill.getByText('Test Pulao').waitFor();
    assert.match(await drill.locator('tr', { hasText: 'Test Kitchen' }).locator('td').nth(4).locator('span').getAttribute('class'), /text-yellow-600/);
    assert.match(await drill.locator('tr', { hasText: 'Test Pulao' }).locator('td').nth(4).locator('span').getAttribute('class'), /text-red-600/);
    await shots(page, 'reports-stock-food-cost', { wide: true });
    await food.getByRole('spinbutton', { name: 'Target %' }).fill('32.5');
    await eventually(() => assert.equal(foodCalls.at(-1).targetPercentage, 32.5));
    await food.getByRole('group', { name: 'Target %' }).getByText('32.5%').waitFor();
    await food.getByLabel('Cost Mode').selectOption('current');
    await eventually(() => assert.equal(foodCalls.at(-1).costMode, 'current'));
    assert.equal(foodCalls.at(-1).targetPercentage, 32.5);
    // The view saves its own file, costed as shown: the food cost, with the dishes sold without a recipe.
    const foodBook = await saved(`food-cost-report-${today}-to-${today}.xlsx`);
    assert.deepEqual(foodBook.SheetNames, ['Food Cost', 'Without Recipes']);
    const foodRows = xlsx.utils.sheet_to_json(foodBook.Sheets['Food Cost'], { header: 1 });
    assert.deepEqual(['Cost Mode', 'Target %'].map((label) => foodRows.find((r) => r[0] === label)?.[1]), ['Current ingredient cost', '32.5%']);

    // Alerts: low stock with its worked figures, expiry with its badge.
    await subTab('Alerts');
    const alerts = page.getByTestId('stock-alerts-view');
    await alerts.getByRole('table', { name: 'Low Stock Items' }).waitFor();
    assert.deepEqual(await tableRows(alerts, 'Low Stock Items'), [['Test Rice', 'RICE-1', '4 kg', '10 kg', '6.0', '16.0', '₹800.00', 'Green Farm']]);
    const { ok: expiring } = await invokeInPage(page, 'get_expiry_alerts', { token });
    assert.equal(expiring.items[0].urgency, 'critical');
    assert.deepEqual(await tableRows(alerts, 'Expiring Items'), [['Test Milk', soon, String(expiring.items[0].daysLeft), 'Critical', '6 litre', '₹360.00', '-']]);
    await shots(page, 'reports-stock-alerts', { wide: true });
    assert.deepEqual((await saved('stock-alerts-report.xlsx')).SheetNames, ['Low Stock', 'Expiry Alerts']);

    // Supplier performance: punctuality coloured by its bands.
    await subTab('Supplier Performance');
    const suppliers = page.getByTestId('supplier-performance-view');
    await suppliers.getByRole('table', { name: 'Supplier performance' }).waitFor();
    assert.deepEqual(await cardText(suppliers, 'Total Spend'), ['Total Spend', '₹6,200.00']);
    assert.deepEqual(await cardText(suppliers, 'Avg On-Time %'), ['Avg On-Time %', '50.0%']);
    const supplierRows = await tableRows(suppliers, 'Supplier performance');
    assert.deepEqual(supplierRows.map((r) => r.slice(0, 4)), [['Spirit House', '1', '₹5,400.00', '100.0%'], ['Green Farm', '1', '₹800.00', '0.0%']]);
    const onTime = (name) => suppliers.locator('tr', { hasText: name }).locator('td').nth(3).locator('span').getAttribute('class');
    assert.match(await onTime('Spirit House'), /text-green-600/);
    assert.match(await onTime('Green Farm'), /text-red-600/);
    await shots(page, 'reports-stock-supplier-performance', { wide: true });
    const supplierBook = await saved(`supplier-performance-report-${today}-to-${today}.xlsx`);
    assert.ok(xlsx.utils.sheet_to_json(supplierBook.Sheets['Supplier Performance'], { header: 1 }).some((r) => r[0] === 'Spirit House' && r[1] === 1));

    // Full inventory: what its file holds, on screen.
    await subTab('Full Inventory');
    const full = page.getByTestId('full-inventory-view');
    // Bottles and kilograms have no sum: the card names the units, as the Movements view does.
    const fullMovements = full.getByRole('region', { name: 'Stock Movements' });
    await fullMovements.getByRole('group', { name: 'Net Change' }).getByText('Mixed units: bottle, kg').waitFor();
    assert.deepEqual(await cardText(fullMovements, 'Net Change'), ['Net Change', '—', 'Mixed units: bottle, kg']);
    assert.deepEqual(await cardText(full.getByRole('region', { name: 'Wastage Summary' }), 'Incident Count'), ['Incident Count', '3']);
    assert.deepEqual(await cardText(full.getByRole('region', { name: 'Food Cost Analysis' }), 'Food Cost %'), ['Food Cost %', '28.6%']);
    await full.getByRole('table', { name: 'Low Stock Items' }).getByText('Test Rice').waitFor();
    await full.getByRole('table', { name: 'Expiring Items' }).getByText('Test Milk').waitFor();
    await shots(page, 'reports-stock-full-inventory', { wide: true });
    await saved(`inventory-report-${today}-to-${today}.xlsx`);

    // The More tab's wastage overview: the same report, with sources, pending approvals and categories.
    await page.getByRole('tablist', { name: 'More' }).getByRole('tab', { name: 'Wastage' }).click();
    const overview = page.getByTestId('wastage-overview');
    await overview.getByRole('group', { name: 'Pending Approvals' }).waitFor();
    assert.deepEqual(await cardText(overview, 'Pending Approvals'), ['Pending Approvals', '1', '₹30.00']);
    assert.deepEqual(await cardText(overview, 'Total Wastage'), ['Total Wastage', '₹200.00', 'Combined value']);
    assert.deepEqual(await overview.getByRole('img', { name: 'Wastage by Source' }).locator('text').allTextContents(), ['Bar/Liquor (25.0%)', 'Food (75.0%)']);
    assert.deepEqual(await overview.getByRole('list', { name: 'Wastage by Source legend' }).getByRole('listitem').allInnerTexts(), ['Bar/Liquor', 'Food']);
    assert.deepEqual(await tableRows(overview, 'Food Waste by Category'), [['Spoilage', '1', '₹120.00', '60.0%'], ['Expired', '1', '₹30.00', '15.0%']]);
    await shots(page, 'reports-wastage-overview', { wide: true });

    // The liquor register: bottles by default, litres on the switch, over every location.
    const liquorCalls = watchCalls(page, 'get_liquor_stock_report');
    await page.getByRole('tablist', { name: 'Report' }).getByRole('tab', { name: 'Liquor' }).click();
    const liquor = page.getByTestId('liquor-stock-view');
    await liquor.getByRole('table', { name: 'Liquor Stock Details' }).waitFor();
    assert.equal('locationId' in liquorCalls.at(-1), false, 'the register is asked for every location');
    await liquor.getByText('Figures cover all locations').waitFor();
    assert.equal(await liquor.getByLabel('Location').count(), 0, 'no location choice the register would ignore');
    await liquor.getByLabel('Search items').fill('test');
    const register = () => tableRows(liquor, 'Liquor Stock Details');
    await eventually(async () => assert.equal((await register()).length, 2));
    assert.deepEqual(await register(), [
      ['Test Gin\nSpirit House', '750ml', '-', '2 bottles + 410ml', '60ml', '-', '2 bottles + 350ml'],
      ['Test Rum', '750ml', '2 bottles + 50ml', '-', '-', '1 bottle + 50ml', '1 bottle'],
    ]);
    assert.deepEqual(await cardText(liquor, 'Opening Stock'), ['Opening Stock', '1.550L', '2 items']);
    assert.deepEqual(await cardText(liquor, 'Closing Stock'), ['Closing Stock', '2.600L', 'End of period']);
    assert.deepEqual(await liquor.locator('tfoot td').allInnerTexts(), ['Total (2 items)', '', '1.550L', '1.910L', '0.060L', '0.800L', '2.600L']);
    const tinted = await liquor.locator('tbody tr').evaluateAll((rows) => rows.filter((r) => r.className.includes('bg-yellow')).length);
    assert.equal(tinted, 0, 'rows that balance are not tinted');
    await shots(page, 'reports-liquor-stock-bottles', { wide: true });
    await liquor.getByRole('switch', { name: 'Show as ml only' }).click();
    await eventually(async () => assert.deepEqual((await register())[0], ['Test Gin\nSpirit House', '750ml', '0.000L', '1.910L', '0.060L', '-', '1.850L']));
    assert.deepEqual((await register())[1], ['Test Rum', '750ml', '1.550L', '-', '-', '0.800L', '0.750L']);
    await liquor.getByLabel('Supplier').selectOption({ label: 'Spirit House' });
    await eventually(async () => assert.deepEqual((await register()).map((r) => r[0]), ['Test Gin\nSpirit House']));
    assert.deepEqual(await cardText(liquor, 'Stock In'), ['Stock In', '1.910L', 'Received']);
    await shots(page, 'reports-liquor-stock-ml', { wide: true });
    await liquor.getByLabel('Search items').fill('no such bottle');
    await liquor.getByText('No liquor items found for the selected filters').waitFor();
    assert.equal((await saved(`liquor-stock-report-${today}-to-${today}.xlsx`)).SheetNames[0], 'Summary');

    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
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
        `INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, status, created_at) SELECT 'l1', 'o1', id, name, 2, 500, 1000, 5, 'served', '${today}T13:00:00+05:30' FROM menu_items LIMIT 1;` +
        // A second bill paid by UPI with one each of 21 more dishes: 22 different items sold.
        order('o2', 'completed', today, 'owner', 2100) +
        `UPDATE payments SET payment_method = 'upi' WHERE id = 'p-o2';` +
        `INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, status, created_at) SELECT 'l2-' || id, 'o2', id, name, 1, 100, 100, 5, 'served', '${today}T13:00:00+05:30' FROM menu_items WHERE id NOT IN (SELECT item_id FROM order_items) ORDER BY id LIMIT 21;` +
        `INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, cancelled_by_name, auth_level, amount_impact, created_at) VALUES ('c1', 'o1', 1, 'full_item', 'Guest left', 'owner', 'manager', 100, '${today}T13:30:00+05:30');`,
    );
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const tab = (name) => page.getByRole('tab', { name, exact: true }).click();

    await tab('Sales Summary');
    const sales = page.getByTestId('sales-summary-panel');
    await sales.getByText('Gross Sales').waitFor();
    await sales.getByText('By Payment Method').waitFor();
    await sales.getByRole('cell', { name: 'UPI', exact: true }).waitFor();
    await sales.getByRole('cell', { name: 'Dine-in', exact: true }).waitFor();
    assert.doesNotMatch(await sales.innerText(), /\bUpi\b|dine_in|Dine in/);
    await shots(page, 'reports-sales-summary');
    // Every item sold, the first twenty at once and the rest a click away.
    await tab('Items Sale');
    const items = page.getByTestId('items-panel');
    await items.getByText('Top 20 of 22 Items Sold').waitFor();
    assert.equal(await items.getByRole('row').count(), 21);
    await items.getByRole('button', { name: 'Show all 22 items' }).click();
    await items.getByText('Items Sold (22)').waitFor();
    assert.equal(await items.getByRole('row').count(), 23);
    await shots(page, 'reports-items-all');
    // What the bills sold, refunds not taken off: the dashboard counts after them, and each says which.
    await items.getByText('Items Sold (before refunds)').waitFor();
    // A From typed after To is refused out loud while the figures stay on the range the boxes held.
    const shown = (d) => d.split('-').reverse().join('-');
    const next = new Date(`${today}T12:00:00`);
    next.setDate(next.getDate() + 1);
    const tomorrow = `${String(next.getDate()).padStart(2, '0')}-${String(next.getMonth() + 1).padStart(2, '0')}-${next.getFullYear()}`;
    const from = page.getByLabel('From', { exact: true });
    await from.fill(tomorrow);
    await page.getByRole('alert').filter({ hasText: `From can't be after ${shown(today)}: it stays ${shown(today)}.` }).waitFor();
    await items.getByText('Top 20 of 22 Items Sold').or(items.getByText('Items Sold (22)')).waitFor();
    await shots(page, 'reports-from-after-to');
    await from.press('Tab');
    assert.equal(await from.inputValue(), shown(today));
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
    // One word per kind: a credit note is a refund, and no screen here calls one a void.
    const refunds = page.getByTestId('refunds-panel');
    await refunds.getByText('Refunds', { exact: true }).waitFor();
    assert.equal(await refunds.getByText('Voids').count(), 0);
    await tab('Cancels');
    const cancellations = page.getByTestId('cancellations-panel');
    await cancellations.getByRole('cell', { name: 'Item cancelled', exact: true }).waitFor();
    await cancellations.getByRole('cell', { name: 'Owner', exact: true }).waitFor();
    assert.doesNotMatch(await cancellations.innerText(), /full_item|\bowner\b/);
    await shots(page, 'reports-cancellations-panel');
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
