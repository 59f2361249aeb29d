// The Stations tab of the settings dialog against the real program: add, rename, switch off,
// and the refusal to delete a station that available menu items still use.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, host, querySql, shot, signIn } from './billing-fixture.mjs';
import { fromUserMenu, seenToast } from './harness.mjs';

const stations = (h) => JSON.parse(querySql(h.dataDir, 'SELECT name, display_name, is_active FROM kitchen_stations ORDER BY sort_order') || '[]');

describe('kitchen stations tab', () => {
  it('adds, renames, switches off and deletes stations, and keeps one in use', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await fromUserMenu(page, 'Settings');
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Stations', exact: true }).click();
    const tab = dialog.getByRole('region', { name: 'Stations' });
    await tab.getByText('Manage kitchen stations used for KOT routing, KDS filtering, and menu item assignment.').waitFor();
    await tab.getByText('Main Kitchen').waitFor();

    // A space inside the name is refused before any call; capitals are sent in lower case.
    await tab.getByPlaceholder('e.g. pasta_station').fill('Pasta Bar');
    await tab.getByPlaceholder('e.g. Pasta Station').fill('Pasta');
    await tab.getByRole('button', { name: 'Add' }).click();
    await seenToast(page, 'Name must be lowercase letters, numbers, and underscores only');
    await tab.getByPlaceholder('e.g. pasta_station').fill('PASTA_BAR');
    await tab.getByRole('button', { name: 'Add' }).click();
    await seenToast(page, 'Station "Pasta" created');
    assert.equal(await tab.getByPlaceholder('e.g. pasta_station').inputValue(), '', 'the fields are emptied');
    const row = tab.getByTestId('station-row').filter({ hasText: 'pasta_bar' });
    await row.waitFor();

    await row.getByRole('button', { name: /^Pasta/ }).click();
    await row.getByLabel('Display name', { exact: true }).fill('Fresh Pasta');
    await row.getByLabel('Display name', { exact: true }).press('Enter');
    await seenToast(page, 'Station updated');
    await row.getByText('Fresh Pasta').waitFor();

    await row.getByRole('switch', { name: 'Active pasta_bar' }).click();
    await seenToast(page, 'Station deactivated');
    await row.getByText('Inactive').waitFor();
    await shot(page, 'stations-tab-1280x800');
    assert.deepEqual(stations(h).at(-1), { name: 'pasta_bar', display_name: 'Fresh Pasta', is_active: 0 });

    // The sample menu cooks in "kitchen": it stays.
    await tab.getByTestId('station-row').filter({ hasText: 'Main Kitchen' }).getByRole('button', { name: 'Delete kitchen' }).click();
    await seenToast(page, "Cannot delete station 'kitchen' — it is used by active menu items. Reassign or deactivate those items first.");
    await row.getByRole('button', { name: 'Delete pasta_bar' }).click();
    await seenToast(page, 'Station "Fresh Pasta" deleted');
    await row.waitFor({ state: 'detached' });
    const names = stations(h).map((s) => s.name);
    assert.ok(names.includes('kitchen') && !names.includes('pasta_bar'), names.join(', '));
    // The refused delete's answer is the browser's one console line.
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 400')), []);
    await context.close();
  });
});
