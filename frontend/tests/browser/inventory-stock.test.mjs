// The stock screens against the real program: locations, an item with opening stock, stock
// in and out with their checks, adjust and transfer, the movement history, a scanned SKU and
// the opening-stock import with a bad row. Every figure is read back from the database too.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, shot } from './billing-fixture.mjs';
import { chromium, host, keepShot, openInventory, openTab, querySql, runSql, signInAs } from './inventory-fixture.mjs';
import { seenToast } from './harness.mjs';

// The sample data books its bar's bottles as opening stock; these tests start before that.
const withoutOpeningStock = (h) => runSql(h.dataDir, "DELETE FROM stock_movements WHERE reason = 'opening_stock'");

const card = (tab, name) => tab.getByTestId('stock-item-card').filter({ hasText: name });
const stockOf = (h, name) => JSON.parse(querySql(h.dataDir, `SELECT current_stock AS s FROM stock_items WHERE name = '${name}'`))[0].s;
const atLocations = (h, name) =>
  Object.fromEntries(
    JSON.parse(
      querySql(h.dataDir, `SELECT l.name, ls.quantity FROM location_stock ls JOIN storage_locations l ON l.id = ls.location_id JOIN stock_items s ON s.id = ls.stock_item_id WHERE s.name = '${name}'`) || '[]',
    ).map((r) => [r.name, r.quantity]),
  );

async function addLocation(page, tab, name) {
  await tab.getByRole('button', { name: 'Add Location' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add Location' });
  await dialog.getByLabel('Name *').fill(name);
  await dialog.getByRole('button', { name: 'Create' }).click();
  await dialog.waitFor({ state: 'detached' });
  await tab.getByTestId('location-row').filter({ hasText: name }).waitFor();
}

async function itemDialog(page, item, action, title) {
  await item.getByRole('button', { name: action, exact: true }).click();
  const dialog = page.getByRole('dialog', { name: title });
  await dialog.waitFor();
  return dialog;
}

describe('stock screens', () => {
  it('books an item in, out, adjusted and transferred, each seen at once in the list and the ledger', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    withoutOpeningStock(h);
    const { page, context, errors } = await signInAs(h, 'Owner');
    const sheet = await openInventory(page);
    let stock = sheet.getByTestId('stock-items-tab');
    await stock.getByText('No stock items found. Add your first inventory item to get started.').waitFor();
    await stock.getByRole('button', { name: 'Import Opening Stock' }).waitFor();
    // The sample bar's bottles are listed only once the liquor condition is dropped.
    await stock.getByRole('button', { name: 'Liquor (5)' }).click();
    await stock.getByTestId('stock-count').getByText('5 items').waitFor();
    await stock.getByTestId('stock-item-card').first().getByText(/sealed \+ \d+ open/).waitFor();
    await stock.getByRole('button', { name: 'Liquor (5)' }).click();
    await stock.getByRole('button', { name: 'Non-Liquor (0)' }).click();
    await stock.getByTestId('stock-count').getByText('0 items').waitFor();

    // Locations: two kept, one retired, which stays listed as inactive.
    const locations = await openTab(sheet, 'Locations');
    for (const name of ['Main Store', 'Pantry', 'Old Shelf']) await addLocation(page, locations, name);
    await locations.getByRole('button', { name: 'Add Location' }).click();
    const duplicate = page.getByRole('dialog', { name: 'Add Location' });
    await duplicate.getByLabel('Name *').fill('pantry');
    await duplicate.getByRole('button', { name: 'Create' }).click();
    await duplicate.getByText("Storage location 'pantry' already exists").waitFor();
    await duplicate.getByRole('button', { name: 'Cancel' }).click();
    await locations.getByRole('button', { name: 'Delete Old Shelf' }).click();
    await page.getByRole('dialog', { name: 'Delete Location' }).getByRole('button', { name: 'Delete' }).click();
    await locations.getByTestId('location-row').filter({ hasText: 'Old Shelf' }).getByText('Inactive').waitFor();
    await locations.getByText('6 active locations').waitFor();
    await keepShot(page, 'inventory-locations');
    assert.equal(querySql(h.dataDir, "SELECT is_active FROM storage_locations WHERE name = 'Old Shelf'"), '[{"is_active":0}]');

    // Control+N opens the add dialog; opening stock needs a location.
    await openTab(sheet, 'Stock Items');
    stock = sheet.getByTestId('stock-items-tab');
    await page.keyboard.press('Control+n');
    const add = page.getByRole('dialog', { name: 'Add Stock Item' });
    await add.getByLabel('Name *').fill('Basmati Rice');
    await add.getByLabel('SKU').fill('RICE-01');
    await add.getByLabel('Unit *').selectOption('kg');
    await add.getByLabel('Opening Stock', { exact: true }).fill('10');
    await add.getByLabel('Minimum Stock').fill('4');
    await add.getByLabel(/^Cost per Unit/).fill('80');
    await add.getByRole('button', { name: 'Create', exact: true }).click();
    await add.getByText('Storage location is required when adding opening stock').waitFor();
    await add.getByLabel('Storage Location *').selectOption({ label: 'Main Store' });
    await add.getByRole('button', { name: 'Create', exact: true }).click();
    await add.waitFor({ state: 'detached' });
    await seenToast(page, 'Basmati Rice has been added to inventory with 10 kg opening stock.');
    const rice = card(stock, 'Basmati Rice');
    await rice.getByText('Total: 10.00 kg').waitFor();
    await rice.getByText('#RICE-01').waitFor();
    // The opening stock is used, so the import is offered no more.
    await stock.getByRole('button', { name: 'Import Opening Stock' }).waitFor({ state: 'detached' });

    // Stock in at the pantry: the new total shows without a reload.
    let dialog = await itemDialog(page, rice, '+In', 'Stock In: Basmati Rice');
    await dialog.getByRole('option', { name: 'Opening Stock (already used)' }).waitFor({ state: 'attached' });
    assert.equal(await dialog.getByRole('option', { name: 'Opening Stock (already used)' }).isDisabled(), true);
    await dialog.getByLabel('Storage Location *').selectOption({ label: 'Pantry (0.00 kg)' });
    await dialog.getByLabel('Quantity *').fill('5');
    await dialog.getByText('New Stock Level: 15.00 kg').waitFor();
    await dialog.getByLabel('Reason for Stock In *').selectOption('other');
    await dialog.getByRole('button', { name: 'Record Stock In' }).click();
    await dialog.getByText("Notes are required when reason is 'Other'").waitFor();
    await dialog.getByLabel('Notes *').fill('Borrowed from the cafe');
    await shot(page, 'inventory-stock-in-1280x800');
    await dialog.getByRole('button', { name: 'Record Stock In' }).click();
    await dialog.waitFor({ state: 'detached' });
    await seenToast(page, 'Added 5 kg of Basmati Rice to inventory.');
    await rice.getByText('Total: 15.00 kg').waitFor();
    assert.equal(stockOf(h, 'Basmati Rice'), 15);

    // Stock out is checked against the location's own stock before the call.
    dialog = await itemDialog(page, rice, '-Out', 'Stock Out: Basmati Rice');
    await dialog.getByLabel('From Location *').selectOption({ label: 'Pantry (5.00 kg)' });
    await dialog.getByText('Available at Location: 5.00 kg').waitFor();
    await dialog.getByLabel('Quantity *').fill('8');
    await dialog.getByText('Location Stock After: -3.00 kg').waitFor();
    await dialog.getByRole('button', { name: 'Record Stock Out' }).click();
    await dialog.getByText('Insufficient stock at this location. Available: 5.00 kg').waitFor();
    await dialog.getByLabel('Quantity *').fill('2');
    await dialog.getByRole('button', { name: 'Record Stock Out' }).click();
    await dialog.waitFor({ state: 'detached' });
    await seenToast(page, 'Removed 2 kg of Basmati Rice from inventory.');
    await rice.getByText('Total: 13.00 kg').waitFor();

    // A counted 12 at the main store where the book says 10.
    dialog = await itemDialog(page, rice, 'Adjust stock', 'Adjust Stock: Basmati Rice');
    await dialog.getByLabel('Storage Location *').selectOption({ label: 'Main Store (10.00 kg)' });
    assert.equal(await dialog.getByLabel('New Stock Level at Location *').inputValue(), '10.00');
    await dialog.getByLabel('New Stock Level at Location *').fill('12');
    await dialog.getByText('Adjustment: +2.00 kg').waitFor();
    await dialog.getByRole('button', { name: 'Adjust Stock' }).click();
    await dialog.getByText('Reason is required for adjustments').waitFor();
    await dialog.getByLabel('Reason *').selectOption('Physical count correction');
    await dialog.getByRole('button', { name: 'Adjust Stock' }).click();
    await dialog.waitFor({ state: 'detached' });
    await seenToast(page, 'Basmati Rice adjusted by +2.00 kg.');
    await rice.getByText('Total: 15.00 kg').waitFor();

    // A transfer of more than the source holds is refused; 4 moves.
    dialog = await itemDialog(page, rice, 'Transfer stock', 'Transfer Stock: Basmati Rice');
    await dialog.getByLabel('From Location *').selectOption({ label: 'Main Store (12.00 kg)' });
    await dialog.getByLabel('To Location *').selectOption({ label: 'Pantry (3.00 kg)' });
    await dialog.getByLabel('Quantity *').fill('20');
    await dialog.getByRole('button', { name: 'Transfer Stock' }).click();
    await dialog.getByText('Insufficient stock at source location. Available: 12.00 kg').waitFor();
    await dialog.getByLabel('Quantity *').fill('4');
    await dialog.getByText('Source Stock After Transfer: 8.00').waitFor();
    await dialog.getByRole('button', { name: 'Transfer Stock' }).click();
    await dialog.waitFor({ state: 'detached' });
    await seenToast(page, 'Transferred 4 kg of Basmati Rice from Main Store to Pantry.');
    await rice.getByRole('button', { name: 'Show location breakdown' }).click();
    await rice.getByText('Stock by Location:').waitFor();
    await rice.getByText('8.00 kg').waitFor();
    await rice.getByText('7.00 kg').waitFor();
    await keepShot(page, 'inventory-stock-items');
    await eventually(() => assert.deepEqual(atLocations(h, 'Basmati Rice'), { 'Main Store': 8, Pantry: 7 }));
    // The item's total stays the sum of its locations through every booking.
    assert.equal(stockOf(h, 'Basmati Rice'), 15);

    // A minimum above the stock makes the item low, seen at once.
    dialog = await itemDialog(page, rice, 'Edit Basmati Rice', 'Edit Stock Item');
    assert.equal(await dialog.getByLabel('Current Stock').inputValue(), '15.00 kg');
    await dialog.getByLabel('Minimum Stock').fill('20');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    await seenToast(page, 'Basmati Rice has been updated successfully.');
    await rice.getByText('Min: 20.00 kg').waitFor();
    await rice.getByText('Low', { exact: true }).waitFor();
    await stock.getByRole('button', { name: 'Low Stock (1)' }).click();
    await stock.getByText('1 low stock').waitFor();
    await stock.getByRole('button', { name: 'Low Stock (1)' }).click();

    // A scanned SKU finds the item; an unknown one says so.
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('barcode-scanned', { detail: 'RICE-01' })));
    await seenToast(page, 'Found: Basmati Rice');
    assert.equal(await stock.getByLabel('Search items...').inputValue(), 'Basmati Rice');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('barcode-scanned', { detail: 'NOPE-9' })));
    await seenToast(page, 'Unknown SKU: NOPE-9');
    await stock.getByLabel('Search items...').fill('zzz');
    await stock.getByText('No items matching "zzz"').waitFor();

    // The ledger of today: the opening, in, out, adjustment and transfer.
    const movements = await openTab(sheet, 'Movements');
    await movements.getByText('5 movements').waitFor();
    await movements.getByLabel('Movement type').selectOption('transfer');
    await movements.getByText('1 movement', { exact: true }).waitFor();
    await movements.getByTestId('movement-row').getByText('Main Store → Pantry').waitFor();
    await movements.getByLabel('Movement type').selectOption('');
    await movements.getByLabel('Search item or reason...').fill('borrowed');
    await eventually(async () => assert.equal(await movements.getByTestId('movement-row').count(), 1));
    await movements.getByLabel('Search item or reason...').fill('');
    await movements.getByTestId('movement-row').filter({ hasText: '-2.00' }).waitFor();

    // What a person reads: the owner by the name they go by, the kitchen's deduction by its
    // ticket's number, an account that is gone said to be gone, the opening at its own time.
    runSql(h.dataDir, "UPDATE users SET display_name = 'Asha Rao' WHERE username = 'owner'");
    const kotId = '8dd95945-1c2b-4d3e-8f90-0a1b2c3d4e5f';
    runSql(
      h.dataDir,
      `INSERT INTO orders (id, order_number, status, subtotal, grand_total, created_at, updated_at) VALUES ('o-ledger', 'T1-077', 'completed', 0, 0, datetime('now', 'localtime'), datetime('now', 'localtime'));
       INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES ('${kotId}', 'o-ledger', 'K-T1-077', 'kitchen', 'completed', datetime('now', 'localtime'));
       INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, reference_type, reference_id, reason, notes, created_by, created_at)
         SELECT 'm-kot', id, 'stock_out', -0.25, 'kot_consumption', '${kotId}', 'Auto-deduction on KOT completion', 'KOT ${kotId} completed', NULL, datetime('now', 'localtime') FROM stock_items WHERE name = 'Basmati Rice';
       INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, reason, created_by, created_at)
         SELECT 'm-gone', id, 'stock_out', -0.5, 'used', 'demo_owner', datetime('now', 'localtime') FROM stock_items WHERE name = 'Basmati Rice';`,
    );
    await movements.getByLabel('Movement type').selectOption('stock_out');
    const row = (text) => movements.getByTestId('movement-row').filter({ hasText: text });
    await row('-0.25').getByText('KOT K-T1-077 completed').waitFor();
    await row('-2.00').getByText('By: Asha Rao').waitFor();
    await row('-0.50').getByText('By: demo_owner (account removed)').waitFor();
    const ledgerText = await movements.innerText();
    assert.doesNotMatch(ledgerText, /8dd95945|Ref:|kot_consumption/);
    await shot(page, 'inventory-movements-read-1280x800');
    await movements.getByLabel('Movement type').selectOption('stock_in');
    const opening = row('+10.00');
    await opening.getByText('Opening Stock').waitFor();
    await opening.getByText('By: Asha Rao').waitFor();
    const [{ at }] = JSON.parse(querySql(h.dataDir, "SELECT created_at AS at FROM stock_movements WHERE reference_type = 'initial'"));
    assert.doesNotMatch(at, / 00:00:00$/, 'the opening stock stands at the time it was entered');
    assert.doesNotMatch(await opening.innerText(), /opening_stock/);
    await movements.getByLabel('Movement type').selectOption('');
    await keepShot(page, 'inventory-movements');
    await shot(page, 'inventory-movements-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await openTab(sheet, 'Stock Items');
    await stock.getByLabel('Search items...').fill('');
    await shot(page, 'inventory-stock-1024x768');

    // Deleting retires the item: it leaves the active list and keeps its ledger.
    await rice.getByRole('button', { name: 'Delete Basmati Rice' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Stock Item' });
    await confirm.getByText('Are you sure you want to delete "Basmati Rice"? This will mark the item as inactive.').waitFor();
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await stock.getByText('No stock items found. Add your first inventory item to get started.').waitFor();
    assert.equal(querySql(h.dataDir, "SELECT is_active FROM stock_items WHERE name = 'Basmati Rice'"), '[{"is_active":0}]');
    // The one refused call is the duplicate location name, shown in its dialog.
    assert.deepEqual(errors.filter((e) => !String(e).includes('/create_storage_location')), []);
    await context.close();
  });

  it('imports opening stock from a file with a bad row, sending only the good one', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    withoutOpeningStock(h);
    const { page, context, errors } = await signInAs(h, 'Owner');
    const sheet = await openInventory(page);
    const stock = sheet.getByTestId('stock-items-tab');
    await stock.getByRole('button', { name: 'Import Opening Stock' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import Opening Stock' });
    const input = dialog.getByLabel('Click to select CSV file');
    await input.setInputFiles({ name: 'stock.CSV', mimeType: 'text/csv', buffer: Buffer.from('name,unit,quantity,cost_per_unit\nA,kg,1,1\n') });
    await seenToast(page, 'Please upload a CSV file');
    const csv = 'name,sku,unit,quantity,cost_per_unit,location\nToor Dal,DAL-1,KG,50kg,80,\nGhee,,kg,none,400,\n';
    await input.setInputFiles({ name: 'opening.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
    await dialog.getByText('2 rows').waitFor();
    await dialog.getByText('1 valid').waitFor();
    await dialog.getByText('1 errors').waitFor();
    await dialog.getByText('Row 3: Quantity must be greater than 0').waitFor();
    await keepShot(page, 'inventory-opening-import-preview');
    await dialog.getByRole('button', { name: 'Import 1 Item', exact: true }).click();
    await dialog.getByText('Import Complete').waitFor();
    await dialog.getByText('1 item imported').waitFor();
    await dialog.getByText('Total value: 4000.00').waitFor();
    await dialog.getByRole('button', { name: 'Close' }).first().click();
    await card(stock, 'Toor Dal').getByText(/^Total: 50\.00 /).waitFor();
    await stock.getByRole('button', { name: 'Import Opening Stock' }).waitFor({ state: 'detached' });
    assert.deepEqual(JSON.parse(querySql(h.dataDir, 'SELECT name, current_stock FROM stock_items WHERE is_liquor = 0')), [{ name: 'Toor Dal', current_stock: 50 }]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
