// The KOT Instructions tab against the real program: nothing changes without a manager PIN,
// a verified PIN saves the order made by dragging, and a closed PIN dialog undoes the drag.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fromUserMenu, invokeInPage, seenToast } from './harness.mjs';
import { chromium, eventually, host, querySql, sessionToken, shot, signIn } from './billing-fixture.mjs';

const MANAGER_PIN = '4826';
const labels = async (tab) => (await tab.getByTestId('instruction-row').allTextContents()).map((t) => t.replace('(default)', '').trim());
const stored = (h) => JSON.parse(querySql(h.dataDir, 'SELECT label FROM special_instructions ORDER BY sort_order')).map((r) => r.label);

async function openTab(page) {
  await fromUserMenu(page, 'Settings');
  const dialog = page.getByTestId('settings-dialog');
  await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'KOT Instructions', exact: true }).click();
  const tab = dialog.getByTestId('settings-content');
  await tab.getByText('Manage quick instruction chips for KOT items. These sync across all terminals.').waitFor();
  await tab.getByTestId('instruction-row').first().waitFor();
  return tab;
}

const row = (tab, label) => tab.getByTestId('instruction-row').filter({ hasText: label });

describe('KOT instructions tab', () => {
  it('asks for the manager PIN and saves the order of a drag', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const defaults = stored(h);
    assert.equal(defaults[0], 'Extra Spicy');

    // Without a manager PIN a change is refused on the spot and nothing is sent.
    let tab = await openTab(page);
    await row(tab, 'Jain').getByRole('switch', { name: 'Toggle Jain' }).click();
    await seenToast(page, 'Manager PIN required. Please set up a PIN in Settings → Security first.');
    assert.equal(await page.getByRole('dialog', { name: 'Manager Authorization' }).count(), 0);

    const set = await invokeInPage(page, 'update_manager_pin', { token: await sessionToken(page), currentPin: '', newPin: MANAGER_PIN });
    assert.ok(!set.error, JSON.stringify(set.error));
    // Opened again, the tab learns that a PIN is now set.
    await page.keyboard.press('Escape');
    await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
    tab = await openTab(page);

    // A drag, then the PIN dialog closed: the rows go back and the table is untouched.
    await row(tab, 'No Sugar').dragTo(row(tab, 'Extra Spicy'));
    const pin = page.getByRole('dialog', { name: 'Manager Authorization' });
    await pin.getByText('Enter manager PIN to save changes').waitFor();
    assert.equal((await labels(tab))[0], 'No Sugar', 'the rows move at once');
    await pin.getByRole('button', { name: 'Cancel' }).click();
    await pin.waitFor({ state: 'detached' });
    assert.deepEqual(await labels(tab), defaults);

    // A wrong PIN is refused in the dialog; the right one saves the new order.
    await row(tab, 'No Sugar').dragTo(row(tab, 'Extra Spicy'));
    await pin.getByLabel('Manager PIN').fill('1111');
    await pin.getByRole('button', { name: 'Verify' }).click();
    await pin.getByText('Invalid manager PIN').waitFor();
    await pin.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await shot(page, 'kot-instructions-pin-1280x800');
    await pin.getByRole('button', { name: 'Verify' }).click();
    await seenToast(page, 'Order saved');
    const moved = ['No Sugar', ...defaults.filter((l) => l !== 'No Sugar')];
    await eventually(() => assert.deepEqual(stored(h), moved));
    assert.deepEqual(await labels(tab), moved);

    // A label clashing with another one, ignoring case, is refused before the PIN is asked.
    await tab.getByRole('button', { name: 'Add Instruction' }).click();
    const add = page.getByRole('dialog', { name: 'Add Instruction' });
    await add.getByPlaceholder('e.g., No Coriander').fill('jain');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, '"jain" already exists');
    await add.getByPlaceholder('e.g., No Coriander').fill('No Coriander');
    await add.getByText('12/50 characters').waitFor();
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await pin.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await pin.getByRole('button', { name: 'Verify' }).click();
    await seenToast(page, 'Added "No Coriander"');
    await add.waitFor({ state: 'detached' });
    await row(tab, 'No Coriander').getByRole('button', { name: 'Delete No Coriander' }).waitFor();
    assert.equal(await row(tab, 'Jain').getByRole('button', { name: 'Delete Jain' }).count(), 0, 'a default chip cannot be deleted');

    // Switching a chip off, approved.
    await row(tab, 'Jain').getByRole('switch', { name: 'Toggle Jain' }).click();
    await pin.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await pin.getByRole('button', { name: 'Verify' }).click();
    await seenToast(page, 'Jain disabled');
    await eventually(() => assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT is_active FROM special_instructions WHERE label = 'Jain'")), [{ is_active: 0 }]));
    await shot(page, 'kot-instructions-1280x800');

    // The refused wrong PIN is the page's one console line.
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 400')), []);
    await context.close();
  });
});
