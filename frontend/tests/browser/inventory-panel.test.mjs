// The inventory panel's frame against the real program: opened from "More" with the unread
// alerts on its badges, its tabs, the empty cards of the screens other features fill, and
// a role without the inventory screen never offered it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { shot } from './billing-fixture.mjs';
import { fromUserMenu } from './harness.mjs';
import { chromium, host, keepShot, openInventory, openTab, runSql, signInAs } from './inventory-fixture.mjs';

const TABS = ['Stock Items', 'Suppliers', 'Purchase Orders', 'Movements', 'Alerts', 'Locations', 'Station Mappings', 'Bar Sync', 'Bar Inventory', 'Food Wastage', 'Recipes', 'Periods'];

/** `n` stock items with one unread low-stock alert each. */
function seedAlerts(dataDir, n) {
  const rows = Array.from({ length: n }, (_, i) => i + 1);
  runSql(
    dataDir,
    `INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active, created_at, updated_at) VALUES ${rows
      .map((i) => `('si_alert_${i}', 'Alert Item ${i}', 'kg', 0, 5, 1, 1, datetime('now'), datetime('now'))`)
      .join(',')};
     INSERT INTO stock_alerts (id, stock_item_id, alert_type, message) VALUES ${rows.map((i) => `('al_${i}', 'si_alert_${i}', 'low_stock', 'Low')`).join(',')};`,
  );
}

describe('inventory panel', () => {
  it('opens from "More" with its tabs and the unread-alert badge shown as 99+', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    seedAlerts(h.dataDir, 120);
    const { page, context, errors } = await signInAs(h, 'Owner');
    await page.getByTestId('more-badge').filter({ hasText: '99+' }).waitFor();
    await page.getByTestId('pos-top-bar').getByRole('button', { name: 'More', exact: true }).click();
    await page.getByRole('menuitem', { name: /^Inventory/ }).filter({ hasText: '99+' }).click();
    const sheet = page.getByTestId('inventory-management');
    await sheet.getByRole('heading', { name: 'Inventory Management' }).waitFor();
    const tabs = sheet.getByRole('tablist', { name: 'Inventory Management' }).getByRole('tab');
    assert.deepEqual((await tabs.allTextContents()).map((t) => t.replace(/99\+$/, '')), TABS);
    assert.equal(await sheet.getByRole('tab', { name: /^Stock Items/ }).getAttribute('aria-selected'), 'true');
    await sheet.getByTestId('alerts-tab-badge').filter({ hasText: '99+' }).waitFor();
    await sheet.getByRole('button', { name: 'Physical Count' }).waitFor();

    // The bar and wastage features fill their tabs.
    await (await openTab(sheet, 'Bar Sync')).getByRole('button', { name: 'Sync Now' }).waitFor();
    await (await openTab(sheet, 'Bar Inventory')).getByTestId('bar-inventory-panel').waitFor();
    const wastage = await openTab(sheet, 'Food Wastage');
    await wastage.getByRole('button', { name: 'Record Food Wastage' }).waitFor();
    await shot(page, 'inventory-panel-1280x800');

    await sheet.getByRole('button', { name: 'Close', exact: true }).click();
    await sheet.waitFor({ state: 'detached' });
    // Opening again starts on the stock list.
    const again = await openInventory(page);
    assert.equal(await again.getByRole('tab', { name: /^Stock Items/ }).getAttribute('aria-selected'), 'true');
    await again.getByRole('button', { name: 'Close', exact: true }).click();
    await again.waitFor({ state: 'detached' });

    // The inventory settings' quick link opens the same panel in place of the settings.
    await fromUserMenu(page, 'Settings');
    const settings = page.getByTestId('settings-dialog');
    await settings.getByTestId('settings-section-list').getByRole('button', { name: 'Inventory', exact: true }).click();
    await settings.getByRole('button', { name: 'Manage Stock Items' }).click();
    await settings.waitFor({ state: 'detached' });
    await page.getByTestId('inventory-management').getByRole('heading', { name: 'Inventory Management' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('is not offered to a role without the inventory screen', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, context } = await signInAs(h, 'Waiter 1');
    await page.getByTestId('pos-top-bar').getByRole('button', { name: 'More', exact: true }).click();
    await page.getByRole('menuitem').first().waitFor();
    assert.equal(await page.getByRole('menuitem', { name: /^Inventory/ }).count(), 0);
    assert.equal(await page.getByTestId('more-badge').count(), 0);
    await context.close();
  });
});
