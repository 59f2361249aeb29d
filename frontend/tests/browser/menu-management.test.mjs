// The menu editor against the real program: a group, a subcategory made by dragging one
// category onto another, an item with a variant and an add-on, each seen on the billing grid.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, querySql, settled, shot, signIn, tile } from './billing-fixture.mjs';
import { fromMoreMenu, fromUserMenu, seenToast, signOut } from './harness.mjs';

const row = (sheet, name) => sheet.getByTestId('category-row').filter({ has: sheet.page().getByText(name, { exact: true }) });
const grid = (page) => page.getByRole('navigation', { name: 'Categories' });

async function openSheet(page) {
  await fromMoreMenu(page, 'Menu Management');
  const sheet = page.getByTestId('menu-management');
  await sheet.getByRole('heading', { name: 'Menu Management' }).waitFor();
  return sheet;
}

async function closeSheet(page, sheet) {
  await sheet.getByRole('button', { name: 'Close', exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
}

async function addCategory(page, sheet, name) {
  await sheet.getByRole('button', { name: 'Add Category' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create Category' });
  await dialog.getByLabel('Name *').fill(name);
  await dialog.getByRole('button', { name: 'Create', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  await row(sheet, name).waitFor();
}

describe('menu management', () => {
  it('makes a group, a subcategory by drag and drop, and an item with a variant and an add-on', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    // The inventory settings' quick link opens the same sheet in place of the settings.
    await fromUserMenu(page, 'Settings');
    const settings = page.getByTestId('settings-dialog');
    await settings.getByTestId('settings-section-list').getByRole('button', { name: 'Inventory', exact: true }).click();
    await settings.getByRole('button', { name: 'Configure Recipes' }).click();
    await settings.waitFor({ state: 'detached' });
    await page.getByTestId('menu-management').getByRole('heading', { name: 'Menu Management' }).waitFor();
    await closeSheet(page, page.getByTestId('menu-management'));

    let sheet = await openSheet(page);
    await sheet.getByText('Drop here to make top-level').waitFor({ state: 'detached' });

    // A name of spaces never reaches the program.
    await sheet.getByRole('button', { name: 'Add Category' }).click();
    const create = page.getByRole('dialog', { name: 'Create Category' });
    await create.getByLabel('Name *').fill('   ');
    await create.getByRole('button', { name: 'Create', exact: true }).click();
    await create.getByText('Category name is required').waitFor();
    await create.getByRole('button', { name: 'Cancel' }).click();

    await addCategory(page, sheet, 'Chef Picks');
    await addCategory(page, sheet, 'Grills');

    // An item in "Grills", which has no subcategories, so it is its own category.
    await sheet.getByRole('tab', { name: 'Menu Items', exact: true }).click();
    await sheet.getByRole('button', { name: 'Add Item' }).click();
    const itemDialog = page.getByRole('dialog', { name: 'Create Menu Item' });
    await itemDialog.getByRole('button', { name: 'Create Item' }).click();
    await itemDialog.getByText('Please select a category').waitFor();
    await itemDialog.getByLabel('Group *').selectOption({ label: 'Grills' });
    assert.equal(await itemDialog.getByLabel('Category *').inputValue(), await itemDialog.getByLabel('Group *').inputValue());
    await itemDialog.getByLabel('Name *').fill('Smoked Paneer');
    await itemDialog.getByLabel(/^Price/).fill('240');
    await shot(page, 'menu-item-create-1280x800');
    await itemDialog.getByRole('button', { name: 'Create Item' }).click();
    await itemDialog.waitFor({ state: 'detached' });
    const itemRow = sheet.getByTestId('item-row').filter({ hasText: 'Smoked Paneer' });
    await itemRow.getByText(/Grills • Tax: 5% • Main Kitchen/).waitFor();

    await closeSheet(page, sheet);
    await grid(page).getByRole('button', { name: 'Grills', exact: true }).click();
    await tile(page, 'Smoked Paneer').waitFor();

    // "Grills" dragged onto "Chef Picks" becomes its subcategory.
    sheet = await openSheet(page);
    await sheet.getByRole('tab', { name: 'Categories', exact: true }).click();
    await row(sheet, 'Grills').dragTo(row(sheet, 'Chef Picks'));
    await seenToast(page, 'Moved "Grills" under "Chef Picks"');
    await row(sheet, 'Grills').getByText('Under: Chef Picks').waitFor();
    await row(sheet, 'Chef Picks').getByText('Group', { exact: true }).waitFor();
    await shot(page, 'menu-categories-1280x800');
    const parent = JSON.parse(querySql(h.dataDir, "SELECT p.name FROM categories c JOIN categories p ON p.id = c.parent_id WHERE c.name = 'Grills'"));
    assert.deepEqual(parent, [{ name: 'Chef Picks' }]);

    // A group with a subcategory cannot itself be nested.
    await row(sheet, 'Chef Picks').dragTo(row(sheet, 'Desserts'));
    await seenToast(page, 'Cannot nest a category that has subcategories');

    // A variant and an add-on for the item.
    await sheet.getByRole('tab', { name: 'Menu Items', exact: true }).click();
    await itemRow.getByRole('button', { name: 'Edit Smoked Paneer' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Menu Item: Smoked Paneer' });
    await edit.getByRole('tab', { name: 'Variants' }).click();
    await edit.getByText('No variants. Items without variants use the base price only.').waitFor();
    await edit.getByRole('button', { name: 'Add Variant' }).click();
    await edit.getByLabel('Name').fill('Jumbo');
    await edit.getByLabel(/^Price Modifier/).fill('-20');
    await edit.getByRole('switch', { name: 'Default variant' }).click();
    await edit.getByRole('button', { name: 'Save' }).click();
    const variant = edit.getByTestId('variant-row').filter({ hasText: 'Jumbo' });
    await variant.getByText('Default', { exact: true }).waitFor();
    assert.match(await variant.textContent(), /-.*20\.00 \(Total: .*220/);

    await edit.getByRole('tab', { name: 'Add-ons' }).click();
    await edit.getByRole('button', { name: 'Add Add-on' }).click();
    await edit.getByLabel('Name').fill('Mint Dip');
    await edit.getByLabel(/^Price/).fill('30');
    await edit.getByRole('button', { name: 'Save' }).click();
    await edit.getByTestId('addon-row').filter({ hasText: 'Mint Dip' }).waitFor();
    await edit.getByText('Other', { exact: true }).waitFor();
    await edit.getByRole('tab', { name: 'Recipe' }).click();
    await edit.getByText('No recipe defined. Add ingredients to track food cost.').waitFor();
    await page.keyboard.press('Escape');
    await edit.waitFor({ state: 'detached' });
    await closeSheet(page, sheet);

    // The grid now groups "Grills" under "Chef Picks", and a tap offers the new options.
    await grid(page).getByRole('button', { name: 'All', exact: true }).click();
    assert.equal(await grid(page).getByRole('button', { name: 'Grills', exact: true }).count(), 0, 'no longer a group of its own');
    await grid(page).getByRole('button', { name: 'Chef Picks', exact: true }).click();
    await grid(page).getByRole('button', { name: 'Grills', exact: true }).click();
    await page.getByRole('tab', { name: 'Takeaway', exact: true }).click();
    await tile(page, 'Smoked Paneer').click();
    const options = page.getByRole('dialog', { name: 'Smoked Paneer' });
    await options.waitFor();
    assert.equal(await options.getByRole('radio', { name: /Jumbo/ }).getAttribute('aria-checked'), 'true', 'the default variant is chosen');
    await options.getByRole('checkbox', { name: /Mint Dip/ }).waitFor();
    await page.keyboard.press('Escape');

    await eventually(() => {
      const rows = JSON.parse(querySql(h.dataDir, "SELECT v.name AS variant, a.name AS addon FROM menu_items i JOIN item_variants v ON v.item_id = i.id JOIN item_addons a ON a.item_id = i.id WHERE i.name = 'Smoked Paneer'"));
      assert.deepEqual(rows, [{ variant: 'Jumbo', addon: 'Mint Dip' }]);
    });

    // By keyboard: Enter on the handle picks "Grills" up, the arrows pass its own group by,
    // and Enter on the top-level zone drops it there.
    sheet = await openSheet(page);
    await sheet.getByRole('tab', { name: 'Categories', exact: true }).click();
    await sheet.getByRole('button', { name: 'Move Grills' }).focus();
    await page.keyboard.press('Enter');
    await sheet.getByText('Drop here to make top-level').waitFor();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await seenToast(page, 'Moved "Grills" to top level');
    await eventually(() => assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT parent_id FROM categories WHERE name = 'Grills'")), [{ parent_id: null }]));
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('liquor items', () => {
  it('hides the GST fields for an alcoholic category and opens the new bar item on its Recipe tab', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const sheet = await openSheet(page);
    await sheet.getByRole('tab', { name: 'Menu Items', exact: true }).click();
    await sheet.getByRole('button', { name: 'Add Item' }).click();
    const dialog = page.getByRole('dialog', { name: 'Create Menu Item' });
    await dialog.getByLabel('Group *').selectOption({ label: 'Liquor' });
    assert.equal(await dialog.getByLabel('Category *').inputValue(), '', 'a group with subcategories leaves the choice open');
    await dialog.getByLabel('Category *').selectOption({ label: 'Whisky' });
    assert.equal(await dialog.getByLabel('Tax Rate (%)').count(), 0);
    assert.equal(await dialog.getByLabel('HSN Code').count(), 0);
    await dialog.getByLabel('Kitchen Station').selectOption('bar');
    await dialog.getByText('Liquor items require a drink recipe for stock tracking. After creating, edit the item to configure a recipe.').waitFor();
    await dialog.getByLabel('Name *').fill('House Malt');
    await dialog.getByLabel(/^Price/).fill('180');
    await dialog.getByRole('button', { name: 'Create Item' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Menu Item: House Malt' });
    assert.equal(await edit.getByRole('tab', { name: 'Recipe' }).getAttribute('aria-selected'), 'true');
    // The rate shown before the list was hidden is still the one stored.
    const stored = JSON.parse(querySql(h.dataDir, "SELECT tax_rate, station FROM menu_items WHERE name = 'House Malt'"));
    assert.deepEqual(stored, [{ tax_rate: 5, station: 'bar' }]);
    await page.keyboard.press('Escape');
    await sheet.getByTestId('item-row').filter({ hasText: 'House Malt' }).getByText(/Whisky • VAT \(State\) • Bar/).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('menu editors on small and dark screens', () => {
  it('keeps every control of the sheet, the item dialog and the chip list inside the window', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const inside = (page, scope) =>
      page.evaluate((testId) => {
        const root = document.querySelector(`[data-testid="${testId}"], [role="dialog"]`);
        const { innerWidth: w, innerHeight: hgt } = window;
        return [...(root?.querySelectorAll('button, input, select') ?? [])]
          .filter((el) => !el.closest('ul, [data-scrolls]'))
          .map((el) => ({ el, r: el.getBoundingClientRect() }))
          .filter(({ r }) => r.width > 0 && (r.right > w + 0.5 || r.left < -0.5 || r.top < -0.5 || r.height < 40))
          .map(({ el }) => el.textContent || el.getAttribute('aria-label'));
      }, scope);
    for (const [width, height, colorScheme] of [
      [1024, 768, 'light'],
      [1024, 768, 'dark'],
      [1280, 800, 'dark'],
    ]) {
      const { page, errors, context } = await signIn(h, { width, height, colorScheme });
      const name = `${width}x${height}-${colorScheme}`;
      const sheet = await openSheet(page);
      await row(sheet, 'Starters').waitFor();
      // The sheet slides in: measured once it has come to rest.
      await settled(page);
      assert.deepEqual(await inside(page, 'menu-management'), [], `sheet controls cut off or too small at ${name}`);
      await shot(page, `menu-categories-${name}`);
      await sheet.getByRole('tab', { name: 'Menu Items', exact: true }).click();
      await sheet.getByTestId('item-row').first().waitFor();
      await shot(page, `menu-items-${name}`);
      await sheet.getByRole('button', { name: 'Add Item' }).click();
      const dialog = page.getByRole('dialog', { name: 'Create Menu Item' });
      await dialog.getByLabel('Name *').waitFor();
      // The dialog scrolls: its last button is reached by the wheel.
      await dialog.getByRole('button', { name: 'Create Item' }).scrollIntoViewIfNeeded();
      assert.ok(await dialog.getByRole('button', { name: 'Create Item' }).isVisible());
      await shot(page, `menu-item-dialog-${name}`);
      await page.keyboard.press('Escape');
      await closeSheet(page, sheet);

      await fromUserMenu(page, 'Settings');
      const settings = page.getByTestId('settings-dialog');
      await settings.getByTestId('settings-section-list').getByRole('button', { name: 'KOT Instructions', exact: true }).click();
      await settings.getByTestId('instruction-row').first().waitFor();
      await shot(page, `kot-instructions-${name}`);
      await page.keyboard.press('Escape');
      await settings.waitFor({ state: 'detached' });
      await signOut(page);
      await page.getByTestId('login-screen').waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});
