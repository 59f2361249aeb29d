// Recipes against the real program: the menu editor's Recipe tab edits a dish's food recipe and
// shows its cost, and the inventory panel's Recipes tab lists the dish as complete.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { shot } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';
import { chromium, host, keepShot, openInventory, openTab, querySql, runSql, signInAs } from './inventory-fixture.mjs';

describe('recipes', () => {
  it('edits a dish’s recipe, sees its food cost, and finds it complete in the Recipes tab', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(
      h.dataDir,
      `INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active, created_at, updated_at) VALUES
         ('si_dal', 'Black Lentils', 'kg', 20, 0, 120, 1, datetime('now'), datetime('now')),
         ('si_butter', 'Butter', 'kg', 5, 0, 500, 1, datetime('now'), datetime('now'));`,
    );
    const { page, context, errors } = await signInAs(h, 'Owner');
    await fromMoreMenu(page, 'Menu Management');
    const menu = page.getByTestId('menu-management');
    await menu.getByRole('tab', { name: 'Menu Items', exact: true }).click();
    await menu.getByRole('button', { name: 'Edit Dal Makhani' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Menu Item: Dal Makhani' });
    await edit.getByRole('tab', { name: 'Recipe' }).click();
    const recipe = edit.getByTestId('recipe-editor');
    await recipe.getByText('No recipe defined. Add ingredients to track food cost.').waitFor();
    await recipe.getByRole('button', { name: 'Add Recipe' }).click();
    await recipe.getByText('No ingredients added. Click "Add Ingredient" to start.').waitFor();
    await recipe.getByRole('button', { name: 'Add Ingredient' }).click();
    await recipe.getByRole('button', { name: 'Add Ingredient' }).click();
    const [lentils, butter] = [recipe.getByTestId('recipe-line').nth(0), recipe.getByTestId('recipe-line').nth(1)];
    await lentils.getByLabel('Stock Item').selectOption({ label: 'Black Lentils (kg)' });
    await lentils.getByLabel('Quantity').fill('0.25');
    await butter.getByLabel('Stock Item').selectOption({ label: 'Butter (kg)' });
    // A line left empty, or given a negative quantity, is refused in words: nothing is saved and
    // the editor keeps the lines as typed.
    for (const typed of ['', '-0.02']) {
      await butter.getByLabel('Quantity').fill(typed);
      await recipe.getByRole('button', { name: 'Save Recipe' }).click();
      await seenToast(page, 'Failed to save recipe', 'Quantity of Butter must be greater than 0');
      assert.equal(await lentils.getByLabel('Quantity').inputValue(), '0.25');
      assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT COUNT(*) AS n FROM recipes WHERE menu_item_id = 'item-4'")), [{ n: 0 }]);
    }
    await butter.getByLabel('Quantity').fill('0.02');
    // 0.25 × 120 + 0.02 × 500 = 40 on a price of 250.
    await recipe.getByTestId('estimated-cost').getByText('₹40.00').waitFor();
    await recipe.getByText('16.0% of ₹250.00').waitFor();
    await shot(page, 'inventory-recipe-editor-1280x800');
    await recipe.getByRole('button', { name: 'Save Recipe' }).click();
    await seenToast(page, 'Recipe saved successfully');
    await recipe.getByTestId('food-cost').getByText('₹40.00').waitFor();
    await recipe.getByRole('button', { name: 'Edit Recipe' }).waitFor();
    assert.deepEqual(
      JSON.parse(querySql(h.dataDir, "SELECT stock_item_id, quantity FROM recipes WHERE menu_item_id = 'item-4' ORDER BY stock_item_id")),
      [
        { stock_item_id: 'si_butter', quantity: 0.02 },
        { stock_item_id: 'si_dal', quantity: 0.25 },
      ],
    );
    await page.keyboard.press('Escape');
    await menu.getByRole('button', { name: 'Close', exact: true }).click();
    await menu.waitFor({ state: 'detached' });

    const sheet = await openInventory(page);
    const tab = await openTab(sheet, 'Recipes');
    await tab.getByLabel('Search by item name...').fill('dal mak');
    const row = tab.getByTestId('recipe-row').filter({ hasText: 'Dal Makhani' });
    await row.getByText('Complete').waitFor();
    await row.getByText('16.0%').waitFor();
    await tab.getByLabel('Search by item name...').fill('');
    await tab.getByLabel('Status').selectOption('empty');
    await tab.getByTestId('recipe-row').first().getByText('Empty').waitFor();
    assert.equal(await tab.getByTestId('recipe-row').filter({ hasText: 'Dal Makhani' }).count(), 0);
    await tab.getByLabel('Status').selectOption('all');
    await keepShot(page, 'inventory-recipes');
    // The refused saves are the only lines the browser logs.
    assert.deepEqual(errors.filter((e) => !/status of 400 \(Bad Request\) \(\S+\/__host\/invoke\/save_recipe\)$/.test(String(e))), []);
    await context.close();
  });
});
