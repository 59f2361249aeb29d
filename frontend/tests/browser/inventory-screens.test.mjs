// The inventory panel kept current against the real program: alerts and an automatic reorder
// raised by a stock-out (or behind the panel's back) show in their lists without a reload, an
// order over several units counts its lines, and a Recipes row opens its recipe, whose estimate
// converts each line into its stock item's unit.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { shot } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';
import { chromium, host, openInventory, openTab, querySql, runSql, signInAs } from './inventory-fixture.mjs';

const unread = (h) => JSON.parse(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM stock_alerts WHERE is_read = 0 AND is_resolved = 0'))[0].n;

/** A picture at both sizes the screens are made for. */
async function bothSizes(page, name) {
  await shot(page, `${name}-1280x800`);
  await page.setViewportSize({ width: 1024, height: 768 });
  await shot(page, `${name}-1024x768`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

describe('inventory screens stay current', () => {
  it('shows the alerts and the reorder draft a stock-out raises, and an alert raised elsewhere, without a reload', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(
      h.dataDir,
      `UPDATE settings SET low_stock_alert_enabled = 1, auto_reorder_enabled = 1, reorder_quantity_multiplier = 2 WHERE id = 1;
       DELETE FROM stock_alerts;
       INSERT INTO suppliers (id, name, is_active, created_at, updated_at) VALUES ('sup_1', 'Fresh Farms', 1, datetime('now'), datetime('now'));
       INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, is_active, created_at, updated_at) VALUES
         ('si_paneer', 'Paneer', 'kg', 5, 4, 300, 'sup_1', 1, datetime('now'), datetime('now')),
         ('si_eggs', 'Eggs', 'pcs', 100, 0, 6, 'sup_1', 1, datetime('now'), datetime('now')),
         ('si_milk', 'Milk', 'ml', 10000, 0, 0.06, 'sup_1', 1, datetime('now'), datetime('now'));
       INSERT INTO location_stock (id, stock_item_id, location_id, quantity) VALUES ('ls_paneer', 'si_paneer', 'loc_main_kitchen', 5);
       INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, total, created_at, updated_at) VALUES
         ('po_mixed', 'PO-MIXED-1', 'sup_1', 'partial', datetime('now'), 0, 0, datetime('now'), datetime('now'));
       INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity, unit_cost, total_cost) VALUES
         ('poi_1', 'po_mixed', 'si_eggs', 30, 30, 6, 180),
         ('poi_2', 'po_mixed', 'si_milk', 2000, 990, 0.06, 120),
         ('poi_3', 'po_mixed', 'si_paneer', 5, 3, 300, 1500);`,
    );
    const { page, context, errors } = await signInAs(h, 'Owner');
    const sheet = await openInventory(page);

    // Both lists are read, and cached, before anything is low.
    const alerts = await openTab(sheet, 'Alerts');
    await alerts.getByText('No unread alerts. Your inventory looks good!').waitFor();
    let orders = await openTab(sheet, 'Purchase Orders');
    const mixed = orders.getByTestId('po-row').filter({ hasText: 'PO-MIXED-1' });
    // Pieces, millilitres and kilograms do not add up: the lines are counted instead.
    await mixed.getByTestId('po-received').getByText('1/3 lines received', { exact: true }).waitFor();
    assert.equal(await orders.getByText(/\d+\/\d+ received/).count(), 0);
    assert.equal(await orders.getByTestId('po-row').count(), 1);

    // 2 kg out leaves 3 of a minimum of 4: a low-stock alert and a drafted reorder.
    const stock = await openTab(sheet, 'Stock Items');
    const paneer = stock.getByTestId('stock-item-card').filter({ hasText: 'Paneer' });
    await paneer.getByRole('button', { name: '-Out', exact: true }).click();
    const out = page.getByRole('dialog', { name: 'Stock Out: Paneer' });
    await out.getByLabel('From Location *').selectOption({ label: 'Main Kitchen (5.00 kg)' });
    await out.getByLabel('Quantity *').fill('2');
    await out.getByRole('button', { name: 'Record Stock Out' }).click();
    await out.waitFor({ state: 'detached' });
    await seenToast(page, 'Removed 2 kg of Paneer from inventory.');
    assert.equal(unread(h), 2);

    // The badge and the list agree at once.
    await sheet.getByTestId('alerts-tab-badge').filter({ hasText: /^2$/ }).waitFor();
    await openTab(sheet, 'Alerts');
    await alerts.getByText('2 alerts · 2 unread').waitFor();
    await alerts.getByTestId('alert-card').filter({ hasText: 'Paneer is running low' }).getByText('Low Stock', { exact: true }).waitFor();
    await alerts.getByTestId('alert-card').filter({ hasText: /Auto-generated PO-\S+ for Fresh Farms/ }).getByText('Auto Reorder').waitFor();
    orders = await openTab(sheet, 'Purchase Orders');
    const draft = orders.getByTestId('po-row').filter({ hasText: 'AUTO' });
    await draft.getByText('Draft').waitFor();
    await draft.getByText('Supplier: Fresh Farms').waitFor();
    await bothSizes(page, 'inventory-screens-reorder-draft');

    // Another terminal's sale leaves milk low while the inbox is open: the badge's next
    // question brings the list along, with no reload and no click.
    await openTab(sheet, 'Alerts');
    await alerts.getByText('2 alerts · 2 unread').waitFor();
    runSql(
      h.dataDir,
      `INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, threshold_value, current_value, created_at) VALUES
        ('al_far', 'si_milk', 'low_stock_location', 'Milk is low at the Bar', 500, 200, datetime('now'))`,
    );
    await sheet.getByTestId('alerts-tab-badge').filter({ hasText: /^3$/ }).waitFor({ timeout: 70_000 });
    await alerts.getByText('3 alerts · 3 unread').waitFor();
    await alerts.getByTestId('alert-card').filter({ hasText: 'Milk is low at the Bar' }).getByText('Low Stock at Location').waitFor();
    await bothSizes(page, 'inventory-screens-alerts');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('opens a recipe from its row and estimates it in each stock item’s unit', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(
      h.dataDir,
      `INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active, created_at, updated_at) VALUES
         ('si_paneer', 'Paneer', 'kg', 20, 0, 400, 1, datetime('now'), datetime('now')),
         ('si_cream', 'Cream', 'L', 5, 0, 200, 1, datetime('now'), datetime('now'));`,
    );
    const { page, context, errors } = await signInAs(h, 'Owner');
    const sheet = await openInventory(page);
    const tab = await openTab(sheet, 'Recipes');
    await tab.getByLabel('Search by item name...').fill('dal makhani');
    const row = tab.getByTestId('recipe-row').filter({ hasText: 'Dal Makhani' });
    await row.getByText('Empty').waitFor();
    await row.click();
    const dialog = page.getByRole('dialog', { name: 'Recipe: Dal Makhani' });
    const recipe = dialog.getByTestId('recipe-editor');
    await recipe.getByRole('button', { name: 'Add Recipe' }).click();
    for (let i = 0; i < 3; i += 1) await recipe.getByRole('button', { name: 'Add Ingredient' }).click();
    const [paneer, cream, eggs] = [0, 1, 2].map((i) => recipe.getByTestId('recipe-line').nth(i));
    await paneer.getByLabel('Stock Item').selectOption({ label: 'Paneer (kg)' });
    await paneer.getByLabel('Quantity').fill('250');
    await paneer.getByLabel('Unit').fill('g');
    await cream.getByLabel('Stock Item').selectOption({ label: 'Cream (L)' });
    await cream.getByLabel('Quantity').fill('50');
    await cream.getByLabel('Unit').fill('ml');
    // A unit that converts to nothing is left out of the sum, and said so.
    await eggs.getByLabel('Stock Item').selectOption({ label: 'Paneer (kg)' });
    await eggs.getByLabel('Quantity').fill('2');
    await eggs.getByLabel('Unit').fill('pcs');
    // 250 g at ₹400 a kg and 50 ml at ₹200 a litre: ₹110 of a ₹250 dish, not ₹1,10,000.
    await recipe.getByTestId('estimated-cost').getByText('₹110.00', { exact: true }).waitFor();
    await recipe.getByText('44.0% of ₹250.00').waitFor();
    await recipe.getByTestId('estimate-problems').getByText(/No conversion from pcs to kg/).waitFor();
    assert.deepEqual(await recipe.getByTestId('recipe-line').locator('div.flex.h-10').allInnerTexts(), ['₹100.00', '₹10.00', '—']);
    await bothSizes(page, 'inventory-screens-recipe-estimate');
    await eggs.getByRole('button', { name: 'Remove ingredient' }).click();
    await recipe.getByTestId('estimate-problems').waitFor({ state: 'detached' });
    await recipe.getByRole('button', { name: 'Save Recipe' }).click();
    await seenToast(page, 'Recipe saved successfully');
    // The back end converts as the estimate did.
    await recipe.getByTestId('food-cost').getByText('₹110.00').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    // The row follows the save, and the keyboard opens it too.
    await row.getByText('Complete').waitFor();
    await row.getByText('44.0%').waitFor();
    await row.focus();
    await page.keyboard.press('Enter');
    await dialog.getByTestId('recipe-editor').getByRole('button', { name: 'Edit Recipe' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});
