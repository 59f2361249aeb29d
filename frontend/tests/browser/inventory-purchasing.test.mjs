// The purchasing tabs of the inventory panel against the real program: the stock-alert inbox
// with its badges, and the supplier register with a supplier switched off and on again.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { host as clientHost, eventually, invokeAs, shot } from './billing-fixture.mjs';
import { chromium, host, keepShot, openInventory, openTab, querySql, runSql, signInAs } from './inventory-fixture.mjs';
import { seenToast } from './harness.mjs';

/** One supplier, and one stock item with none in stock. */
const withSupplierAndOnions = (h) =>
  runSql(
    h.dataDir,
    `INSERT INTO suppliers (id, name, is_active, created_at, updated_at) VALUES ('sup_1', 'Fresh Farms', 1, datetime('now'), datetime('now'));
     INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active, created_at, updated_at) VALUES ('si_onion', 'Onions', 'kg', 0, 0, 20, 1, datetime('now'), datetime('now'));`,
  );
const onions = (h) => JSON.parse(querySql(h.dataDir, "SELECT current_stock AS s FROM stock_items WHERE id = 'si_onion'"))[0].s;

describe('purchasing tabs', () => {
  it('reads and resolves stock alerts, the badges following', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(
      h.dataDir,
      `INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, threshold_value, current_value, created_at) VALUES
        ('al_1', 'stk-lq-001', 'low_stock', 'Running low on the house whisky', 12, 3, '2026-06-01 10:00:00'),
        ('al_2', 'stk-lq-002', 'expiry_warning', 'Expires within a week', NULL, NULL, '2026-06-02 10:00:00'),
        ('al_3', 'stk-lq-003', 'stock_drift', 'Book and shelves differ', NULL, NULL, '2026-06-03 10:00:00')`,
    );
    const { page, context, errors } = await signInAs(h, 'Owner');
    await page.getByTestId('more-badge').filter({ hasText: '3' }).waitFor();
    const sheet = await openInventory(page);
    const alerts = await openTab(sheet, 'Alerts');
    await sheet.getByTestId('alerts-tab-badge').filter({ hasText: '3' }).waitFor();
    await alerts.getByText('3 alerts · 3 unread').waitFor();
    const low = alerts.getByTestId('alert-card').filter({ hasText: 'Running low' });
    await low.getByText('Low Stock', { exact: true }).waitFor();
    await low.getByText('Current: 3.00 / Min: 12.00').waitFor();
    await alerts.getByTestId('alert-card').filter({ hasText: 'Expires within a week' }).getByText('Expiry Warning').waitFor();
    await keepShot(page, 'inventory-alerts');

    await low.getByRole('button', { name: 'Mark as read' }).click();
    await alerts.getByText('2 alerts · 2 unread').waitFor();
    await sheet.getByTestId('alerts-tab-badge').filter({ hasText: /^2$/ }).waitFor();
    await alerts.getByTestId('alert-card').filter({ hasText: 'Expires within a week' }).getByRole('button', { name: 'Resolve' }).click();
    await seenToast(page, 'Alert resolved');
    await alerts.getByText('1 alerts · 1 unread').waitFor();
    await alerts.getByTestId('alert-card').getByText('Stock Drift').waitFor();
    await alerts.getByRole('button', { name: 'Mark All Read' }).click();
    await seenToast(page, 'All alerts marked as read');
    await alerts.getByText('No unread alerts. Your inventory looks good!').waitFor();
    await sheet.getByTestId('alerts-tab-badge').waitFor({ state: 'detached' });
    await alerts.getByRole('button', { name: 'Mark All Read' }).waitFor({ state: 'detached' });

    await alerts.getByRole('button', { name: 'Resolved', exact: true }).click();
    const resolved = alerts.getByTestId('alert-card');
    await resolved.getByText('Resolved', { exact: true }).waitFor();
    assert.equal(await resolved.getByText(/Resolved by/).count(), 0);
    await alerts.getByRole('button', { name: 'All', exact: true }).click();
    await alerts.getByText(/^3 alerts$/).waitFor();
    await alerts.getByRole('button', { name: 'Cleanup' }).click();
    await seenToast(page, /Cleaned up \d+ old alerts?/);
    assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT id, is_read, is_resolved FROM stock_alerts WHERE id LIKE 'al_%' ORDER BY id")), [
      { id: 'al_1', is_read: 1, is_resolved: 0 },
      { id: 'al_2', is_read: 1, is_resolved: 1 },
      { id: 'al_3', is_read: 1, is_resolved: 0 },
    ]);
    await page.getByTestId('more-badge').waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('adds, finds, switches off and on again and deletes a supplier', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, context, errors } = await signInAs(h, 'Owner');
    const sheet = await openInventory(page);
    const tab = await openTab(sheet, 'Suppliers');
    await tab.getByText('No suppliers yet. Add your first supplier to get started.').waitFor();
    await tab.getByRole('button', { name: 'Add Supplier' }).click();
    const add = page.getByRole('dialog', { name: 'Add Supplier' });
    await add.getByLabel('Supplier Name *').fill('   ');
    await add.getByRole('button', { name: 'Create' }).click();
    await add.getByText('Supplier name is required').waitFor();
    await add.getByLabel('Supplier Name *').fill(' Fresh Farms ');
    await add.getByLabel('Contact Person').fill('Asha Rao');
    await add.getByLabel('Phone').fill('+91 98765 43210');
    await add.getByLabel('GST Number').fill('27AAPFU0939F1ZV');
    await add.getByRole('button', { name: 'Create' }).click();
    await add.waitFor({ state: 'detached' });
    await seenToast(page, 'Fresh Farms has been added to suppliers.');
    const card = tab.getByTestId('supplier-card').filter({ hasText: 'Fresh Farms' });
    await card.getByText('GST: 27AAPFU0939F1ZV').waitFor();
    await tab.getByLabel('Search suppliers...').fill('FRESH');
    await tab.getByText('1 suppliers').waitFor();
    await tab.getByLabel('Search suppliers...').fill('nobody');
    await tab.getByText('No suppliers matching "nobody"').waitFor();
    await tab.getByLabel('Search suppliers...').fill('   ');
    await tab.getByText('1 suppliers').waitFor();

    // Switched off, it stays listed, dimmed, and can be switched on again.
    await card.getByRole('button', { name: 'Edit Fresh Farms' }).click();
    let edit = page.getByRole('dialog', { name: 'Edit Supplier' });
    assert.equal(await edit.getByLabel('Contact Person').inputValue(), 'Asha Rao');
    await edit.getByRole('switch', { name: 'Active' }).click();
    await edit.getByRole('button', { name: 'Save' }).click();
    await edit.waitFor({ state: 'detached' });
    await card.getByText('Inactive').waitFor();
    await keepShot(page, 'inventory-suppliers');
    await card.getByRole('button', { name: 'Edit Fresh Farms' }).click();
    edit = page.getByRole('dialog', { name: 'Edit Supplier' });
    await edit.getByRole('switch', { name: 'Active' }).click();
    await edit.getByRole('button', { name: 'Save' }).click();
    await seenToast(page, 'Fresh Farms has been updated successfully.');
    await card.getByText('Inactive').waitFor({ state: 'detached' });
    await shot(page, 'inventory-suppliers-1280x800');

    await card.getByRole('button', { name: 'Delete Fresh Farms' }).click();
    await page.getByRole('dialog', { name: 'Delete Supplier' }).getByRole('button', { name: 'Delete' }).click();
    await card.getByText('Inactive').waitFor();
    assert.deepEqual(JSON.parse(querySql(h.dataDir, 'SELECT name, contact_person, is_active FROM suppliers')), [{ name: 'Fresh Farms', contact_person: 'Asha Rao', is_active: 0 }]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('takes an order from draft to receipt, reverses part of it with the manager PIN and closes it short', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    withSupplierAndOnions(h);
    const { page, context, errors } = await signInAs(h, 'Owner');
    await invokeAs(page, 'update_manager_pin', { currentPin: '', newPin: '24680' });
    const sheet = await openInventory(page);
    const tab = await openTab(sheet, 'Purchase Orders');
    await tab.getByText('No purchase orders match your filters.').waitFor();

    await tab.getByRole('button', { name: 'New Order' }).click();
    const create = page.getByRole('dialog', { name: 'Create Purchase Order' });
    await create.getByRole('button', { name: 'Create Order' }).click();
    await create.getByText('Please select a supplier').waitFor();
    await create.getByLabel('Supplier *').selectOption({ label: 'Fresh Farms' });
    await create.getByRole('button', { name: 'Create Order' }).click();
    await create.waitFor({ state: 'detached' });
    await seenToast(page, /Purchase order PO-\S+ created/);
    const row = tab.getByTestId('po-row').filter({ hasText: 'Fresh Farms' });
    await row.getByText('Draft').waitFor();

    // A line on the draft; the same item twice is refused before any call.
    await row.click();
    let detail = page.getByRole('dialog', { name: /^Purchase Order: PO-/ });
    await detail.getByText('No items added yet').waitFor();
    await detail.getByRole('button', { name: 'Add Item' }).click();
    // An item the stock list lacks is made from the line form and chosen at once.
    await detail.getByLabel('Stock Item').selectOption({ label: '+ Create New Item' });
    const made = detail.getByRole('group', { name: 'Create New Stock Item' });
    await made.getByLabel('Item Name *').fill('Carrots');
    await made.getByRole('button', { name: 'Create & Select' }).click();
    await seenToast(page, 'Stock item "Carrots" created');
    await eventually(async () => assert.equal(await detail.getByLabel('Stock Item').locator('option:checked').textContent(), 'Carrots (kg)'));
    assert.equal(querySql(h.dataDir, "SELECT unit FROM stock_items WHERE name = 'Carrots'"), '[{"unit":"kg"}]');
    await detail.getByLabel('Stock Item').selectOption({ label: 'Onions (kg)' });
    await detail.getByLabel('Quantity').fill('10');
    await detail.getByLabel('Unit Cost').fill('20');
    await detail.getByLabel('Tax Rate (%)').selectOption('0');
    await detail.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, 'Item added to order');
    await detail.getByTestId('po-line').getByText('Ordered: 10').waitFor();
    // The form empties itself after an add; filling it before then races that reset.
    await eventually(async () => assert.equal(await detail.getByLabel('Quantity').inputValue(), ''));
    await eventually(async () => assert.equal(await detail.getByLabel('Unit Cost').inputValue(), ''));
    await detail.getByLabel('Stock Item').selectOption({ label: 'Onions (kg)' });
    await detail.getByLabel('Quantity').fill('1');
    await detail.getByLabel('Unit Cost').fill('1');
    await detail.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, 'Item already exists in this order');
    // A discount on the draft, and its preview.
    await detail.getByTestId('po-totals').getByRole('button', { name: '-₹0.00' }).click();
    await detail.getByLabel('Discount', { exact: true }).fill('-5');
    await detail.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(page, 'Discount cannot be negative');
    await detail.getByLabel('Discount', { exact: true }).fill('10');
    await detail.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(page, 'Discount updated');
    await detail.getByTestId('po-totals').getByText('₹190.00').waitFor();
    await detail.getByRole('button', { name: 'Preview' }).click();
    const preview = page.getByRole('dialog', { name: 'Purchase Order Preview' });
    await preview.getByText(/PO-\d+/).first().waitFor();
    await preview.getByRole('button', { name: 'Close' }).first().click();
    await preview.waitFor({ state: 'detached' });
    await detail.getByRole('button', { name: 'Close', exact: true }).first().click();
    await detail.waitFor({ state: 'detached' });

    await row.getByRole('button', { name: 'Submit' }).click();
    await seenToast(page, 'Purchase order submitted');
    await row.getByText('Submitted').waitFor();
    await row.getByText('0/10 kg received (0%)').waitFor();

    // 6 of 10 received into the main kitchen: the stock follows at once.
    await row.click();
    detail = page.getByRole('dialog', { name: /^Purchase Order: PO-/ });
    await detail.getByRole('button', { name: 'Receive Items' }).click();
    await detail.getByRole('button', { name: 'Confirm Receipt' }).click();
    await seenToast(page, 'Please select a storage location');
    await detail.getByLabel('Receive to Location *').selectOption({ label: 'Main Kitchen' });
    await detail.getByRole('button', { name: 'Confirm Receipt' }).click();
    await seenToast(page, 'Please enter quantities to receive');
    await detail.getByLabel('Receive Onions').fill('6');
    await keepShot(page, 'inventory-purchase-order-receive');
    await detail.getByRole('button', { name: 'Confirm Receipt' }).click();
    await seenToast(page, 'Stock added to Main Kitchen');
    await detail.getByText('Status: Partial').waitFor();
    await detail.getByTestId('po-line').getByText('Received: 6').waitFor();
    assert.equal(onions(h), 6);

    // 2 of them go back; the PIN field keeps digits only and confirms from 4 of them.
    await detail.getByRole('button', { name: 'Reverse Receipt' }).click();
    const reverse = page.getByRole('dialog', { name: 'Reverse Receipt' });
    await reverse.getByLabel('Qty to reverse of Onions').fill('2');
    await reverse.getByLabel('Reason for reversal *').fill('Soft and sprouting');
    await reverse.getByLabel('Manager PIN *').fill('24a');
    assert.equal(await reverse.getByLabel('Manager PIN *').inputValue(), '24');
    assert.equal(await reverse.getByRole('button', { name: 'Confirm Reversal' }).isDisabled(), true);
    await reverse.getByLabel('Manager PIN *').fill('1111');
    await reverse.getByRole('button', { name: 'Confirm Reversal' }).click();
    await seenToast(page, /PIN/i);
    await reverse.getByLabel('Manager PIN *').fill('24680');
    await reverse.getByRole('button', { name: 'Confirm Reversal' }).click();
    await seenToast(page, 'Reversed 1 item (2 units total)');
    await reverse.waitFor({ state: 'detached' });
    await detail.getByTestId('po-line').getByText('Received: 4').waitFor();
    assert.equal(onions(h), 4);

    // The rest never comes: closed short, with its credit.
    await detail.getByRole('button', { name: 'Close PO with Shortage' }).click();
    const short = detail.getByRole('group', { name: 'Close Purchase Order with Shortage' });
    await short.getByText('Shortage Credit Value: ₹120.00').waitFor();
    assert.equal(await short.getByRole('button', { name: 'Confirm Close PO' }).isDisabled(), true);
    await short.getByLabel('Reason for shortage *').selectOption('Supplier unable to fulfill');
    await short.getByRole('button', { name: 'Confirm Close PO' }).click();
    await seenToast(page, '1 item(s) marked as short-delivered');
    await detail.waitFor({ state: 'detached' });
    await tab.getByRole('button', { name: 'Clear' }).click();
    await row.getByText('Received', { exact: true }).waitFor();
    await keepShot(page, 'inventory-purchase-orders');
    const [stored] = JSON.parse(querySql(h.dataDir, 'SELECT status, shortage_amount, discount_amount FROM purchase_orders'));
    assert.equal(stored.status, 'received');
    assert.equal(stored.shortage_amount, 120);
    assert.equal(stored.discount_amount, 10);
    // Refunded never exceeds paid: what was received less what was reversed is what stays in stock.
    assert.equal(JSON.parse(querySql(h.dataDir, "SELECT SUM(quantity) AS q FROM stock_movements WHERE stock_item_id = 'si_onion'"))[0].q, 4);
    assert.deepEqual(errors.filter((e) => !String(e).includes('/reverse_po_receipt')), []);
    await context.close();
  });

  it("makes a unit inside a draft line's new stock item, and moves the focus as the draft is filled", async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    withSupplierAndOnions(h);
    const { page, context, errors } = await signInAs(h, 'Owner');
    const draft = await invokeAs(page, 'create_purchase_order', { input: { supplierId: 'sup_1', orderDate: '2026-06-01 00:00:00' } });
    const sheet = await openInventory(page);
    const tab = await openTab(sheet, 'Purchase Orders');
    const row = tab.getByTestId('po-row').filter({ hasText: draft.poNumber });
    const focusOn = (target) =>
      eventually(async () =>
        assert.ok(
          await target.evaluate((el) => el === document.activeElement),
          `the focus is on ${await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120))}`,
        ),
      );

    // The draft opens with "Add Item" focused; the line form then its stock item, and choosing
    // an item its quantity.
    await row.click();
    const detail = page.getByRole('dialog', { name: `Purchase Order: ${draft.poNumber}` });
    const addItem = detail.getByRole('button', { name: 'Add Item' });
    await focusOn(addItem);
    await addItem.press('Enter');
    const itemField = detail.getByLabel('Stock Item');
    await focusOn(itemField);
    await itemField.selectOption({ label: 'Onions (kg)' });
    await focusOn(detail.getByLabel('Quantity'));
    await detail.getByLabel('Unit Cost (Rs.)').fill('35');

    // A unit the list lacks is made inside the new stock item, and that item uses it.
    await itemField.selectOption({ label: '+ Create New Item' });
    const made = detail.getByRole('group', { name: 'Create New Stock Item' });
    await focusOn(made.getByLabel('Item Name *'));
    await made.getByLabel('Item Name *').fill('Paneer');
    const unitField = made.getByLabel('Unit', { exact: true });
    assert.equal(await unitField.inputValue(), 'kg');
    assert.equal(await unitField.locator('option').first().textContent(), '+ New Unit');
    await unitField.selectOption({ label: '+ New Unit' });
    const unitForm = made.getByRole('group', { name: 'Create New Unit' });
    const createUnit = unitForm.getByRole('button', { name: 'Create & Select Unit' });
    assert.equal(await unitForm.getByLabel('Category').inputValue(), 'other');
    assert.equal(await createUnit.isDisabled(), true);
    // A symbol another unit has is refused by the back end, and what was typed stays.
    await unitForm.getByLabel('Name *').fill('Kilo block');
    await unitForm.getByLabel('Symbol *').fill('KG');
    await createUnit.click();
    await seenToast(page, 'Failed to create unit', 'A unit with this name or symbol already exists');
    assert.equal(await unitForm.getByLabel('Name *').inputValue(), 'Kilo block');
    await unitForm.getByLabel('Name *').fill('  Block ');
    await unitForm.getByLabel('Symbol *').fill(' blk ');
    await unitForm.getByLabel('Category').selectOption({ label: 'Count' });
    await keepShot(page, 'inventory-purchase-order-new-unit');
    await shot(page, 'inventory-purchase-order-new-unit-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await createUnit.scrollIntoViewIfNeeded();
    await shot(page, 'inventory-purchase-order-new-unit-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await createUnit.click();
    await seenToast(page, 'Unit "blk" created');
    await unitForm.waitFor({ state: 'detached' });
    assert.equal(await unitField.inputValue(), 'blk');
    const units = await invokeAs(page, 'get_units', { activeOnly: true });
    assert.deepEqual(
      units.filter((u) => u.symbol === 'blk').map(({ name, symbol, category, isActive }) => ({ name, symbol, category, isActive })),
      [{ name: 'Block', symbol: 'blk', category: 'count', isActive: true }],
    );

    await made.getByRole('button', { name: 'Create & Select', exact: true }).click();
    await seenToast(page, 'Stock item "Paneer" created');
    await made.waitFor({ state: 'detached' });
    await eventually(async () => assert.equal(await itemField.locator('option:checked').textContent(), 'Paneer (blk)'));
    const items = await invokeAs(page, 'get_stock_items', { filter: { isActive: true } });
    assert.deepEqual(
      items.filter((i) => i.name === 'Paneer').map(({ unit, costPerUnit }) => ({ unit, costPerUnit })),
      [{ unit: 'blk', costPerUnit: 35 }],
    );
    await detail.getByLabel('Quantity').fill('4');
    await detail.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, 'Item added to order');
    await detail.getByTestId('po-line').filter({ hasText: 'Paneer (blk)' }).getByText('Ordered: 4').waitFor();
    // The form is ready for the next line, the stock item field focused again.
    await focusOn(itemField);
    await keepShot(page, 'inventory-purchase-order-line-added');

    // Closed, the dialog hands the focus back to the page; opened again, "Add Item" has it anew.
    await detail.getByRole('button', { name: 'Close', exact: true }).first().click();
    await detail.waitFor({ state: 'detached' });
    await eventually(async () =>
      assert.equal(await page.evaluate(() => document.activeElement?.isConnected === true && !document.activeElement.closest('[role="dialog"]')), true),
    );
    await row.click();
    await focusOn(addItem);
    // The one refusal asked for above is the only failed call.
    assert.deepEqual(errors.filter((e) => !String(e).includes('/create_unit')), []);
    await context.close();
  });

  it('only views purchase orders on a terminal that is not the primary', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await clientHost();
    const { page, context } = await signInAs(h, 'Owner');
    const sheet = await openInventory(page);
    const tab = await openTab(sheet, 'Purchase Orders');
    await tab.getByText('View only — purchase orders are managed on the Primary terminal').waitFor();
    await tab.getByRole('button', { name: 'Refresh' }).waitFor();
    assert.equal(await tab.getByRole('button', { name: 'New Order' }).count(), 0);
    await context.close();
  });
});
