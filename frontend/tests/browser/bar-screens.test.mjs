// The bar's screens against the real program: the excise register's totals and its row out
// of balance, bottles opened and closed, wastage recorded with a photo and the threshold
// warning then approved or rejected with the manager PIN, the liquor count with a count
// left open found again, and the kitchen display's notice of what a bar ticket poured.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { chooseTable, chromium, eventually, host, invokeAs, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';
import { jpegSize, pngFile } from './photo-fixture.mjs';

const MANAGER_PIN = '24680';
const WHISKY = 'Royal Stag Whisky 750ml';


/** Both sizes looked at, and the wide one kept for the closing note. */
async function shots(page, name) {
  for (const [width, height] of [[1280, 800], [1024, 768], [1440, 900]]) {
    await page.setViewportSize({ width, height });
    await shot(page, `${name}-${width}x${height}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

// The bar's stock is a tab of the inventory panel, opened from "More".
async function openBarInventory(page) {
  await fromMoreMenu(page, 'Inventory');
  const panel = page.getByTestId('inventory-management');
  await panel.getByRole('tablist', { name: 'Inventory Management' }).getByRole('tab', { name: /^Bar Inventory/ }).click();
  await page.getByTestId('bar-inventory-panel').waitFor();
}

const counter = (page, name) => page.getByRole('group', { name, exact: true });

describe('bar screens', () => {
  it('shows the excise register with its totals, its row out of balance and its wastage', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors } = await signIn(h);
    const today = await invokeAs(page, 'get_current_business_date');
    // Two bottles of whisky received today with 30 ml of it spilt; a rum receipt taken
    // back (-1) that the stock never showed, so the rum's day cannot balance.
    runSql(
      h.dataDir,
      `UPDATE stock_items SET current_sealed_bottles = 12, current_stock = 12 WHERE id = 'stk-lq-001';
       INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, location_id, permit_number, business_date, created_at) VALUES ('m-in', 'stk-lq-001', 'stock_in', 2, 'loc_bar', 'PRM-7', '${today}', datetime('now'));
       INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, location_id, business_date, created_at) VALUES ('m-back', 'stk-lq-002', 'stock_in', -1, 'loc_bar', '${today}', datetime('now'));
       INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, estimated_value, reason, status, recorded_by, business_date) VALUES ('w1', 'stk-lq-001', 'loc_bar', 'spillage', 30, 32, 'tray', 'approved', 'Owner', '${today}');`,
    );
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tablist', { name: 'Report' }).getByRole('tab', { name: 'Liquor' }).click();
    const calls = [];
    page.on('request', (r) => r.url().endsWith('/__host/invoke/get_excise_daily_stock_register') && calls.push(r.postDataJSON()));
    await page.getByRole('tablist', { name: 'Liquor' }).getByRole('tab', { name: 'Excise Register' }).click();
    const panel = page.getByTestId('excise-register');
    await panel.getByRole('heading', { name: 'Excise Daily Stock Register' }).waitFor();
    await panel.getByText('BL = Bulk Litre (Volume in Litres)').waitFor();
    assert.match(await panel.getByText(/^Date: /).innerText(), new RegExp(`${Number(today.slice(8))} \\w+ ${today.slice(0, 4)}`));
    assert.deepEqual(calls.at(-1), { token: calls.at(-1).token, date: today, groupBy: 'brand' });

    // Five items hold stock: 7.530 + 7.150 + 7.920 + 6.000 + 7.800 BL at the opening.
    const figures = { 'Opening Stock': ['36.400 BL', '5 items'], Receipts: ['1.500 BL', 'Stock In'], Sales: ['0.000 BL', 'Bottle + Peg'], Wastage: ['0.030 BL', 'Breakage/Spillage'], 'Closing Stock': ['37.220 BL', 'End of day'] };
    for (const [name, [value, note]] of Object.entries(figures)) {
      await eventually(async () => assert.match(await counter(panel, name).innerText(), new RegExp(`${value}\\s+${note.replace('+', '\\+')}`)));
    }
    const rows = panel.getByTestId('excise-row');
    assert.equal(await rows.count(), 5);
    const whisky = rows.filter({ hasText: WHISKY });
    assert.match(await whisky.innerText(), /Permit: PRM-7/);
    const cells = await whisky.locator('td').allInnerTexts();
    assert.deepEqual(cells.slice(1), ['750', '10 btl +30ml', '7.530', '2 btl', '1.500', '-', '-', '+30ml', '0.030', '12 btl', '9.000']);
    assert.equal(await whisky.getAttribute('data-unbalanced'), null);
    const rum = rows.filter({ hasText: 'Old Monk Rum 650ml' });
    assert.equal(await rum.getAttribute('data-unbalanced'), 'true');
    assert.notEqual(await rum.evaluate((el) => getComputedStyle(el).backgroundColor), await whisky.evaluate((el) => getComputedStyle(el).backgroundColor));
    assert.equal(await panel.getByTestId('excise-total').locator('td').first().innerText(), 'Total (5 items)');
    const breakdown = panel.getByRole('table', { name: 'Wastage Breakdown' });
    assert.deepEqual(await breakdown.locator('tbody tr').first().locator('td').allInnerTexts(), [WHISKY, '-', '-', '30', '-', '0.030']);
    await shots(page, 'bar-excise-register');

    // The search and the category narrow the rows and the totals with them.
    await panel.getByPlaceholder('Search brands...').fill('bira');
    await eventually(async () => assert.equal(await rows.count(), 3));
    await eventually(async () => assert.match(await counter(panel, 'Opening Stock').innerText(), /21\.720 BL[\s\S]*3 items/));
    await panel.getByPlaceholder('Search brands...').fill('gin');
    await panel.getByText('No liquor items found for the selected date').waitFor();
    assert.match(await counter(panel, 'Closing Stock').innerText(), /0\.000 BL/);
    await panel.getByPlaceholder('Search brands...').fill('');
    assert.deepEqual(await panel.getByLabel('Category').locator('option').allInnerTexts(), ['All Categories', 'Bar']);
    await panel.getByLabel('Group by').selectOption({ label: 'By Category' });
    await eventually(() => assert.equal(calls.at(-1).groupBy, 'category'));
    await eventually(async () => assert.equal(await rows.count(), 5));
    assert.deepEqual(errors, []);
  });

  it('opens and closes bottles, records wastage with a photo and approves or rejects it with the PIN', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors } = await signIn(h);
    await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });
    await openBarInventory(page);
    await eventually(async () => assert.match(await counter(page, 'Liquor Items').innerText(), /5/));
    assert.match(await counter(page, 'Open Bottles').innerText(), /^Open Bottles\s*0/);
    await page.getByText('No bottles found').waitFor();
    await page.getByText('Open a new bottle to get started').waitFor();
    await shots(page, 'bar-inventory-empty');

    // Open a bottle: of the four locations only the bar's is offered.
    await page.getByRole('button', { name: 'Open Bottle', exact: true }).click();
    const sheet = page.getByRole('dialog', { name: 'Open New Bottle' });
    await sheet.getByLabel('Liquor Item *').selectOption({ label: `${WHISKY} (10 sealed)` });
    await sheet.getByText('Sealed Bottles: 10').waitFor();
    assert.deepEqual(await sheet.getByLabel('Location *').locator('option').allInnerTexts(), ['Select location', 'Bar']);
    await sheet.getByRole('button', { name: 'Open Bottle', exact: true }).click();
    await sheet.getByText('Please select a location').waitFor();
    await sheet.getByLabel('Location *').selectOption({ label: 'Bar' });
    await sheet.getByPlaceholder('e.g., Special reserve, opened for VIP table').fill('  VIP table  ');
    await shots(page, 'bar-open-bottle-sheet');
    await sheet.getByRole('button', { name: 'Open Bottle', exact: true }).click();
    await seenToast(page, 'Bottle opened', `${WHISKY} is now open and ready for service`);
    await sheet.waitFor({ state: 'detached' });
    const row = page.getByTestId('bottle-row').filter({ hasText: WHISKY });
    await row.getByText('100%').waitFor();
    await row.getByText('750 / 750 ml').waitFor();
    await eventually(async () => assert.match(await counter(page, 'Open Bottles').innerText(), /^Open Bottles\s*1/));
    const [opened] = JSON.parse(querySql(h.dataDir, "SELECT status, notes FROM open_bottles WHERE stock_item_id = 'stk-lq-001'"));
    assert.deepEqual(opened, { status: 'open', notes: 'VIP table' });
    const whisky = () => invokeAs(page, 'get_liquor_stock_items').then((items) => items.find((i) => i.id === 'stk-lq-001'));
    assert.deepEqual((({ currentSealedBottles, currentOpenBottles, currentStock }) => ({ currentSealedBottles, currentOpenBottles, currentStock }))(await whisky()), { currentSealedBottles: 9, currentOpenBottles: 1, currentStock: 10 });
    await page.getByRole('tab', { name: /Sealed Stock/ }).click();
    const sealed = page.getByTestId('sealed-stock-row').filter({ hasText: WHISKY });
    assert.deepEqual((await sealed.locator('td').allInnerTexts()).slice(1), ['750ml', '9', '1', '10', '7.500 L', 'In Stock']);
    await page.getByRole('tab', { name: /Open Bottles/ }).click();

    // Marking it empty takes it off the open list at once.
    await row.getByRole('button', { name: `Actions for ${WHISKY}` }).click();
    await page.getByRole('menuitem', { name: 'Mark as Empty' }).click();
    await seenToast(page, 'Bottle closed', 'Bottle marked as empty');
    await row.waitFor({ state: 'detached' });
    await eventually(async () => assert.match(await counter(page, 'Open Bottles').innerText(), /^Open Bottles\s*0/));
    assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT status FROM open_bottles WHERE stock_item_id = 'stk-lq-001'")), [{ status: 'empty' }]);
    await page.getByLabel('Status').selectOption({ label: 'Empty' });
    await page.getByTestId('bottle-row').filter({ hasText: WHISKY }).getByText('Empty', { exact: true }).waitFor();
    await page.getByLabel('Status').selectOption({ label: 'Open' });

    // Wastage: 61 ml of a 750 ml bottle passes the 8% spillage threshold, with a photo.
    await page.getByRole('button', { name: 'Record Wastage' }).click();
    const record = page.getByRole('dialog', { name: 'Record Bar Wastage' });
    await record.getByText('Wastage records require manager approval before inventory is adjusted.').waitFor();
    await record.getByRole('button', { name: 'Submit for Approval' }).click();
    await record.getByText('Please select a liquor item').waitFor();
    await record.getByLabel('Liquor Item *').selectOption({ label: WHISKY });
    await record.getByLabel('Location *').selectOption({ label: 'Bar' });
    await record.getByText('Accidental spills during service').waitFor();
    await record.getByLabel('Quantity (ml)').fill('60');
    await record.getByTestId('wastage-estimate').waitFor();
    assert.equal(await record.getByTestId('wastage-threshold-warning').count(), 0, '8.0% is not above 8%');
    await record.getByLabel('Quantity (ml)').fill('61');
    await eventually(async () =>
      assert.equal(await record.getByTestId('wastage-threshold-warning').innerText(), 'High wastage: 8.1% of bottle exceeds the 8% threshold for spillage. This will be flagged for manager review.'),
    );
    assert.match(await record.getByTestId('wastage-estimate').innerText(), /Estimated Value: ₹65\.07/);
    await record.getByLabel('Photo file').setInputFiles(await pngFile(page, 4000, 3000));
    await record.getByRole('img', { name: 'Wastage photo' }).waitFor();
    await record.getByRole('button', { name: 'Submit for Approval' }).click();
    await record.getByText('Please provide a reason for the wastage').waitFor();
    await record.getByPlaceholder('Brief description of what happened').fill('Knocked over at the pass');
    await shots(page, 'bar-record-wastage');
    await record.getByRole('button', { name: 'Submit for Approval' }).click();
    await seenToast(page, 'Wastage recorded', 'Pending manager approval');
    await record.waitFor({ state: 'detached' });
    const [stored] = JSON.parse(querySql(h.dataDir, "SELECT quantity_ml, quantity_bottles, status, exceeds_threshold, photo_path FROM bar_wastage_records WHERE reason = 'Knocked over at the pass'"));
    assert.deepEqual({ ...stored, photo_path: undefined }, { quantity_ml: 61, quantity_bottles: 0, status: 'pending', exceeds_threshold: 1, photo_path: undefined });
    assert.match(stored.photo_path, /^wastage-photos\/\d{4}-\d{2}\/[0-9a-f-]+\.jpg$/);
    assert.deepEqual(jpegSize(readFileSync(join(h.dataDir, stored.photo_path))), { width: 1024, height: 768 });

    // A second one, with only a full bottle, to be rejected.
    await page.getByRole('button', { name: 'Record Wastage' }).click();
    await record.getByLabel('Liquor Item *').selectOption({ label: 'Old Monk Rum 650ml' });
    await record.getByLabel('Location *').selectOption({ label: 'Bar' });
    await record.getByLabel('Wastage Type *').selectOption({ label: 'Other' });
    await record.getByLabel('Full Bottles').fill('1');
    await record.getByPlaceholder('Brief description of what happened').fill('Cap seal broken');
    await record.getByRole('button', { name: 'Submit for Approval' }).click();
    await record.getByText("Notes are required when wastage type is 'Other'").waitFor();
    await record.getByPlaceholder('Any additional details...').fill('Supplier fault');
    await record.getByRole('button', { name: 'Submit for Approval' }).click();
    await seenToast(page, 'Wastage recorded');
    await record.waitFor({ state: 'detached' });
    assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT quantity_ml, quantity_bottles FROM bar_wastage_records WHERE reason = 'Cap seal broken'")), [{ quantity_ml: 0, quantity_bottles: 1 }]);

    await eventually(async () => assert.match(await counter(page, 'Pending Wastage').innerText(), /^Pending Wastage\s*2/));
    await page.getByRole('tab', { name: /Wastage Approvals/ }).click();
    const spilt = page.getByTestId('pending-wastage-row').filter({ hasText: WHISKY });
    await spilt.getByText('Over threshold').waitFor();
    await spilt.getByText('Photo', { exact: true }).waitFor();
    await spilt.getByText('61ml').waitFor();
    await page.getByTestId('pending-wastage-row').filter({ hasText: 'Old Monk' }).getByText('1 bottle', { exact: true }).waitFor();
    await shots(page, 'bar-wastage-approvals');

    // Approve: the PIN field keeps digits, confirms from four; a wrong PIN says so and stays.
    await spilt.getByRole('button', { name: `Approve ${WHISKY}` }).click();
    const approve = page.getByRole('dialog', { name: 'Approve Wastage' });
    await approve.getByText('Quantity exceeds the 8% threshold for this wastage type.').waitFor();
    await approve.getByRole('img', { name: 'Wastage evidence' }).waitFor();
    const pin = approve.getByPlaceholder('Enter manager PIN');
    assert.equal(await pin.evaluate((el) => el === document.activeElement), true);
    await pin.fill('12a3');
    assert.equal(await pin.inputValue(), '123');
    assert.equal(await approve.getByRole('button', { name: 'Approve', exact: true }).isEnabled(), false);
    await pin.fill('1111');
    await approve.getByRole('button', { name: 'Approve', exact: true }).click();
    await approve.getByText('Invalid manager PIN').waitFor();
    await pin.fill(MANAGER_PIN);
    await shots(page, 'bar-approve-wastage');
    await approve.getByRole('button', { name: 'Approve', exact: true }).click();
    await seenToast(page, 'Wastage approved', 'Inventory has been adjusted');
    await approve.waitFor({ state: 'detached' });

    const rum = page.getByTestId('pending-wastage-row').filter({ hasText: 'Old Monk' });
    await rum.getByRole('button', { name: 'Reject Old Monk Rum 650ml' }).click();
    const reject = page.getByRole('dialog', { name: 'Reject Wastage' });
    await reject.getByText('Recorded by:').waitFor();
    await reject.getByPlaceholder('Enter manager PIN').fill(MANAGER_PIN);
    await reject.getByRole('button', { name: 'Reject', exact: true }).click();
    await reject.getByText('Please provide a reason for rejection').waitFor();
    await reject.getByPlaceholder('Why is this wastage being rejected?').fill('Bottle was returned to supplier');
    await reject.getByRole('button', { name: 'Reject', exact: true }).click();
    await seenToast(page, 'Wastage rejected', 'The wastage record has been rejected');
    await page.getByText('No pending wastage approvals').waitFor();
    await eventually(async () => assert.match(await counter(page, 'Pending Wastage').innerText(), /^Pending Wastage\s*0/));
    assert.deepEqual(
      JSON.parse(querySql(h.dataDir, 'SELECT reason, status, rejected_reason FROM bar_wastage_records ORDER BY reason')),
      [
        { reason: 'Cap seal broken', status: 'rejected', rejected_reason: 'Bottle was returned to supplier' },
        { reason: 'Knocked over at the pass', status: 'approved', rejected_reason: null },
      ],
    );

    // The history lists both with their outcome; the day's figure counts the approved one.
    await page.getByRole('tab', { name: 'Wastage History' }).click();
    const history = page.getByTestId('wastage-history-row');
    await eventually(async () => assert.equal(await history.count(), 2));
    assert.match(await history.filter({ hasText: WHISKY }).innerText(), /Bar\s+spillage\s+61ml[\s\S]*Approved/);
    assert.match(await history.filter({ hasText: 'Old Monk' }).innerText(), /1 bottle[\s\S]*Rejected/);
    await page.getByRole('button', { name: 'Food', exact: true }).click();
    await page.getByText('No wastage records found for the selected period.').waitFor();
    await page.getByRole('button', { name: 'All', exact: true }).click();
    await shots(page, 'bar-wastage-history');
    assert.deepEqual(errors.filter((e) => !/get_food_wastage_history|status of 400/.test(String(e))), []);
  });

  it('counts the liquor, finding a count left open to resume or cancel, and shows a refused start in words', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors } = await signIn(h);
    await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });
    const bottle = await invokeAs(page, 'open_new_bottle', { input: { stockItemId: 'stk-lq-002', locationId: 'loc_bar' } });
    await openBarInventory(page);
    await page.getByTestId('bar-inventory-panel').getByRole('button', { name: 'Physical Count' }).click();
    const sheet = page.getByRole('dialog', { name: /^Physical Count/ });
    await sheet.getByText('What is Physical Count?').waitFor();
    assert.deepEqual(await sheet.getByLabel('Location *').locator('option').allInnerTexts(), ['Select bar location', 'Bar']);
    await sheet.getByRole('button', { name: 'Start Count' }).click();
    await sheet.getByText('Please select a location').waitFor();
    await sheet.getByLabel('Location *').selectOption({ label: 'Bar' });
    await sheet.getByRole('button', { name: 'Start Count' }).click();
    await seenToast(page, 'Physical count started', 'Begin counting items below');
    await sheet.getByText('in progress', { exact: true }).waitFor();
    await sheet.getByRole('tab', { name: 'Sealed (5)' }).waitFor();
    const whisky = sheet.getByRole('group', { name: WHISKY, exact: true });
    const field = whisky.getByLabel('Sealed Bottles Count');
    const saves = [];
    page.on('request', (r) => r.url().endsWith('/__host/invoke/record_physical_count_item') && saves.push(r.postDataJSON().input));
    await field.fill('');
    await field.pressSequentially('9');
    await whisky.getByText('-1 bottle', { exact: true }).waitFor();
    await eventually(() => assert.deepEqual(saves.map((s) => [s.countType, s.sealedCount]), [['sealed', 0], ['sealed', 9]]));
    await sheet.getByText('Items counted: 1').waitFor();
    await shots(page, 'bar-liquor-count');

    // Closing the sheet mid-count leaves the count open; choosing the location finds it again.
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await page.getByTestId('bar-inventory-panel').getByRole('button', { name: 'Physical Count' }).click();
    await sheet.getByText('What is Physical Count?').waitFor();
    await sheet.getByLabel('Location *').selectOption({ label: 'Bar' });
    const earlier = sheet.getByTestId('count-in-progress');
    await earlier.getByText('A count is already in progress at this location').waitFor();
    await shots(page, 'bar-liquor-count-in-progress');
    await earlier.getByRole('button', { name: 'Resume Count' }).click();
    await sheet.getByRole('tab', { name: 'Sealed (5)' }).waitFor();
    await eventually(async () => assert.equal(await sheet.getByRole('group', { name: WHISKY, exact: true }).getByLabel('Sealed Bottles Count').inputValue(), '9'));
    // The open bottle, left at half: 325 ml counted against 650 ml on the book.
    await sheet.getByRole('tab', { name: 'Open (1)' }).click();
    const open = sheet.getByTestId('open-count-row');
    await open.getByText('Open bottle at Bar').waitFor();
    await open.getByRole('slider').focus();
    await page.keyboard.press('ArrowLeft');
    await open.getByText('4/10').waitFor();
    await open.getByText('-390ml (-60.0%)').waitFor();
    await eventually(() => assert.deepEqual(saves.at(-1), { physicalCountId: saves[0].physicalCountId, stockItemId: 'stk-lq-002', openBottleId: bottle.id, countType: 'open', tenthsLevel: 4 }));
    await sheet.getByRole('button', { name: 'Complete Count' }).click();
    const complete = page.getByRole('dialog', { name: 'Complete Physical Count' });
    const pin = complete.getByPlaceholder('Enter manager PIN');
    await pin.fill('999');
    assert.equal(await complete.getByRole('button', { name: 'Complete', exact: true }).isEnabled(), false);
    await pin.fill('99999');
    await complete.getByRole('button', { name: 'Complete', exact: true }).click();
    await complete.getByText('Invalid manager PIN').waitFor();
    await pin.fill(MANAGER_PIN);
    await complete.getByRole('button', { name: 'Complete', exact: true }).click();
    await seenToast(page, 'Physical count completed', 'Variance report is ready');
    const summary = sheet.getByTestId('liquor-count-summary');
    await summary.getByRole('group', { name: 'Status' }).getByText('Completed').waitFor();
    await summary.getByText('Shortages (2)').waitFor();
    await summary.getByText('Location: Bar').waitFor();
    await shots(page, 'bar-liquor-count-summary');
    const [done] = await invokeAs(page, 'get_physical_count_history', { filter: { locationId: 'loc_bar' } });
    assert.equal(done.status, 'completed');
    const items = await invokeAs(page, 'get_liquor_stock_items');
    assert.equal(items.find((i) => i.id === 'stk-lq-001').currentSealedBottles, 9);
    await sheet.getByRole('button', { name: 'Close', exact: true }).first().click();
    await sheet.waitFor({ state: 'detached' });

    // Left open again and cancelled from the setup step: the location then takes a new count.
    await invokeAs(page, 'start_physical_count', { input: { locationId: 'loc_bar' } });
    await page.getByTestId('bar-inventory-panel').getByRole('button', { name: 'Physical Count' }).click();
    await sheet.getByLabel('Location *').selectOption({ label: 'Bar' });
    await earlier.getByRole('button', { name: 'Cancel Earlier Count' }).click();
    await seenToast(page, 'Count cancelled');
    await earlier.waitFor({ state: 'detached' });
    // Another terminal starts one meanwhile: the refusal is shown as the back end words it.
    await invokeAs(page, 'start_physical_count', { input: { locationId: 'loc_bar' } });
    await sheet.getByRole('button', { name: 'Start Count' }).click();
    await sheet.getByText('A physical count is already in progress at this location').first().waitFor();
    await seenToast(page, 'Failed to start count');
    await earlier.getByRole('button', { name: 'Cancel Earlier Count' }).click();
    await earlier.waitFor({ state: 'detached' });
    await sheet.getByRole('button', { name: 'Start Count' }).click();
    await seenToast(page, 'Physical count started');
    await sheet.getByRole('button', { name: 'Cancel Count' }).click();
    await page.getByRole('dialog', { name: 'Cancel Physical Count?' }).getByRole('button', { name: 'Cancel Count' }).click();
    await sheet.waitFor({ state: 'detached' });
    const counts = await invokeAs(page, 'get_physical_count_history', { filter: { locationId: 'loc_bar' } });
    assert.deepEqual(counts.map((c) => c.status).sort(), ['cancelled', 'cancelled', 'cancelled', 'completed']);
    assert.deepEqual(errors.filter((e) => !/status of 400/.test(String(e))), []);
  });

  it('tells the kitchen display what a bar ticket poured', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors } = await signIn(h);
    // 90 ml a serving; the open bottle holds 100 ml, so two servings take it and a new one.
    await invokeAs(page, 'save_drink_recipe', { input: { menuItemId: 'item-60', consumptionType: 'peg', ingredients: [{ stockItemId: 'stk-lq-001', quantityMl: 90 }] } });
    const first = await invokeAs(page, 'open_new_bottle', { input: { stockItemId: 'stk-lq-001', locationId: 'loc_bar' } });
    runSql(h.dataDir, `UPDATE open_bottles SET current_ml = 100 WHERE id = '${first.id}'`);
    const order = await invokeAs(page, 'create_order', { input: { orderType: 'dine_in', tableNumber: 'T3' } });
    await invokeAs(page, 'add_order_item', { orderId: order.id, input: { itemId: 'item-60', quantity: 2, idempotencyKey: `${order.id}-60` } });
    const [kot] = await invokeAs(page, 'create_kot', { input: { orderId: order.id } });
    await page.keyboard.press('Alt+K');
    await page.getByTestId('kitchen-display').waitFor();
    await invokeAs(page, 'update_kot_status', { id: kot.id, input: { status: 'ready' } });
    await seenToast(page, 'Bar stock deducted', '180ml from 2 bottles');
    await shots(page, 'bar-consumption-notice');
    const poured = JSON.parse(querySql(h.dataDir, "SELECT SUM(quantity_ml) AS ml, COUNT(*) AS n FROM bottle_pours WHERE pour_type = 'sale'"));
    assert.deepEqual(poured, [{ ml: 180, n: 2 }]);
    assert.deepEqual(errors.filter((e) => !/status of 404|rush-alert|NotSupportedError|NotAllowedError/.test(String(e))), []);
  });

  it('configures a drink recipe in menu management, and the till refuses a liquor item without one', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors } = await signIn(h);
    const tile = (name) => page.getByTestId('menu-tile').filter({ hasText: name });
    // Liquor is sold at a table, from its own group.
    assert.equal(await page.getByRole('tab', { name: 'Dine In' }).getAttribute('aria-selected'), 'true');
    await chooseTable(page, 'T2');
    await page.keyboard.press('Alt+ArrowLeft');
    await tile('Old Monk Rum').waitFor();
    await eventually(async () => assert.equal(await tile('Old Monk Rum').getAttribute('data-recipe-missing'), 'true'));
    assert.equal(await tile('Old Monk Rum').getByRole('img', { name: 'No drink recipe configured' }).getAttribute('title'), 'No drink recipe configured');
    await tile('Old Monk Rum').click();
    const refusal = page.getByRole('alertdialog', { name: 'Drink Recipe Not Configured' });
    await refusal.getByText('Old Monk Rum cannot be added to the order because it has no drink recipe configured. Without a recipe, stock will not be deducted when the KOT is prepared.').waitFor();
    await refusal.getByText('Menu Management').waitFor();
    await shots(page, 'bar-drink-recipe-missing');
    await page.keyboard.press('Enter');
    await refusal.waitFor({ state: 'detached' });
    assert.equal(await page.getByText('No items in cart').count(), 1);

    await page.getByTestId('pos-top-bar').getByRole('button', { name: 'More', exact: true }).click();
    await page.getByRole('menuitem', { name: /^Menu Management/ }).click();
    const sheet = page.getByTestId('menu-management');
    await sheet.getByRole('tab', { name: 'Menu Items', exact: true }).click();
    // The list marks the liquor without its recipes; a kitchen item carries no mark.
    const listed = (name) => sheet.getByTestId('item-row').filter({ hasText: name });
    const mark = (name) => listed(name).getByText('Recipe missing', { exact: true });
    await mark('Old Monk Rum').waitFor();
    assert.equal(await mark('Old Monk Rum').getAttribute('title'), 'Drink recipe not configured for all variants');
    await mark('Royal Stag Whisky').waitFor();
    assert.equal(await listed('Dal Makhani').getByText('Recipe missing').count(), 0);
    await shots(page, 'menu-recipe-missing');

    // Its Details tab warns, and "Save Changes" names the sizes still without a recipe.
    await sheet.getByRole('button', { name: 'Edit Old Monk Rum' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Menu Item: Old Monk Rum' });
    const warning = edit.getByTestId('drink-recipe-warning');
    await eventually(async () => assert.equal(await warning.innerText(), 'Liquor items require a drink recipe for stock tracking. Configure one in the Recipe tab before saving.'));
    assert.equal(await warning.locator('strong').innerText(), 'Recipe');
    const updates = [];
    page.on('request', (r) => r.url().endsWith('/__host/invoke/update_menu_item') && updates.push(r.postDataJSON()));
    await edit.getByRole('button', { name: 'Save Changes' }).click();
    await edit.getByRole('alert').filter({ hasText: 'Drink recipe required for liquor items. Missing recipe for: 30 ml, 60 ml. Go to the Recipe tab to configure.' }).waitFor();
    assert.equal(updates.length, 0);
    await shots(page, 'menu-liquor-details-guard');
    await edit.getByRole('tab', { name: 'Recipe' }).click();
    // The rum is sold by peg size: one recipe per size, each opened from its row.
    await edit.getByText('Configure recipe for each peg size variant. Different sizes can have different liquor quantities.').waitFor();
    const variants = await invokeAs(page, 'get_item_variants', { itemId: 'item-61' });
    const size = (name) => edit.getByRole('group', { name, exact: true });
    await size('30 ml').getByText('Not configured').waitFor();
    await size('30 ml').getByRole('button', { name: 'Configure' }).click();
    const dialog = page.getByRole('dialog', { name: 'Drink Recipe: Old Monk Rum (30 ml)' });
    await dialog.getByText('No ingredients added yet').waitFor();
    const saves = [];
    page.on('request', (r) => r.url().endsWith('/__host/invoke/save_drink_recipe') && saves.push(r.postDataJSON().input));
    await dialog.getByRole('button', { name: 'Create Recipe' }).click();
    await dialog.getByText('Add at least one ingredient').waitFor();
    assert.equal(saves.length, 0);
    assert.equal(await dialog.getByRole('button', { name: 'Add ingredient' }).isEnabled(), false);
    await dialog.getByLabel('Drink Type').selectOption({ label: 'Cocktail' });
    await dialog.locator('#recipe-liquor').selectOption({ label: 'Old Monk Rum 650ml (30ml peg)' });
    assert.equal(await dialog.getByLabel('Quantity in ml').inputValue(), '30', 'the default peg fills an empty field');
    await dialog.getByLabel('Quantity in ml').fill('45');
    await dialog.getByRole('button', { name: 'Add ingredient' }).click();
    await dialog.locator('#recipe-liquor').selectOption({ label: 'Royal Stag Whisky 750ml (30ml peg)' });
    await dialog.getByLabel('Quantity in ml').fill('0');
    await dialog.getByRole('button', { name: 'Add ingredient' }).click();
    await seenToast(page, 'Enter a valid quantity');
    await dialog.getByLabel('Quantity in ml').fill('15');
    await dialog.getByRole('button', { name: 'Add ingredient' }).click();
    assert.match(await dialog.getByText(/^Total per serving:/).innerText(), /60 ml/);
    await shots(page, 'bar-drink-recipe-dialog');
    await dialog.getByRole('button', { name: 'Create Recipe' }).click();
    await seenToast(page, 'Recipe created', 'Old Monk Rum (30 ml) recipe saved');
    await dialog.waitFor({ state: 'detached' });
    const small = variants.find((v) => v.name === '30 ml');
    assert.deepEqual(saves, [{ menuItemId: 'item-61', variantId: small.id, consumptionType: 'cocktail', ingredients: [{ stockItemId: 'stk-lq-002', quantityMl: 45 }, { stockItemId: 'stk-lq-001', quantityMl: 15 }] }]);
    await size('30 ml').getByText('60 ml').waitFor();
    await size('60 ml').getByText('Not configured').waitFor();
    await edit.getByRole('tab', { name: 'Details' }).click();
    await edit.getByRole('button', { name: 'Save Changes' }).click();
    await edit.getByRole('alert').filter({ hasText: 'Drink recipe required for liquor items. Missing recipe for: 60 ml. Go to the Recipe tab to configure.' }).waitFor();
    await edit.getByRole('tab', { name: 'Recipe' }).click();
    const [stored] = await invokeAs(page, 'get_drink_recipes', { menuItemId: 'item-61', variantId: small.id });
    assert.deepEqual(stored.ingredients.map((i) => [i.stockItemName, i.quantityMl]), [['Old Monk Rum 650ml', 45], ['Royal Stag Whisky 750ml', 15]]);

    // Opened again its rows come back as an update; the other size starts empty as a peg.
    await size('30 ml').getByRole('button', { name: 'Edit' }).click();
    await dialog.getByRole('button', { name: 'Update Recipe' }).waitFor();
    assert.equal(await dialog.getByTestId('recipe-row').count(), 2);
    assert.equal(await dialog.getByLabel('Drink Type').inputValue(), 'cocktail');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await invokeAs(page, 'get_liquor_items_with_complete_recipes').then((ids) => ids.includes('item-61')), false, 'one size of two is not enough');
    await size('60 ml').getByRole('button', { name: 'Configure' }).click();
    const large = page.getByRole('dialog', { name: 'Drink Recipe: Old Monk Rum (60 ml)' });
    await large.getByRole('button', { name: 'Create Recipe' }).waitFor();
    assert.equal(await large.getByLabel('Drink Type').inputValue(), 'peg');
    await large.locator('#recipe-liquor').selectOption({ label: 'Old Monk Rum 650ml (30ml peg)' });
    await large.getByLabel('Quantity in ml').fill('60');
    await large.getByRole('button', { name: 'Add ingredient' }).click();
    await large.getByRole('button', { name: 'Create Recipe' }).click();
    await seenToast(page, 'Old Monk Rum (60 ml) recipe saved');
    await size('60 ml').getByText('60 ml', { exact: false }).nth(1).waitFor();
    // Complete now: no warning, and the item saves.
    await edit.getByRole('tab', { name: 'Details' }).click();
    await edit.getByLabel('Short Name').waitFor();
    await eventually(async () => assert.equal(await warning.count(), 0));
    await edit.getByRole('button', { name: 'Save Changes' }).click();
    await edit.waitFor({ state: 'detached' });
    assert.equal(updates.length, 1);
    await eventually(async () => assert.equal(await mark('Old Monk Rum').count(), 0));
    await mark('Royal Stag Whisky').waitFor();
    await sheet.getByRole('button', { name: 'Close', exact: true }).click();

    // The till now sells it.
    await eventually(async () => assert.equal(await tile('Old Monk Rum').getAttribute('data-recipe-missing'), null));
    await tile('Old Monk Rum').click();
    await page.getByRole('dialog', { name: 'Old Monk Rum' }).getByRole('button', { name: /Add to Cart/ }).waitFor();
    assert.equal(await refusal.count(), 0);
    assert.equal(await tile('Royal Stag Whisky').getAttribute('data-recipe-missing'), 'true');
    assert.deepEqual(errors, []);
  });
});
