// The count, the station mappings and the periods against the real program. The food count: a count left open when its panel closes is offered
// again at its location, resumed, reviewed and completed with the manager PIN, and a second one
// left open is cancelled from the set-up step so the location can be counted again.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { invokeAs, shot } from './billing-fixture.mjs';
import { chromium, host, keepShot, openInventory, openTab, querySql, runSql, signInAs } from './inventory-fixture.mjs';
import { seenToast } from './harness.mjs';

const stockOf = (h, id) => JSON.parse(querySql(h.dataDir, `SELECT current_stock AS s FROM stock_items WHERE id = '${id}'`))[0].s;

async function openCount(page, sheet) {
  await sheet.getByRole('button', { name: 'Physical Count' }).click();
  const panel = page.getByTestId('food-count-panel');
  await panel.getByRole('heading', { name: 'Food Physical Count' }).waitFor();
  return panel;
}

describe('counts, station mappings and periods', () => {
  it('resumes a count left open, completes it with the manager PIN, and cancels another left open', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(
      h.dataDir,
      `INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active, created_at, updated_at) VALUES
         ('si_onion', 'Onions', 'kg', 10, 0, 20, 1, datetime('now'), datetime('now')),
         ('si_rice', 'Rice', 'kg', 5, 0, 80, 1, datetime('now'), datetime('now'));
       INSERT INTO location_stock (id, stock_item_id, location_id, quantity, minimum_stock, created_at, updated_at) VALUES
         ('ls_onion', 'si_onion', 'loc_main_kitchen', 10, 0, datetime('now'), datetime('now')),
         ('ls_rice', 'si_rice', 'loc_main_kitchen', 5, 0, datetime('now'), datetime('now'));`,
    );
    const { page, context, errors } = await signInAs(h, 'Owner');
    await invokeAs(page, 'update_manager_pin', { currentPin: '', newPin: '24680' });
    const sheet = await openInventory(page);
    let panel = await openCount(page, sheet);
    await panel.getByRole('button', { name: 'Start Count' }).click();
    await seenToast(page, 'Please select a location');
    await panel.getByLabel('Location *').selectOption({ label: 'Main Kitchen' });
    await panel.getByRole('button', { name: 'Start Count' }).click();
    await seenToast(page, 'Physical count started');
    await panel.getByText('0 / 2 counted').waitFor();
    await panel.getByLabel('Counted Onions').fill('8');
    await panel.getByLabel('Counted Onions').press('Enter');
    await panel.getByText('1 / 2 counted').waitFor();

    // Closed half way: the count stays open at the back end, and is offered again.
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    panel = await openCount(page, sheet);
    await panel.getByLabel('Location *').selectOption({ label: 'Main Kitchen' });
    const open = panel.getByTestId('open-count');
    await open.getByText(/is still in progress at this location/).waitFor();
    await keepShot(page, 'inventory-food-count-resume');
    await open.getByRole('button', { name: 'Resume Count' }).click();
    await panel.getByText('1 / 2 counted').waitFor();
    assert.equal(await panel.getByLabel('Counted Onions').inputValue(), '8');
    await panel.getByLabel('Counted Rice').fill('5');
    await panel.getByLabel('Counted Rice').press('Enter');
    await panel.getByText('2 / 2 counted').waitFor();

    await panel.getByRole('button', { name: 'Review' }).click();
    await panel.getByText('Items with variance:').waitFor();
    const row = panel.getByRole('row').filter({ hasText: 'Onions' });
    await row.getByText('-2.000').waitFor();
    await row.getByText('-₹40.00').waitFor();
    assert.equal(await panel.getByRole('row').filter({ hasText: 'Rice' }).count(), 0);
    await panel.getByRole('button', { name: 'Approve & Complete' }).click();

    // The PIN keeps digits only and confirms from 4; a wrong one shows the refusal itself.
    const pin = panel.getByLabel('Manager PIN *');
    await pin.fill('12x');
    assert.equal(await pin.inputValue(), '12');
    assert.equal(await panel.getByRole('button', { name: 'Confirm' }).isDisabled(), true);
    await pin.fill('1111');
    await panel.getByRole('button', { name: 'Confirm' }).click();
    const refusal = panel.getByRole('alert');
    await refusal.waitFor();
    assert.notEqual(await refusal.textContent(), 'Failed to complete count');
    assert.equal(await pin.inputValue(), '1111');
    await pin.fill('24680');
    await pin.press('Enter');
    await panel.getByText('Count Completed').waitFor();
    await panel.getByRole('definition').filter({ hasText: /^1$/ }).first().waitFor();
    await shot(page, 'inventory-food-count-complete-1280x800');
    assert.equal(stockOf(h, 'si_onion'), 8);
    assert.equal(stockOf(h, 'si_rice'), 5);
    await panel.getByRole('button', { name: 'Close' }).click();
    await panel.waitFor({ state: 'detached' });

    // Another count left open is cancelled from the set-up step; a new one can then start.
    panel = await openCount(page, sheet);
    await panel.getByLabel('Location *').selectOption({ label: 'Main Kitchen' });
    await panel.getByRole('button', { name: 'Start Count' }).click();
    await panel.getByText('0 / 2 counted').waitFor();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    panel = await openCount(page, sheet);
    await panel.getByLabel('Location *').selectOption({ label: 'Main Kitchen' });
    await panel.getByTestId('open-count').getByRole('button', { name: 'Cancel That Count' }).click();
    await page.getByRole('dialog', { name: 'Cancel Physical Count?' }).getByRole('button', { name: 'Cancel Count' }).click();
    await seenToast(page, 'Count cancelled');
    await panel.getByTestId('open-count').waitFor({ state: 'detached' });
    await panel.getByRole('button', { name: 'Start Count' }).click();
    await panel.getByText('0 / 2 counted').waitFor();
    assert.deepEqual(
      JSON.parse(querySql(h.dataDir, "SELECT status FROM physical_counts WHERE count_category = 'food' ORDER BY created_at")).map((r) => r.status),
      ['completed', 'cancelled', 'in_progress'],
    );
    assert.deepEqual(errors.filter((e) => !String(e).includes('/complete_food_physical_count')), []);
    await context.close();
  });

  it('maps a station to another location and freezes a period behind the manager PIN', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, context, errors } = await signInAs(h, 'Owner');
    await invokeAs(page, 'update_manager_pin', { currentPin: '', newPin: '24680' });
    const sheet = await openInventory(page);

    const mappings = await openTab(sheet, 'Station Mappings');
    const kitchen = mappings.getByTestId('station-mapping').filter({ hasText: 'Kitchen' });
    assert.equal(await kitchen.getByLabel('Location of kitchen').inputValue(), 'loc_main_kitchen');
    await kitchen.getByLabel('Location of kitchen').selectOption({ label: 'Cold Storage' });
    await seenToast(page, 'Updated kitchen station mapping');
    await keepShot(page, 'inventory-station-mappings');
    assert.equal(querySql(h.dataDir, "SELECT location_id FROM station_location_mapping WHERE station = 'kitchen'"), '[{"location_id":"loc_cold_storage"}]');

    // A restaurant closing last month has traded since before it: its opening stock is dated then.
    runSql(
      h.dataDir,
      "UPDATE stock_movements SET created_at = datetime('now', 'localtime', '-2 months'), business_date = date('now', 'localtime', '-2 months')",
    );
    const periods = await openTab(sheet, 'Periods');
    await periods.getByText('No periods closed yet.').waitFor();
    await periods.getByRole('button', { name: 'Close Period' }).click();
    const dialog = page.getByRole('dialog', { name: 'Close Inventory Period' });
    const now = new Date();
    const end = new Date(now.getFullYear(), now.getMonth(), 0);
    const endText = `${end.getFullYear()}-${String(end.getMonth() + 1).padStart(2, '0')}-${String(end.getDate()).padStart(2, '0')}`;
    assert.equal(await dialog.getByLabel('Period End Date').inputValue(), endText);
    await dialog.getByLabel('Manager PIN').fill('1111');
    await dialog.getByLabel('Notes (optional)').fill('Month end');
    await dialog.getByRole('button', { name: 'Confirm Close' }).click();
    // The refusal itself is told, under the fallback title; the PIN stays for another try.
    const refused = await seenToast(page, 'Failed to close period.');
    assert.notEqual(refused.replace('Failed to close period.', '').trim(), '');
    assert.equal(await dialog.getByLabel('Manager PIN').inputValue(), '1111');
    await dialog.getByLabel('Manager PIN').fill('24680');
    await dialog.getByRole('button', { name: 'Confirm Close' }).click();
    await seenToast(page, 'Inventory period closed successfully.');
    await dialog.waitFor({ state: 'detached' });
    const row = periods.getByTestId('period-row').filter({ hasText: endText });
    await row.getByText('Month end').waitFor();
    await keepShot(page, 'inventory-periods');
    await row.getByRole('button', { name: 'View Stock' }).click();
    const stock = page.getByRole('dialog', { name: /^Closing Stock — / });
    await stock.getByRole('columnheader', { name: 'Total Value' }).waitFor();
    await stock.getByRole('row').filter({ hasText: /Total|No stock snapshot/ }).first().waitFor();
    await stock.getByRole('button', { name: 'Close' }).first().click();
    assert.equal(JSON.parse(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM inventory_periods'))[0].n, 1);
    assert.deepEqual(errors.filter((e) => !String(e).includes('/freeze_inventory_period')), []);
    await context.close();
  });
});
