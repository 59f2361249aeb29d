// The food wastage screens against the real program: recorded with a photo, approved with the
// manager PIN (the stock falls), rejected with a reason, listed in the history; the waste
// categories kept in the settings; and the refusals a manager without the right, or a client
// terminal, meets in the approval dialog.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { eventually, host as clientHost, invokeAs, shot } from './billing-fixture.mjs';
import { fromUserMenu, seenToast, signOut } from './harness.mjs';
import { jpegSize, pngFile } from './photo-fixture.mjs';
import { SHOTS_DIR, chromium, host, keepShot, openInventory, openTab, querySql, runSql, signInAs } from './inventory-fixture.mjs';

const MANAGER_PIN = '24680';

/** Both sizes looked at, and the wide one kept for the closing note. */
async function shots(page, name) {
  for (const [width, height] of [[1280, 800], [1024, 768]]) {
    await page.setViewportSize({ width, height });
    await shot(page, `${name}-${width}x${height}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  if (SHOTS_DIR) await keepShot(page, name);
}

// Two food items in cold storage beside the sample bar's liquor.
function stockFood(h) {
  runSql(
    h.dataDir,
    `INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active, created_at, updated_at) VALUES
       ('si_paneer', 'Paneer', 'kg', 8, 0, 60, 1, datetime('now'), datetime('now')),
       ('si_milk', 'Milk', 'litre', 20, 0, 40, 1, datetime('now'), datetime('now'));
     INSERT INTO location_stock (id, stock_item_id, location_id, quantity, minimum_stock, created_at, updated_at) VALUES
       ('ls_paneer', 'si_paneer', 'loc_cold_storage', 3, 0, datetime('now'), datetime('now')),
       ('ls_milk', 'si_milk', 'loc_cold_storage', 20, 0, datetime('now'), datetime('now'));`,
  );
}

const stockOf = (h) => JSON.parse(querySql(h.dataDir, "SELECT si.current_stock AS item, ls.quantity AS here FROM stock_items si JOIN location_stock ls ON ls.stock_item_id = si.id WHERE si.id = 'si_paneer'"))[0];

async function openFoodWastage(page) {
  const sheet = await openInventory(page);
  const tab = await openTab(sheet, 'Food Wastage');
  await tab.getByTestId('food-wastage-page').waitFor();
  return { sheet, tab };
}

const card = (tab, name) => tab.getByRole('group', { name, exact: true });

/** Fills the record dialog; fields left out of `form` stay as they are. */
async function fill(dialog, { item, category, location, quantity, reason }) {
  if (item) await dialog.getByLabel('Stock Item *').selectOption({ label: item });
  if (category) await dialog.getByLabel('Waste Category *').selectOption({ label: category });
  if (location) await dialog.getByLabel('Storage Location *').selectOption({ label: location });
  if (quantity !== undefined) await dialog.getByPlaceholder('0', { exact: true }).fill(quantity);
  if (reason !== undefined) await dialog.getByPlaceholder('Describe why this food is being wasted...').fill(reason);
}

describe('food wastage screens', () => {
  it('records wastage with a photo, approves one with the PIN and rejects another, and lists both', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    stockFood(h);
    const { page, context, errors } = await signInAs(h, 'Owner');
    await invokeAs(page, 'update_manager_pin', { currentPin: '', newPin: MANAGER_PIN });
    const { tab } = await openFoodWastage(page);
    await eventually(async () => assert.match(await card(tab, "Today's Food Wastage").innerText(), /₹0\.00/));
    assert.match(await card(tab, 'Pending Approvals').innerText(), /^Pending Approvals\s*0$/);
    await tab.getByText('No pending food wastage approvals').waitFor();
    await shots(page, 'food-wastage-empty');

    // The form's own checks come as toasts, one at a time, before anything is sent.
    await tab.getByRole('button', { name: 'Record Food Wastage' }).click();
    const record = page.getByRole('dialog', { name: 'Record Food Wastage' });
    const submit = record.getByRole('button', { name: 'Submit for Approval' });
    await submit.click();
    await seenToast(page, 'Please select a stock item');
    assert.deepEqual(await record.getByLabel('Stock Item *').locator('option').allInnerTexts(), ['Select food item...', 'Milk (litre)', 'Paneer (kg)']);
    assert.deepEqual(await record.getByLabel('Waste Category *').locator('option').allInnerTexts(), [
      'Select category...', 'Spoilage', 'Expired', 'Breakage/Spillage', 'Pest/Contamination', 'Storage Failure', 'Other',
    ]);
    await fill(record, { item: 'Paneer (kg)', category: 'Spoilage', location: 'Cold Storage', quantity: '0' });
    await record.getByText('Quantity * (kg)').waitFor();
    await submit.click();
    await seenToast(page, 'Quantity must be greater than 0');
    await fill(record, { quantity: '2.5', reason: '   ' });
    assert.equal(await record.getByLabel('Estimated Value').inputValue(), '₹150.00');
    await submit.click();
    await seenToast(page, 'Reason is required');
    await fill(record, { reason: '  Left out overnight  ' });
    await record.getByPlaceholder('Additional notes...').fill('   ');
    await record.getByLabel('Photo file').setInputFiles(await pngFile(page, 4000, 3000));
    await record.getByRole('img', { name: 'Wastage photo' }).waitFor();
    await record.getByRole('button', { name: 'Change' }).waitFor();
    await shots(page, 'food-wastage-record');
    const sent = [];
    page.on('request', (r) => r.url().endsWith('/__host/invoke/record_food_wastage') && sent.push(r.postDataJSON().input));
    await submit.click();
    await seenToast(page, 'Food wastage recorded — pending approval');
    await record.waitFor({ state: 'detached' });
    const [paneer] = await invokeAs(page, 'get_pending_food_wastages');
    assert.deepEqual(
      { ...paneer, photoPath: undefined },
      { ...paneer, stockItemName: 'Paneer', categoryName: 'Spoilage', locationName: 'Cold Storage', quantity: 2.5, unit: 'kg', estimatedValue: 150, reason: 'Left out overnight', notes: null, status: 'pending', photoPath: undefined },
    );
    assert.equal('notes' in sent[0], false, 'notes of spaces only are left out');
    assert.match(paneer.photoPath, /^wastage-photos\/\d{4}-\d{2}\/[0-9a-f-]+\.jpg$/);
    assert.deepEqual(jpegSize(readFileSync(join(h.dataDir, paneer.photoPath))), { width: 1024, height: 768 });

    // The command's own refusal is a toast too, and the dialog keeps what was typed.
    await tab.getByRole('button', { name: 'Record Food Wastage' }).click();
    assert.equal(await record.getByLabel('Stock Item *').inputValue(), '', 'a closed dialog starts afresh');
    assert.equal(await record.getByRole('img', { name: 'Wastage photo' }).count(), 0);
    await fill(record, { item: 'Milk (litre)', category: 'Expired', location: 'Cold Storage', quantity: '20000', reason: 'Past its date' });
    await submit.click();
    await seenToast(page, 'Quantity cannot exceed 10000 in a single entry');
    assert.equal(await record.getByPlaceholder('Describe why this food is being wasted...').inputValue(), 'Past its date');
    await fill(record, { quantity: '4' });
    await submit.click();
    await record.waitFor({ state: 'detached' });

    await eventually(async () => assert.match(await card(tab, 'Pending Approvals').innerText(), /2\s*Requires manager approval/));
    // The day's figure counts what is recorded and not rejected.
    await eventually(async () => assert.match(await card(tab, "Today's Food Wastage").innerText(), /₹310\.00/));
    await tab.getByTestId('pending-count-badge').filter({ hasText: '2' }).waitFor();
    const rows = tab.getByTestId('pending-food-wastage-row');
    const paneerRow = rows.filter({ hasText: 'Paneer' });
    assert.deepEqual((await paneerRow.locator('td').allInnerTexts()).slice(0, 6), ['Paneer', 'Spoilage', '2.5 kg', '₹150.00', 'Left out overnight', 'Owner']);
    await shots(page, 'food-wastage-pending');

    // Approval: digits only, confirmed from four; a wrong PIN stays in the dialog's own line.
    await paneerRow.getByRole('button', { name: 'Approve' }).click();
    const approve = page.getByRole('dialog', { name: 'Approve Food Wastage' });
    for (const [label, value] of [['Item:', 'Paneer'], ['Category:', 'Spoilage'], ['Quantity:', '2.5 kg'], ['Value:', '₹150.00'], ['Reason:', 'Left out overnight']]) {
      assert.equal(await approve.locator('dt', { hasText: label }).locator('xpath=following-sibling::dd[1]').innerText(), value);
    }
    await approve.getByRole('img', { name: 'Wastage evidence' }).waitFor();
    const pin = approve.getByPlaceholder('Enter manager PIN');
    assert.equal(await pin.evaluate((el) => el === document.activeElement), true);
    const confirm = approve.getByRole('button', { name: 'Approve', exact: true });
    await pin.fill('12a3');
    assert.equal(await pin.inputValue(), '123');
    assert.equal(await confirm.isEnabled(), false);
    await pin.fill('1111');
    await confirm.click();
    await approve.getByText('Invalid manager PIN').waitFor();
    await pin.fill(MANAGER_PIN);
    assert.equal(await approve.getByText('Invalid manager PIN').count(), 0, 'typing clears the error');
    await shots(page, 'food-wastage-approve');
    await confirm.click();
    await seenToast(page, 'Food wastage approved — stock deducted');
    await approve.waitFor({ state: 'detached' });
    assert.deepEqual(stockOf(h), { item: 5.5, here: 0.5 });
    assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT movement_type, quantity FROM stock_movements WHERE stock_item_id = 'si_paneer'")), [{ movement_type: 'wastage', quantity: -2.5 }]);
    await eventually(async () => assert.match(await card(tab, 'Pending Approvals').innerText(), /^Pending Approvals\s*1/));

    // Rejection: the PIN first, then the reason.
    const milkRow = rows.filter({ hasText: 'Milk' });
    await milkRow.getByRole('button', { name: 'Reject' }).click();
    const reject = page.getByRole('dialog', { name: 'Reject Food Wastage' });
    await reject.getByText('4 litre').waitFor();
    assert.equal(await reject.getByRole('img').count(), 0);
    const reason = reject.getByPlaceholder('Why is this being rejected?');
    assert.equal(await reason.evaluate((el) => el === document.activeElement), true);
    await reject.getByPlaceholder('Enter manager PIN').fill(MANAGER_PIN);
    await reject.getByRole('button', { name: 'Reject', exact: true }).click();
    await reject.getByText('Rejection reason is required').waitFor();
    await reason.fill('  Still within its date  ');
    await shots(page, 'food-wastage-reject');
    await reject.getByRole('button', { name: 'Reject', exact: true }).click();
    await seenToast(page, 'Food wastage rejected');
    await reject.waitFor({ state: 'detached' });
    await tab.getByText('No pending food wastage approvals').waitFor();
    assert.equal(await tab.getByTestId('pending-count-badge').count(), 0);
    await eventually(async () => assert.match(await card(tab, "Today's Food Wastage").innerText(), /₹150\.00/));
    assert.deepEqual(
      JSON.parse(querySql(h.dataDir, 'SELECT si.name, fw.status, fw.rejected_reason FROM food_wastage_records fw JOIN stock_items si ON si.id = fw.stock_item_id ORDER BY si.name')),
      [
        { name: 'Milk', status: 'rejected', rejected_reason: 'Still within its date' },
        { name: 'Paneer', status: 'approved', rejected_reason: null },
      ],
    );

    // The history shows both with who decided them; a range after today shows none.
    await tab.getByRole('button', { name: 'History', exact: true }).click();
    const history = tab.getByTestId('food-wastage-history-row');
    await eventually(async () => assert.equal(await history.count(), 2));
    const cells = async (name) => (await history.filter({ hasText: name }).locator('td').allInnerTexts()).slice(1);
    assert.deepEqual(await cells('Paneer'), ['Paneer', 'Spoilage', '2.5 kg', '₹150.00', 'Left out overnight', 'Approved', 'Owner', 'Owner (Manager PIN)']);
    assert.deepEqual(await cells('Milk'), ['Milk', 'Expired', '4 litre', '₹160.00', 'Past its date', 'Rejected', 'Owner', 'Owner (Manager PIN)']);
    await shots(page, 'food-wastage-history');
    const to = tab.getByLabel('To', { exact: true });
    const today = await to.inputValue();
    const tomorrow = new Date(`${today}T12:00:00`);
    tomorrow.setDate(tomorrow.getDate() + 1);
    const next = `${tomorrow.getFullYear()}-${String(tomorrow.getMonth() + 1).padStart(2, '0')}-${String(tomorrow.getDate()).padStart(2, '0')}`;
    await tab.getByLabel('From', { exact: true }).fill(next);
    await to.fill(next);
    await tab.getByText('No food wastage records found for selected dates').waitFor();

    assert.deepEqual(errors.filter((e) => !/status of 400/.test(String(e))), []);
    await context.close();
  });

  it('keeps the waste categories in the settings, and the record dialog offers only the active ones', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    stockFood(h);
    const { page, context, errors } = await signInAs(h, 'Owner');
    await fromUserMenu(page, 'Settings');
    const settings = page.getByTestId('settings-dialog');
    await settings.getByTestId('settings-section-list').getByRole('button', { name: 'Inventory', exact: true }).click();
    await settings.getByText('Manage the categories used when recording food wastage').waitFor();
    const list = settings.getByTestId('waste-categories');
    const row = (name) => list.getByTestId('waste-category-row').filter({ hasText: name });
    await row('Spoilage').getByText('— Food spoiled due to natural decay').waitFor();
    assert.equal(await list.getByTestId('waste-category-row').count(), 6);
    await settings.getByRole('heading', { name: 'Food Waste Categories' }).scrollIntoViewIfNeeded();
    await shots(page, 'food-waste-categories');

    // Adding: an empty name is refused, a name in another case is refused by the command.
    await settings.getByRole('button', { name: 'Add Category' }).click();
    await settings.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, 'Category name is required');
    await settings.getByPlaceholder('Category name').fill('  spoilage ');
    await settings.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, "Category 'spoilage' already exists");
    await settings.getByPlaceholder('Category name').fill('Trim Loss');
    await settings.getByRole('button', { name: 'Cancel', exact: true }).click();
    await settings.getByRole('button', { name: 'Add Category' }).click();
    assert.equal(await settings.getByPlaceholder('Category name').inputValue(), 'Trim Loss', 'a cancelled form keeps its text');
    await settings.getByPlaceholder('Optional').fill(' Peelings and ends ');
    await settings.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, 'Category created');
    await row('Trim Loss').getByText('— Peelings and ends').waitFor();
    assert.equal(await settings.getByPlaceholder('Category name').count(), 0);

    // Editing: a cleared description is left out, so the stored one stays.
    await row('Spoilage').getByRole('button', { name: 'Edit Spoilage' }).click();
    const editing = list.getByTestId('waste-category-row').filter({ has: page.getByPlaceholder('Name', { exact: true }) });
    await editing.getByPlaceholder('Description (optional)').fill('');
    await editing.getByPlaceholder('Name', { exact: true }).fill('Spoiled');
    await editing.getByRole('button', { name: 'Save' }).click();
    await seenToast(page, 'Category updated');
    await row('Spoiled').getByText('— Food spoiled due to natural decay').waitFor();

    // Switching one off strikes it through here and takes it out of the record dialog.
    await row('Other').getByRole('switch', { name: 'Other active' }).click();
    await eventually(async () => assert.equal(await row('Other').getByText('Other', { exact: true }).evaluate((el) => getComputedStyle(el).textDecorationLine), 'line-through'));
    const categories = await invokeAs(page, 'get_food_waste_categories');
    assert.deepEqual(
      categories.map((c) => [c.name, c.isActive]),
      [['Trim Loss', true], ['Spoiled', true], ['Expired', true], ['Breakage/Spillage', true], ['Pest/Contamination', true], ['Storage Failure', true], ['Other', false]],
    );
    assert.deepEqual((await list.getByTestId('waste-category-row').allInnerTexts()).map((t) => t.split(' — ')[0]), categories.map((c) => c.name));
    await page.keyboard.press('Escape');
    await settings.waitFor({ state: 'detached' });

    const { tab } = await openFoodWastage(page);
    await tab.getByRole('button', { name: 'Record Food Wastage' }).click();
    const record = page.getByRole('dialog', { name: 'Record Food Wastage' });
    assert.deepEqual(await record.getByLabel('Waste Category *').locator('option').allInnerTexts(), [
      'Select category...', 'Trim Loss', 'Spoiled', 'Expired', 'Breakage/Spillage', 'Pest/Contamination', 'Storage Failure',
    ]);
    assert.deepEqual(errors.filter((e) => !/status of 400/.test(String(e))), []);
    await context.close();
  });

  it('shows a photo to a manager without the approval right, and the refusals of the command in the dialog', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    // A client terminal: approval runs on the primary only.
    const h = await clientHost();
    stockFood(h);
    runSql(h.dataDir, "DELETE FROM role_permissions_v2 WHERE role_id = 'role_manager' AND permission_id = 'perm_wastage_approve'");
    const manager = await signInAs(h, 'Manager');
    const { tab } = await openFoodWastage(manager.page);
    await tab.getByRole('button', { name: 'Record Food Wastage' }).click();
    const record = manager.page.getByRole('dialog', { name: 'Record Food Wastage' });
    await fill(record, { item: 'Paneer (kg)', category: 'Storage Failure', location: 'Cold Storage', quantity: '1', reason: 'Fridge door left open' });
    await record.getByLabel('Photo file').setInputFiles(await pngFile(manager.page, 640, 480));
    await record.getByRole('button', { name: 'Submit for Approval' }).click();
    await record.waitFor({ state: 'detached' });
    const row = tab.getByTestId('pending-food-wastage-row').filter({ hasText: 'Paneer' });
    assert.equal(await row.getByRole('button', { name: 'Approve' }).count(), 0);
    assert.equal(await row.getByRole('button', { name: 'Reject' }).count(), 0);
    await row.getByRole('button', { name: 'Photo of Paneer' }).click();
    const approve = manager.page.getByRole('dialog', { name: 'Approve Food Wastage' });
    await approve.getByRole('img', { name: 'Wastage evidence' }).waitFor();
    await approve.getByPlaceholder('Enter manager PIN').fill(MANAGER_PIN);
    await approve.getByRole('button', { name: 'Approve', exact: true }).click();
    await approve.getByRole('alert').filter({ hasText: /wastage:approve/ }).waitFor();
    // Closed and opened again from the camera, the dialog is as it was left.
    await approve.getByRole('button', { name: 'Cancel' }).click();
    await row.getByRole('button', { name: 'Photo of Paneer' }).click();
    assert.equal(await approve.getByPlaceholder('Enter manager PIN').inputValue(), MANAGER_PIN);
    await approve.getByRole('alert').filter({ hasText: /wastage:approve/ }).waitFor();
    // The session is the program's, not the browser's: sign out before another user signs in.
    await approve.getByRole('button', { name: 'Cancel' }).click();
    await manager.page.getByTestId('inventory-management').getByRole('button', { name: 'Close', exact: true }).click();
    await signOut(manager.page);
    await manager.page.getByTestId('login-screen').waitFor();
    await manager.context.close();

    const owner = await signInAs(h, 'Owner');
    await invokeAs(owner.page, 'update_manager_pin', { currentPin: '', newPin: MANAGER_PIN });
    const ownerTab = (await openFoodWastage(owner.page)).tab;
    await ownerTab.getByTestId('pending-food-wastage-row').filter({ hasText: 'Paneer' }).getByRole('button', { name: 'Approve' }).click();
    const ownerApprove = owner.page.getByRole('dialog', { name: 'Approve Food Wastage' });
    await ownerApprove.getByPlaceholder('Enter manager PIN').fill(MANAGER_PIN);
    await ownerApprove.getByRole('button', { name: 'Approve', exact: true }).click();
    await ownerApprove.getByText('This feature is only available on the Primary terminal').waitFor();
    assert.deepEqual(JSON.parse(querySql(h.dataDir, 'SELECT status FROM food_wastage_records')), [{ status: 'pending' }]);
    await owner.context.close();
  });
});
