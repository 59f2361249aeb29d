// The settings dialog through the program's browser host: which sections each user sees, the
// search, and the sections that save the settings record, checked against what the back end
// then stores.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir, seenToast, settled, wheelToAndClick } from './harness.mjs';
import { chromium, host, leave, openSettings, runSql, SIZES, storedSoon } from './settings-fixture.mjs';


const sectionNames = async (dialog) => (await dialog.getByTestId('settings-section-list').getByRole('button').allTextContents()).map((t) => t.trim());
const openSection = (dialog, label) => dialog.getByTestId('settings-section-list').getByRole('button', { name: label, exact: true }).click();
const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`) });
/** The `input` of every update_settings call so far. */
const updates = (page) => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'update_settings').map((c) => c.args.input));
const content = (dialog) => dialog.getByTestId('settings-content');

async function choose(page, scope, label, option) {
  await scope.getByLabel(label, { exact: true }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

/** Brings the section's save button into view with the wheel and clicks it. */
const saveSection = (page, dialog) => wheelToAndClick(page, content(dialog).getByRole('button', { name: 'Save Changes' }), 'Save Changes');

function skip(t) {
  if (!chromium) {
    t.skip('the program with its browser host is not built');
    return true;
  }
  return false;
}

const ALL_SECTIONS = [
  'My Account', 'Aggregators', 'Appearance', 'Day Close', 'Backup', 'Billing & Tax', 'Cloud Sync', 'Inventory', 'Credit / Khata', 'KDS',
  'KOT Instructions', 'Loyalty', 'Offers', 'Order Types', 'Payments', 'Printer', 'Profile', 'Reservations', 'Roles', 'Security', 'Stations',
  'System', 'Token Slip', 'Users',
];

describe('settings dialog', () => {
  it('lists the sections a user may see and finds them by label and keyword', async (t) => {
    if (skip(t)) return;
    // The manager is given the settings screen, not the security settings.
    const h = await host("INSERT OR IGNORE INTO role_permissions_v2 (role_id, permission_id) SELECT 'role_manager', id FROM permissions WHERE code = 'screen:settings';");
    for (const [name, size] of Object.entries(SIZES)) {
      const { context, page, dialog, errors } = await openSettings(h, 'Owner', { size });
      assert.deepEqual(await sectionNames(dialog), ALL_SECTIONS);
      await content(dialog).getByTestId('account-tab').waitFor();
      for (const [label, heading] of [
        ['Profile', 'Restaurant Profile'],
        ['Billing & Tax', 'Billing & Tax'],
        ['Inventory', 'Inventory'],
        ['Day Close', 'Day Close Automation'],
        ['Reservations', 'Reservations'],
        ['Security', 'Security'],
        ['KDS', 'Kitchen Display System'],
        ['Users', 'Users'],
      ]) {
        await openSection(dialog, label);
        await content(dialog).getByRole('heading', { name: heading, exact: true }).first().waitFor();
        await shot(page, `settings-${label.toLowerCase().replace(/[^a-z]+/g, '-')}-${name}`);
      }
      // Every section's save button can be brought into view and reached, even at the smallest size.
      await openSection(dialog, 'Inventory');
      const save = content(dialog).getByRole('button', { name: 'Save Changes' });
      assert.equal(await save.isDisabled(), true);
      await content(dialog).getByRole('switch', { name: 'Low Stock Alerts' }).click();
      await saveSection(page, dialog);
      await seenToast(page, 'Inventory settings saved');
      const entry = dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Inventory', exact: true });
      assert.ok((await entry.evaluate((el) => el.offsetHeight)) >= 44, 'section buttons are touch-sized');

      const search = dialog.getByLabel('Search settings');
      await search.fill('pin');
      assert.deepEqual(await sectionNames(dialog), ['My Account', 'Backup', 'Security', 'Users']);
      // Profile is no longer listed: the pane shows the first section found.
      await content(dialog).getByTestId('account-tab').waitFor();
      await search.fill('xyz');
      await dialog.getByText('No settings found for “xyz”').waitFor();
      assert.deepEqual(await sectionNames(dialog), []);
      await content(dialog).getByTestId('account-tab').waitFor();
      await shot(page, `settings-search-empty-${name}`);
      await dialog.getByRole('button', { name: 'Clear search' }).click();
      assert.equal(await search.inputValue(), '');
      assert.equal(await search.evaluate((el) => el === document.activeElement), true, 'the focus goes back to the search box');
      assert.equal((await sectionNames(dialog)).length, ALL_SECTIONS.length);
      await dialog.getByRole('button', { name: 'Back', exact: true }).click();
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
      await leave({ page, context });
    }

    // Settings screen without security settings: neither Security nor Backup; no user screens.
    const manager = await openSettings(h, 'Manager');
    const seen = await sectionNames(manager.dialog);
    assert.ok(!seen.includes('Security') && !seen.includes('Backup') && !seen.includes('Users'), seen.join(', '));
    assert.ok(seen.includes('Billing & Tax') && seen.includes('Printer') && seen.includes('KDS'), seen.join(', '));
    await leave(manager);
    // Without the settings screen, a waiter sees only My Account.
    const waiter = await openSettings(h, 'Waiter 1');
    assert.deepEqual(await sectionNames(waiter.dialog), ['My Account']);
    await leave(waiter);
  });

  it('saves only a section’s own keys, and keeps one order type on', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const { context, page, dialog, errors } = await openSettings(h, 'Owner', { size: SIZES.small });
    await openSection(dialog, 'Order Types');
    const pane = content(dialog);
    const save = pane.getByRole('button', { name: 'Save Changes' });
    assert.equal(await save.isDisabled(), true, 'nothing changed yet');
    await pane.getByRole('switch', { name: 'Dine-In' }).click();
    await pane.getByRole('switch', { name: 'Takeaway' }).click();
    assert.equal(await pane.getByRole('switch', { name: 'Delivery' }).isDisabled(), true);
    await pane.getByText('At least one order type must remain enabled').waitFor();
    await shot(page, 'settings-order-types-small');
    await save.click();
    await seenToast(page, 'Order types saved');
    assert.deepEqual(await updates(page), [{ enableDineIn: false, enableTakeaway: false, enableDelivery: true }]);
    assert.equal(runSql(h.dataDir, 'SELECT enable_dine_in, enable_takeaway, enable_delivery FROM settings'), '0|0|1');

    await openSection(dialog, 'Reservations');
    await pane.getByRole('heading', { name: 'Reservations' }).waitFor();
    assert.equal((await pane.getByTestId('slot-dining').textContent()).trim(), 'Dining: 7:00 PM – 8:30 PM');
    assert.equal((await pane.getByTestId('slot-buffer').textContent()).trim(), 'Buffer: 8:30 PM – 8:45 PM');
    assert.equal((await pane.getByTestId('slot-next').textContent()).trim(), 'Next reservation on this table can start from 8:45 PM (total slot: 105 min)');
    await pane.getByLabel('Buffer Time').fill('30');
    await pane.getByTestId('slot-next').getByText('9:00 PM (total slot: 120 min)').waitFor();
    await pane.getByLabel('Dining Duration').fill('10');
    await saveSection(page, dialog);
    await seenToast(page, 'Dining duration must be between 15 and 480 minutes');
    await pane.getByLabel('Dining Duration').fill('120');
    await saveSection(page, dialog);
    await seenToast(page, 'Reservation settings saved');
    const sent = (await updates(page)).at(-1);
    assert.deepEqual(Object.keys(sent).sort(), ['autoNoShowEnabled', 'avgTableTurnoverMinutes', 'maxReservationsPerSlot', 'noShowGraceMinutes', 'reservationBufferMinutes', 'reservationDurationMinutes']);
    assert.equal(runSql(h.dataDir, 'SELECT reservation_duration_minutes, reservation_buffer_minutes FROM settings'), '120|30');
    // Saved unchanged, reals and all, the billing section leaves no audit row.
    const rowsBefore = runSql(h.dataDir, 'SELECT COUNT(*) FROM settings_audit');
    await openSection(dialog, 'Billing & Tax');
    await pane.getByLabel('Bill Prefix').fill('inv');
    await pane.getByLabel('Bill Prefix').fill('B');
    await saveSection(page, dialog);
    await seenToast(page, 'Billing settings saved');
    assert.equal(Object.keys((await updates(page)).at(-1)).length, 26, 'every billing key but the three empty texts');
    assert.equal(runSql(h.dataDir, 'SELECT COUNT(*) FROM settings_audit'), rowsBefore);
    assert.equal(runSql(h.dataDir, "SELECT COUNT(*) FROM audit_logs WHERE action = 'tax_charge_settings_changed'"), '0');
    assert.deepEqual(errors, []);
    await leave({ page, context });
  });

  it('asks before a billing change reaches open orders, and keeps the section read-only without the billing permission', async (t) => {
    if (skip(t)) return;
    const h = await host("INSERT OR IGNORE INTO role_permissions_v2 (role_id, permission_id) SELECT 'role_waiter', id FROM permissions WHERE code = 'screen:settings';");
    const { context, page, dialog, errors } = await openSettings(h, 'Owner', { answers: { get_open_order_count: 3 } });
    await openSection(dialog, 'Billing & Tax');
    const pane = content(dialog);
    // The prefix alone never asks.
    await pane.getByLabel('Bill Prefix').fill('inv');
    await saveSection(page, dialog);
    await seenToast(page, 'Billing settings saved');
    assert.equal(runSql(h.dataDir, 'SELECT bill_prefix FROM settings'), 'INV');
    assert.equal((await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'get_open_order_count').length)), 0);

    await pane.getByLabel('Percentage').fill('7.5');
    await saveSection(page, dialog);
    const ask = page.getByRole('dialog', { name: 'Open orders will be affected' });
    await ask.getByText('There are 3 open orders. Changing tax or billing settings will affect their totals when they are next modified. Continue?').waitFor();
    await shot(page, 'settings-billing-open-orders');
    await ask.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(runSql(h.dataDir, 'SELECT service_charge_percent FROM settings'), '0.0');
    await saveSection(page, dialog);
    await page.getByRole('dialog', { name: 'Open orders will be affected' }).getByRole('button', { name: 'Save Anyway' }).click();
    await seenToast(page, 'Billing settings saved');
    await storedSoon(h, 'SELECT service_charge_percent FROM settings', '7.5');
    // The change of a charge is in the audit chain.
    assert.equal(
      runSql(h.dataDir, "SELECT details FROM audit_logs WHERE action = 'tax_charge_settings_changed'"),
      '{"service_charge_percent":{"from":"0.0","to":"7.5"}}',
    );

    // Switching to US Sales Tax turns tax-inclusive pricing off and hides its switch.
    await pane.getByRole('switch', { name: 'Tax Inclusive Pricing' }).click();
    await choose(page, pane, 'Tax System', 'US Sales Tax');
    assert.equal(await pane.getByRole('switch', { name: 'Tax Inclusive Pricing' }).count(), 0);
    await pane.getByLabel('State Tax Rate (%)').fill('25');
    await saveSection(page, dialog);
    await seenToast(page, 'State tax rate must be between 0% and 20%');
    assert.deepEqual(errors, []);
    await leave({ page, context });

    const waiter = await openSettings(h, 'Waiter 1', { size: SIZES.small });
    await openSection(waiter.dialog, 'Billing & Tax');
    const readOnly = content(waiter.dialog);
    await readOnly.getByText("You don't have permission to modify billing settings. Contact a manager or owner to make changes.").waitFor();
    assert.equal(await readOnly.getByLabel('Bill Prefix').isDisabled(), true);
    assert.equal(await readOnly.getByRole('button', { name: 'Save Changes' }).count(), 0);
    await shot(waiter.page, 'settings-billing-read-only-small');
    await leave(waiter);
  });

  it('sets a five-digit manager PIN, then saves the kitchen display settings after it is checked', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const { context, page, dialog, errors } = await openSettings(h, 'Owner');
    const pane = content(dialog);
    await openSection(dialog, 'KDS');
    await pane.getByRole('heading', { name: 'Kitchen Display System' }).waitFor();
    await pane.getByTestId('kds-url').getByText(/^http:\/\/[0-9.]+:3001$/).waitFor();
    await pane.getByLabel('Warning Threshold').fill('15');
    await pane.getByLabel('Overdue Threshold').fill('15');
    await pane.getByTestId('kds-timeline').getByText('15-15 min').waitFor();
    await saveSection(page, dialog);
    await seenToast(page, 'Overdue threshold must be greater than warning threshold');
    await pane.getByLabel('Overdue Threshold').fill('25');
    await saveSection(page, dialog);
    await seenToast(page, 'Manager PIN required. Please set up a PIN in Settings → Security first.');
    assert.equal(await page.getByRole('dialog', { name: 'Authorize KDS Settings Change' }).count(), 0);

    await openSection(dialog, 'Security');
    await pane.getByText('PIN Status: Not Set').waitFor();
    await pane.getByRole('button', { name: 'Set PIN' }).click();
    const pinDialog = page.getByRole('dialog', { name: 'Set Manager PIN' });
    await pinDialog.getByLabel('PIN', { exact: true }).fill('12a345678');
    assert.equal(await pinDialog.getByLabel('PIN', { exact: true }).inputValue(), '123456', 'digits only, at most six');
    await pinDialog.getByLabel('PIN', { exact: true }).fill('24680');
    await pinDialog.getByLabel('Confirm PIN').fill('24681');
    await pinDialog.getByRole('button', { name: 'Set PIN' }).click();
    await pinDialog.getByText('PINs do not match').waitFor();
    await pinDialog.getByLabel('Confirm PIN').fill('24680');
    await pinDialog.getByRole('button', { name: 'Set PIN' }).click();
    await seenToast(page, 'Manager PIN set successfully');
    await pane.getByText('PIN Status: Active').waitFor();
    const firstPin = (await page.evaluate(() => window.__calls.find((c) => c.cmd === 'update_manager_pin'))).args;
    assert.equal(firstPin.currentPin, '', 'a first PIN is set with an empty current PIN');
    await shot(page, 'settings-security');

    await openSection(dialog, 'KDS');
    await pane.getByLabel('Warning Threshold').fill('12');
    await pane.getByLabel('Overdue Threshold').fill('25');
    await pane.getByLabel('Inactivity Timeout').fill('3');
    await saveSection(page, dialog);
    const auth = page.getByRole('dialog', { name: 'Authorize KDS Settings Change' });
    const pin = auth.getByLabel('Manager PIN');
    await page.waitForFunction(() => document.activeElement?.id === 'manager-auth-pin');
    assert.equal(await pin.getAttribute('placeholder'), 'Enter manager PIN');
    await pin.fill('123');
    assert.equal(await auth.getByRole('button', { name: 'Verify' }).isDisabled(), true);
    await pin.fill('11111');
    await auth.getByRole('button', { name: 'Verify' }).click();
    await auth.getByText('Invalid manager PIN').waitFor();
    assert.equal(await pin.inputValue(), '', 'a refused PIN is emptied');
    await shot(page, 'settings-kds-authorize');
    await pin.fill('24680');
    await pin.press('Enter');
    await seenToast(page, 'KDS settings saved');
    assert.equal(runSql(h.dataDir, 'SELECT kds_warning_threshold, kds_overdue_threshold, kds_inactivity_timeout FROM settings'), '12|25|180');
    const kdsSave = (await updates(page)).at(-1);
    assert.deepEqual(kdsSave, { kdsWarningThreshold: 12, kdsOverdueThreshold: 25, kdsHeartbeatInterval: 60, kdsInactivityTimeout: 180, kdsMaxConnections: 1 });
    // The hours shown come back from the stored minutes.
    assert.equal(await pane.getByLabel('Inactivity Timeout').inputValue(), '3');

    await openSection(dialog, 'Security');
    await pane.getByRole('switch', { name: 'Require PIN for Voids' }).click();
    await choose(page, pane, 'Auto-lock after inactivity', '10 minutes');
    await saveSection(page, dialog);
    await seenToast(page, 'Security settings saved');
    assert.deepEqual(Object.keys((await updates(page)).at(-1)).sort(), [
      'autoLockTimeoutMinutes', 'cashierDiscountLimitPercent', 'defaultLoginMode', 'kitchenCanViewInventory', 'requirePinForComp',
      'requirePinForRefund', 'requirePinForVoid', 'shiftsEnabled', 'waiterCanProcessPayment',
    ]);
    assert.equal(runSql(h.dataDir, 'SELECT require_pin_for_void, auto_lock_timeout_minutes FROM settings'), '0|10');

    // The owner's recovery key, regenerated under the manager PIN.
    await pane.getByRole('button', { name: 'Regenerate Key' }).click();
    const regenerate = page.getByRole('dialog', { name: 'Regenerate Recovery Key' });
    await regenerate.getByRole('button', { name: 'Regenerate' }).click();
    await regenerate.getByText('Manager PIN is required').waitFor();
    await regenerate.getByLabel('Manager PIN').fill('24680');
    await regenerate.getByRole('button', { name: 'Regenerate' }).click();
    await regenerate.getByText('Your new recovery key has been generated').waitFor();
    assert.match((await regenerate.getByTestId('recovery-key').textContent()).trim(), /^[A-Z0-9]{24}$/);
    await shot(page, 'settings-recovery-key');
    await regenerate.getByRole('button', { name: 'Close', exact: true }).first().click();
    await regenerate.waitFor({ state: 'detached' });

    await openSection(dialog, 'Appearance');
    await pane.getByRole('radio', { name: /^Dark/ }).click();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    await settled(page);
    await shot(page, 'settings-appearance-dark');
    await pane.getByRole('radio', { name: /^Light/ }).click();
    assert.deepEqual(errors, []);
    await leave({ page, context });
  });
  it('keeps the Credit / Khata default limit between 0 and 10,00,000 and sends only its own keys', async (t) => {
    if (skip(t)) return;
    const h = await host();
    for (const [name, size] of Object.entries(SIZES)) {
      const { context, page, dialog, errors } = await openSettings(h, 'Owner', { size });
      const pane = content(dialog);
      await openSection(dialog, 'Credit / Khata');
      await pane.getByRole('heading', { name: 'Credit / Khata', exact: true }).first().waitFor();
      const limit = pane.getByLabel('Default Limit');
      for (const [typed, refusal] of [
        ['-1', 'Default credit limit must be a positive number'],
        ['1000001', 'Default credit limit cannot exceed 10,00,000'],
      ]) {
        await limit.fill(typed);
        await saveSection(page, dialog);
        await seenToast(page, refusal);
      }
      assert.deepEqual(await updates(page), [], 'a refused limit is never sent');
      const limitValue = name === 'wide' ? '1000000' : '7500';
      await limit.fill(limitValue);
      await pane.getByText(`Customers without a custom limit will use this default: ₹${Number(limitValue).toLocaleString('en-IN')}.00`).waitFor();
      await pane.getByRole('switch', { name: 'Enable Credit Payments' }).click();
      await saveSection(page, dialog);
      await seenToast(page, 'Credit settings saved');
      await storedSoon(h, 'SELECT credit_enabled, default_credit_limit FROM settings', name === 'wide' ? '1|1000000.0' : '0|7500.0');
      assert.deepEqual(Object.keys((await updates(page)).at(-1)).sort(), ['creditEnabled', 'defaultCreditLimit']);
      await shot(page, `settings-credit-khata-${name}`);
      assert.deepEqual(errors, []);
      await leave({ page, context });
    }
  });
});
