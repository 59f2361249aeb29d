// The bar transfer link's screens through the program's browser host, against a stand-in
// warehouse system on loopback: configure and test the link, skip the history it already
// holds, sync, make a stock item from the item the sync could not match, sync again, open a
// transfer's items, and read the history on the reports' Liquor tab.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { chromium, eventually, host, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';

const KEY = 'wh-live-5c1e';
const row = (dataDir, sql) => JSON.parse(querySql(dataDir, sql) || '[]')[0] ?? {};

const item = (id, name, qty, brand = null) => ({ item_id: id, item_name: name, item_barcode: null, item_size: 750, item_mrp: 900, brand_name: brand, item_qty: qty, item_value: 900 * qty });
const transfer = (id, items) => ({ transfer_id: id, transfer_date: '2025-03-14', transfer_time: '10:00:00', from_warehouse_name: 'Main', to_warehouse_name: 'Bar', items });

let warehouse;
let warehouseUrl;
const seen = [];

before(async () => {
  warehouse = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    seen.push({ path: url.pathname + url.search, key: req.headers['x-api-key'] ?? null });
    const send = (status, body) => {
      res.statusCode = status;
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify(body));
    };
    if (req.headers['x-api-key'] !== KEY) return send(401, { error: 'bad key' });
    const q = url.searchParams;
    if (q.get('action') === 'summary') return send(200, { success: true, total_transfers: 3, oldest_date: '2024-11-02', newest_date: '2025-03-01', max_id: 41 });
    if (q.get('action') === 'cursor_for_date') return send(200, { success: true, cursor_id: 30 });
    if (q.get('limit') === '1') return send(200, { success: true, transfers: [], has_more: true, last_id: 0 });
    if (q.get('since_id') === '41') {
      return send(200, { success: true, transfers: [transfer(42, [item(555, 'Highland Malt 12', 4, 'Glen Co')]), transfer(43, [item(907, 'House Vodka', 6)])], has_more: false, last_id: 43 });
    }
    return send(200, { success: true, transfers: [], has_more: false, last_id: 0 });
  });
  await new Promise((resolve) => warehouse.listen(0, '127.0.0.1', resolve));
  warehouseUrl = `http://127.0.0.1:${warehouse.address().port}/api/bar_transfers.php`;
});

after(() => new Promise((resolve) => warehouse.close(resolve)));

async function both(page, name) {
  await shot(page, `${name}-1280x800`);
  await page.setViewportSize({ width: 1024, height: 768 });
  await shot(page, `${name}-1024x768`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

// The link's screen is a tab of the inventory panel, opened from "More".
async function openBarSync(page) {
  await fromMoreMenu(page, 'Inventory');
  const panel = page.getByTestId('inventory-management');
  await panel.getByRole('tablist', { name: 'Inventory Management' }).getByRole('tab', { name: /^Bar Sync/ }).click();
  await panel.getByRole('button', { name: 'Sync Now' }).waitFor();
}

async function goTo(page, path) {
  await page.evaluate((p) => {
    window.history.pushState({}, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

describe('bar transfer screens', () => {
  it('configures, tests, skips the history, syncs, maps and reports', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, "INSERT INTO stock_items (id, name, sku, unit, current_stock, is_liquor, bottle_size_ml, is_active) VALUES ('stk-vodka', 'House Vodka', '907', 'bottle', 0, 1, 750, 1)");
    const { page, errors, context } = await signIn(h);
    await openBarSync(page);

    // Nothing configured: no sync, and the settings card starts closed.
    const syncNow = page.getByRole('button', { name: 'Sync Now' });
    await page.getByText('Configure API URL and API key above before syncing.').waitFor();
    assert.equal(await syncNow.isDisabled(), true);
    assert.equal(await page.getByLabel('API URL').count(), 0);
    await page.getByText('All items are mapped and synced. Run a sync to check for new transfers.').waitFor();
    await page.getByText('No sync history yet.').waitFor();

    await page.getByRole('button', { name: 'Connection Configuration' }).click();
    const save = page.getByRole('button', { name: 'Save Configuration' });
    assert.equal(await save.isDisabled(), true);
    await page.getByLabel('API URL').fill(`  ${warehouseUrl} `);
    await page.getByPlaceholder('Enter API key').fill(KEY);
    // A typed key is not a stored one.
    assert.equal(await syncNow.isDisabled(), true);
    await save.click();
    await seenToast(page, 'Configuration saved');
    await page.getByText('(configured)').waitFor();
    assert.equal(await page.getByPlaceholder('--------').inputValue(), '');
    const stored = row(h.dataDir, 'SELECT api_url, api_key FROM bar_transfer_config');
    assert.equal(stored.api_url, warehouseUrl);
    assert.ok(stored.api_key && !stored.api_key.includes(KEY));
    await eventually(async () => assert.equal(await syncNow.isDisabled(), false));

    // The test finds history on a link that never synced: skip all of it.
    await page.getByRole('button', { name: 'Test Connection' }).click();
    const dialog = page.getByRole('dialog', { name: 'Historical Transfers Found' });
    await dialog.getByText('There are 3 existing transfers from 2024-11-02 to 2025-03-01.', { exact: false }).waitFor();
    await both(page, 'bar-sync-historical-dialog');
    await dialog.getByRole('button', { name: /Sync From a Specific Date/ }).click();
    await dialog.getByText('Oldest transfer: 2024-11-02').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Set & Continue' }).isDisabled(), true);
    await dialog.getByRole('button', { name: 'Back' }).click();
    await dialog.getByRole('button', { name: /Skip All & Start Fresh/ }).click();
    await seenToast(page, 'Cursor set to skip all historical transfers');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('status').filter({ hasText: 'Connection successful' }).waitFor();
    assert.equal(row(h.dataDir, 'SELECT last_synced_transfer_id AS c FROM bar_transfer_config').c, 41);

    // The first sync books the vodka (matched by its SKU) and holds the malt back.
    await syncNow.click();
    await seenToast(page, 'Sync completed with errors');
    const result = page.getByRole('region', { name: 'Last Sync Result' });
    await result.getByText("Sync blocked: 1 unmapped item(s) - map items in 'Pending Sync' first").waitFor();
    await result.getByText('Highland Malt 12 (Glen Co) — 750 ml').waitFor();
    const unmapped = page.getByRole('region', { name: 'Unmapped' });
    await unmapped.getByText('Unmapped (1)').waitFor();
    await page.getByText('Transfer #43').waitFor();
    assert.equal(row(h.dataDir, "SELECT current_stock AS s, current_sealed_bottles AS b FROM stock_items WHERE id = 'stk-vodka'").s, 6);
    assert.equal(row(h.dataDir, 'SELECT last_synced_transfer_id AS c FROM bar_transfer_config').c, 41);
    await both(page, 'bar-sync-blocked');

    // An emptied name is refused; a named one becomes a stock item waiting for the sync.
    const name = unmapped.getByLabel('Name for Highland Malt 12');
    assert.equal(await name.inputValue(), 'Highland Malt 12');
    await unmapped.getByLabel('Select Highland Malt 12').check();
    await name.fill('  ');
    await unmapped.getByRole('button', { name: 'Create Selected (1)' }).click();
    await seenToast(page, 'All selected items must have a name');
    await name.fill('Highland Malt 12 Yr');
    await unmapped.getByRole('button', { name: 'Create Selected (1)' }).click();
    await seenToast(page, 'Created 1 stock items');
    await page.getByRole('region', { name: 'Awaiting Sync' }).getByText('Highland Malt 12 Yr').waitFor();
    assert.equal(row(h.dataDir, "SELECT sku, unit FROM stock_items WHERE name = 'Highland Malt 12 Yr'").sku, 'LIQ-555');

    // Within the minute the sync is refused; a minute later it books the held transfer.
    await syncNow.click();
    await seenToast(page, 'Sync failed');
    await page.getByText('Please wait', { exact: false }).first().waitFor();
    runSql(h.dataDir, "UPDATE bar_transfer_config SET last_sync_at = '2000-01-01 00:00:00'");
    await syncNow.click();
    await seenToast(page, 'Sync completed');
    await page.getByText('All items are mapped and synced. Run a sync to check for new transfers.').waitFor();
    await page.getByRole('button', { name: /Transfer #42/ }).click();
    await page.getByText('Synced Items (1)').waitFor();
    await page.getByRole('cell', { name: 'Highland Malt 12 Yr' }).waitFor();
    assert.equal(row(h.dataDir, 'SELECT last_synced_transfer_id AS c FROM bar_transfer_config').c, 43);
    await both(page, 'bar-sync-history-open');
    assert.ok(seen.every((s) => s.key === KEY));

    // The reports' Liquor tab reads the same history.
    await goTo(page, '/reports');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tab', { name: 'Liquor' }).click();
    await page.getByRole('tab', { name: 'Bar Sync' }).click();
    const report = page.getByRole('region', { name: 'Bar Sync report' });
    await report.getByText('100% success rate').waitFor();
    await report.getByText('#42').waitFor();
    await report.getByLabel('Search by Transfer ID').fill('43');
    await eventually(async () => assert.equal(await report.getByText('#42').count(), 0));
    await report.getByText('#43').click();
    await report.getByRole('columnheader', { name: 'Unit Cost' }).waitFor();
    await both(page, 'bar-sync-report');
    await report.getByLabel('Filter by status').selectOption('failed');
    await report.getByText('No sync history found for the selected filters').waitFor();

    // The one refused call is the sync inside the minute, which the page shows as a toast.
    assert.deepEqual(errors.filter((e) => !String(e).includes('/__host/invoke/sync_bar_transfers')), []);
    await context.close();
  });

  it('links in the mappings dialog only what fits the size, deletes a mapping and retries failed transfers', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(
      h.dataDir,
      "INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, bottle_size_ml, is_active) VALUES ('stk-rum', 'Dark Rum', 'bottle', 0, 1, 750, 1);" +
        "INSERT INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_size, php_brand_name, local_stock_item_id, auto_created, last_synced_at) VALUES " +
        "('m1', 1, 'Dark Rum 750', '750', 'Cane Co', 'stk-rum', 0, '2025-03-01 10:00:00')," +
        "('m2', 2, 'Dark Rum 1L', '1000', 'Cane Co', NULL, 1, NULL)," +
        "('m3', 3, 'Dark Rum Promo', '750', NULL, NULL, 1, NULL);" +
        "INSERT INTO bar_transfer_sync_log (id, php_transfer_id, items_processed, status, error_message, synced_at) VALUES ('l1', 120, 0, 'failed', 'Stock-in failed', '2025-03-01 09:00:00')," +
        "('l2', 135, 2, 'completed', NULL, '2025-03-01 10:00:00');",
    );
    const { page, errors, context } = await signIn(h, { width: 1024, height: 768 });
    await openBarSync(page);
    await page.getByRole('button', { name: 'View All Mappings' }).click();
    const dialog = page.getByRole('dialog', { name: /All Item Mappings/ });
    await dialog.getByText('3 total').waitFor();
    for (const label of ['All (3)', 'Unmapped (2)', 'Pending (0)', 'Synced (1)']) await dialog.getByRole('button', { name: label }).waitFor();
    await dialog.getByText('3 of 3 mappings shown').waitFor();

    // The 1-litre item may not join the rum already held to 750 ml; the 750 ml promo may.
    const litre = dialog.getByLabel('Stock item for Dark Rum 1L');
    assert.equal(await litre.locator('option', { hasText: 'Dark Rum (bottle)' }).isDisabled(), true);
    assert.equal(await litre.locator('option', { hasText: 'Dark Rum (bottle)' }).getAttribute('title'), "Not permitted - already mapped to size '750'");
    await shot(page, 'bar-sync-mappings-1024x768');
    await dialog.getByLabel('Stock item for Dark Rum Promo').selectOption('stk-rum');
    await seenToast(page, 'Mapped "Dark Rum Promo" successfully');
    await dialog.getByRole('button', { name: 'Pending (1)' }).click();
    await dialog.getByText('1 of 3 mappings shown').waitFor();
    await dialog.getByText('Never synced').waitFor();
    await dialog.getByRole('button', { name: 'All (3)' }).click();
    await dialog.getByLabel('Search mappings').fill('  CANE ');
    await dialog.getByText('2 of 3 mappings shown').waitFor();
    await dialog.getByLabel('Search mappings').fill('gin');
    await dialog.getByText('No items match your filters.').waitFor();
    await dialog.getByLabel('Search mappings').fill('');

    await dialog.getByRole('button', { name: 'Delete mapping for Dark Rum 750' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Item Mapping' });
    await confirm.getByText('Are you sure you want to delete the mapping for "Dark Rum 750"?', { exact: false }).waitFor();
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await seenToast(page, 'Mapping deleted');
    await dialog.getByText('2 total').waitFor();
    assert.equal(row(h.dataDir, "SELECT COUNT(*) AS n FROM stock_items WHERE id = 'stk-rum'").n, 1);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // One failed transfer among the latest: its retry moves the cursor back before it.
    await page.getByRole('button', { name: 'Retry Failed (1)' }).click();
    await seenToast(page, 'Sync cursor reset');
    await page.getByText('Cursor set to 119. Click "Sync Now" to retry failed transfers.').waitFor();
    assert.equal(row(h.dataDir, 'SELECT last_synced_transfer_id AS c FROM bar_transfer_config').c, 119);
    await eventually(async () => assert.equal(await page.getByRole('button', { name: /Retry Failed/ }).count(), 0));

    // A key the warehouse refuses: the status line says the test failed, the toast says why.
    runSql(h.dataDir, `UPDATE bar_transfer_config SET api_url = '${warehouseUrl}', api_key = 'not-the-key'`);
    await page.reload();
    await openBarSync(page);
    await page.getByRole('button', { name: 'Connection Configuration' }).click();
    await page.getByRole('button', { name: 'Test Connection' }).click();
    await page.getByText('Server returned HTTP 401 Unauthorized. Check your API key and URL.').waitFor();
    await page.getByRole('status').filter({ hasText: 'Connection failed' }).waitFor();
    assert.deepEqual(errors.filter((e) => !String(e).includes('/__host/invoke/test_bar_transfer_connection')), []);
    await context.close();
  });
});
