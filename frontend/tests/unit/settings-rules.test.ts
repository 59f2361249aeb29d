import { describe, expect, it } from 'vitest';
import type { Settings } from '@/lib/bindings';
import {
  billingError,
  billingForm,
  billingInput,
  changesOrderTotals,
  clockTime,
  creditLimitError,
  exportError,
  hourLabel,
  inventoryError,
  inventoryForm,
  inventoryInput,
  kdsError,
  kdsForm,
  kdsInput,
  listOf,
  managerPinReady,
  newManagerPinError,
  openOrdersQuestion,
  profileError,
  profileForm,
  profileInput,
  reservationsError,
  slotPreview,
  toggled,
  type BillingForm,
  type KdsForm,
} from '@/features/settings/rules';
import { searchSections, selectedSection, visibleSections } from '@/features/settings/sections';

describe('settings sections', () => {
  const owner = ['screen:settings', 'screen:users', 'screen:aggregators', 'settings:edit_security'];

  it('shows each section to the users whose codes it names', () => {
    const labels = (codes: string[]) => visibleSections(codes).map((s) => s.label);
    expect(labels([])).toEqual(['My Account']);
    expect(labels(['settings:edit_printer'])).toEqual(['My Account', 'Printer']);
    const noSecurity = labels(['screen:settings']);
    expect(noSecurity).not.toContain('Security');
    expect(noSecurity).not.toContain('Backup');
    expect(noSecurity).toContain('Billing & Tax');
    expect(labels(owner)).toHaveLength(24);
  });

  it('finds sections by label or keyword, and keeps a section in the pane', () => {
    const visible = visibleSections(owner);
    const found = (text: string) => searchSections(visible, text).map((s) => s.label);
    expect(found('pin')).toEqual(['My Account', 'Backup', 'Security', 'Users']);
    expect(found('  KHATA ')).toEqual(['Credit / Khata']);
    // One substring test: words are not split.
    expect(found('tax report')).toEqual(['Day Close']);
    expect(found('xyz')).toEqual([]);
    expect(found('   ')).toHaveLength(24);

    expect(selectedSection('security', searchSections(visible, 'pin'), visible)).toBe('security');
    expect(selectedSection('profile', searchSections(visible, 'pin'), visible)).toBe('account');
    expect(selectedSection('profile', searchSections(visible, 'xyz'), visible)).toBe('account');
    expect(selectedSection(null, searchSections(visible, 'kds'), visible)).toBe('kds');
    expect(selectedSection(null, [], [])).toBe('account');
  });
});

describe('profile', () => {
  const form = { ...profileForm(undefined), restaurantName: 'Spice Route' };
  it.each<[Partial<typeof form>, string | null]>([
    [{}, null],
    [{ appName: '  ' }, 'App name is required'],
    [{ restaurantName: '' }, 'Restaurant name is required'],
    [{ gstNumber: '27aapfu0939f1zv' }, null],
    [{ gstNumber: '27AAPFU0939F1ZVX' }, 'Invalid GST number format (15 characters: 22AAAAA0000A1Z5)'],
    [{ gstNumber: '27AAPFU0939F0ZV' }, 'Invalid GST number format (15 characters: 22AAAAA0000A1Z5)'],
    [{ fssaiNumber: '1234567890123' }, 'Invalid FSSAI number (must be 14 digits)'],
    [{ fssaiNumber: '12345678901234' }, null],
  ])('%j gives %s', (change, message) => {
    expect(profileError({ ...form, ...change })).toBe(message);
  });

  it('sends every key, an emptied text as left out, the GST number upper-cased', () => {
    const input = profileInput({ ...form, appName: ' Till ', address: '   ', gstNumber: ' 27aapfu0939f1zv ' });
    expect(Object.keys(input)).toHaveLength(13);
    expect(input.appName).toBe('Till');
    expect(input.address).toBeUndefined();
    expect(input.gstNumber).toBe('27AAPFU0939F1ZV');
    expect(input.sacCode).toBe('996331');
  });
});

describe('billing', () => {
  const base = billingForm(undefined);
  it.each<[Partial<BillingForm>, string | null]>([
    [{}, null],
    [{ serviceChargePercent: '30.5' }, 'Service charge must be between 0% and 30%'],
    [{ serviceChargePercent: '' }, 'Service charge must be between 0% and 30%'],
    [{ serviceChargeType: 'fixed', serviceChargePercent: '99', serviceChargeAmount: '-1' }, 'Service charge amount must be 0 or greater'],
    [{ packagingCharge: 'abc' }, 'Packaging charge must be 0 or greater'],
    [{ defaultGstRate: '101' }, 'Default GST rate must be between 0% and 100%'],
    // The rates of another regime are not checked.
    [{ defaultGstRate: '101', taxRegime: 'simple_vat' }, null],
    [{ taxRegime: 'simple_vat', vatReducedRate: '-2' }, 'Reduced VAT rate must be between 0% and 100%'],
    [{ taxRegime: 'us_sales_tax', cityTaxRate: '10.125' }, 'City tax rate must be between 0% and 10%'],
    [{ billPrefix: 'INVC' }, 'Bill prefix must be 3 characters or less'],
  ])('%j gives %s', (change, message) => {
    expect(billingError({ ...base, ...change })).toBe(message);
  });

  it('sends the 29 keys as numbers, prefixes upper-cased and empty texts left out', () => {
    const input = billingInput({ ...base, billPrefix: ' inv ', kotPrefix: '', upiId: ' cafe@upi ' });
    expect(Object.keys(input)).toHaveLength(29);
    expect(input.billPrefix).toBe('INV');
    expect(input.kotPrefix).toBeUndefined();
    expect(input.upiId).toBe('cafe@upi');
    expect(input.defaultGstRate).toBe(5);
    expect(input.roundOffTo).toBe(1);
  });

  it('asks about open orders only for what changes their totals', () => {
    const record = { taxInclusive: false, serviceChargePercent: 0, billPrefix: 'B', vatReducedRate: 0 } as Settings;
    expect(changesOrderTotals({ billPrefix: 'INV', vatReducedRate: 5, serviceChargePercent: 0 }, record)).toBe(false);
    expect(changesOrderTotals({ serviceChargePercent: 2.5 }, record)).toBe(true);
    expect(changesOrderTotals({ taxInclusive: true }, record)).toBe(true);
    expect(openOrdersQuestion(3)).toBe(
      'There are 3 open orders. Changing tax or billing settings will affect their totals when they are next modified. Continue?',
    );
    expect(openOrdersQuestion(1)).toMatch(/^There are 1 open order\. /);
  });
});

describe('inventory and day close', () => {
  it('checks the thresholds in order and sends a broken multiplier as 2', () => {
    const form = inventoryForm(undefined);
    expect(inventoryError({ ...form, wastageThresholdComp: '101', wastageThresholdSpillage: '-1' })).toBe('Spillage threshold must be between 0% and 100%');
    expect(inventoryError({ ...form, wastageThresholdComp: '101' })).toBe('Complimentary threshold must be between 0% and 100%');
    expect(inventoryError({ ...form, foodWastageDailyThreshold: '-5' })).toBe('Food wastage threshold must be 0 or greater');
    expect(inventoryError({ ...form, reorderQuantityMultiplier: '' })).toBeNull();
    expect(inventoryError({ ...form, autoReorderEnabled: true, reorderQuantityMultiplier: '0.5' })).toBe('Reorder quantity multiplier must be between 1.0 and 10.0');
    expect(inventoryInput({ ...form, reorderQuantityMultiplier: '' }).reorderQuantityMultiplier).toBe(2);
    expect(Object.keys(inventoryInput(form))).toHaveLength(11);
  });

  it('keeps the ticked lists in the order they were ticked', () => {
    let reports = listOf(' day-end, ,z-report ');
    expect(reports).toEqual(['day-end', 'z-report']);
    reports = toggled(toggled([], 'tax', true), 'day-end', true);
    expect(reports.join(',')).toBe('tax,day-end');
    expect(toggled(reports, 'tax', false)).toEqual(['day-end']);
    const on = { autoExportEnabled: true, autoExportPath: '', reports: ['tax'], formats: ['csv'] };
    expect(exportError(on)).toBe('Please select an export folder');
    expect(exportError({ ...on, autoExportPath: '/x', reports: [] })).toBe('Select at least one report to export');
    expect(exportError({ ...on, autoExportPath: '/x', formats: [] })).toBe('Select at least one export format');
    expect(exportError({ ...on, autoExportEnabled: false })).toBeNull();
  });
});

describe('reservations, business day and credit', () => {
  it('previews a 7:00 PM reservation, wrapping at midnight', () => {
    expect(slotPreview('90', '15')).toEqual({ diningFrom: '7:00 PM', diningTo: '8:30 PM', bufferTo: '8:45 PM', nextFrom: '8:45 PM', total: 105 });
    expect(slotPreview('', '0')).toMatchObject({ diningTo: '7:00 PM', bufferTo: null, total: 0 });
    expect(slotPreview('300', '15').nextFrom).toBe('12:15 AM');
    expect(clockTime(12 * 60 + 5)).toBe('12:05 PM');
    expect(hourLabel(0)).toBe('12:00 AM (Midnight)');
    expect(hourLabel(4)).toBe('4:00 AM');
    expect(hourLabel(12)).toBe('12:00 PM');
    expect(hourLabel(23)).toBe('11:00 PM');
  });

  it('checks the grace period only while auto no-show is on', () => {
    const form = { reservationDurationMinutes: '90', reservationBufferMinutes: '15', maxReservationsPerSlot: '0', autoNoShowEnabled: false, noShowGraceMinutes: '500', avgTableTurnoverMinutes: '45' };
    expect(reservationsError(form)).toBeNull();
    expect(reservationsError({ ...form, autoNoShowEnabled: true })).toBe('Grace period must be between 5 and 120 minutes');
    expect(reservationsError({ ...form, reservationBufferMinutes: '121' })).toBe('Buffer time must be between 0 and 120 minutes');
  });

  it('refuses a negative or too large default credit limit', () => {
    expect(creditLimitError('-1')).toBe('Default credit limit must be a positive number');
    expect(creditLimitError('1000001')).toBe('Default credit limit cannot exceed 10,00,000');
    expect(creditLimitError('1000000')).toBeNull();
  });
});

describe('kitchen displays and the manager PIN', () => {
  const form: KdsForm = kdsForm(undefined);

  it.each<[Partial<KdsForm>, string | null]>([
    [{}, null],
    [{ warning: '0' }, 'Warning threshold must be between 1 and 60 minutes'],
    [{ overdue: '121' }, 'Overdue threshold must be between 1 and 120 minutes'],
    [{ warning: '15', overdue: '15' }, 'Overdue threshold must be greater than warning threshold'],
    [{ heartbeat: '9' }, 'Heartbeat interval must be between 10 and 300 seconds'],
    [{ inactivityHours: '25' }, 'Inactivity timeout must be between 1 and 24 hours'],
    [{ maxConnections: '6' }, 'Max connections must be between 1 and 5'],
  ])('%j gives %s', (change, message) => {
    expect(kdsError({ ...form, ...change })).toBe(message);
  });

  it('shows stored minutes as hours and saves hours as minutes', () => {
    expect(kdsForm({ kdsInactivityTimeout: 90 } as Settings).inactivityHours).toBe('2');
    expect(kdsInput({ ...form, inactivityHours: '8' }).kdsInactivityTimeout).toBe(480);
  });

  it('takes a manager PIN of 4 to 6 digits', () => {
    expect(['123', '1234', '12345', '123456', '1234567', '12a4'].map(managerPinReady)).toEqual([false, true, true, true, false, false]);
    expect(newManagerPinError('change', { current: '', pin: '1234', confirm: '1234' })).toBe('Current PIN is required');
    expect(newManagerPinError('reset', { ownerPassword: '', pin: '1234', confirm: '1234' })).toBe('Owner password is required');
    expect(newManagerPinError('set', { pin: '123', confirm: '123' })).toBe('PIN must be at least 4 digits');
    expect(newManagerPinError('set', { pin: '1234567', confirm: '1234567' })).toBe('PIN must be 4-6 digits');
    expect(newManagerPinError('set', { pin: '12345', confirm: '12346' })).toBe('PINs do not match');
    expect(newManagerPinError('set', { pin: '12345', confirm: '12345' })).toBeNull();
  });
});
