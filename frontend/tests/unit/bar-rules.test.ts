import { describe, expect, it } from 'vitest';
import type { BarWastageRecord } from '@/lib/bindings';
import {
  barLocations,
  bottleLevel,
  consumptionNotice,
  historyRows,
  ingredientRefusal,
  openCountVariance,
  remainingLitres,
  thresholdWarning,
  thresholdWarningText,
  wastageEstimate,
  wastageQuantity,
  wastageRefusal,
  type FoodWastageEntry,
} from '@/features/bar/rules';
import { scaledSize } from '@/lib/wastage-photo';
import { pinRefusal } from '@/components/ui/manager-pin-field';

const settings = { wastageThresholdSpillage: 8, wastageThresholdBreakage: 100, wastageThresholdComp: 100, wastageThresholdTasting: 5, wastageThresholdExpired: 100, wastageThresholdOther: 15 };

describe('bar wastage threshold and value', () => {
  it.each([
    [{ bottleSizeMl: 750 }, 'spillage', 60, null],
    [{ bottleSizeMl: 750 }, 'spillage', 61, '8.1'],
    [{ bottleSizeMl: null }, 'spillage', 61, '8.1'],
    [{ bottleSizeMl: 0 }, 'spillage', 61, '8.1'],
    [{ bottleSizeMl: 750 }, 'tasting', 40, '5.3'],
    [{ bottleSizeMl: 750 }, 'breakage', 750, null],
    [{ bottleSizeMl: 750 }, 'spillage', 0, null],
  ] as const)('%j %s of %d ml warns at %s%%', (item, type, ml, percent) => {
    const w = thresholdWarning(item, type, ml, settings);
    expect(w ? w.percent.toFixed(1) : null).toBe(percent);
  });

  it('falls back to 15% for a type the settings lack, and words the warning', () => {
    const w = thresholdWarning({ bottleSizeMl: 750 }, 'other', 120, {});
    expect(w).toEqual({ percent: 16, threshold: 15 });
    expect(thresholdWarningText(thresholdWarning({ bottleSizeMl: 750 }, 'spillage', 61, settings)!, 'spillage')).toBe(
      ' 8.1% of bottle exceeds the 8% threshold for spillage. This will be flagged for manager review.',
    );
    expect(thresholdWarningText({ percent: 20, threshold: 100 }, 'comp')).toContain('threshold for complimentary.');
  });

  it('values millilitres as a share of the bottle plus whole bottles', () => {
    expect(wastageEstimate({ bottleSizeMl: 750, costPerUnit: 1500 }, 75, 1)).toBeCloseTo(1650);
    expect(wastageEstimate({ bottleSizeMl: null, costPerUnit: 750 }, 30, 0)).toBeCloseTo(30);
  });

  it.each([
    [{}, 'Please select a liquor item'],
    [{ stockItemId: 'x' }, 'Please select a location'],
    [{ stockItemId: 'x', locationId: 'l' }, 'Enter either quantity in ml or number of bottles'],
    [{ stockItemId: 'x', locationId: 'l', bottles: 1, reason: '  ' }, 'Please provide a reason for the wastage'],
    [{ stockItemId: 'x', locationId: 'l', bottles: 1, reason: 'dropped', type: 'other' }, "Notes are required when wastage type is 'Other'"],
    [{ stockItemId: 'x', locationId: 'l', ml: 30, reason: 'dropped', type: 'other', notes: 'tray' }, null],
  ] as const)('refuses %j with %s', (over, refusal) => {
    expect(wastageRefusal({ stockItemId: '', locationId: '', ml: 0, bottles: 0, reason: '', type: 'spillage', notes: '', ...over })).toBe(refusal);
  });
});

describe('bar figures', () => {
  it.each([
    [375, 750, 50],
    [0, 0, 0],
    [100, 0, 0],
    [749, 750, 100],
  ])('a bottle at %d of %d ml is at %d%%', (current, initial, level) => expect(bottleLevel(current, initial)).toBe(level));

  it('offers all of three locations, only the bar ones of more', () => {
    const three = [{ name: 'Kitchen' }, { name: 'Store' }, { name: 'Cellar' }];
    expect(barLocations(three)).toEqual(three);
    expect(barLocations([...three, { name: 'Dry' }])).toEqual([]);
    expect(barLocations([...three, { name: 'Main BAR' }, { name: 'Rooftop Bar' }]).map((l) => l.name)).toEqual(['Main BAR', 'Rooftop Bar']);
  });

  it('counts remaining litres from sealed bottles and the item’s own open bottles', () => {
    const open = [{ stockItemId: 'gin', currentMl: 400 }, { stockItemId: 'rum', currentMl: 700 }, { stockItemId: 'gin', currentMl: 100 }];
    expect(remainingLitres({ id: 'gin', currentSealedBottles: 2, bottleSizeMl: 750 }, open)).toBeCloseTo(2);
    expect(remainingLitres({ id: 'vodka', currentSealedBottles: 3, bottleSizeMl: null }, open)).toBe(0);
  });

  it.each([
    [{ quantityMl: 60.4, quantityBottles: 0 }, '60ml'],
    [{ quantityMl: 0, quantityBottles: 1 }, '1 bottle'],
    [{ quantityMl: 30, quantityBottles: 1.5 }, '30ml + 1.5 bottles'],
    [{ quantityMl: 0, quantityBottles: 0 }, '-'],
  ])('writes %j as %s', (r, text) => expect(wastageQuantity(r)).toBe(text));

  it('reads a tenths level against the book', () => {
    expect(openCountVariance(5, 750, 400)).toEqual({ actualMl: 375, varianceMl: -25, percent: -6.25 });
    expect(openCountVariance(3, 750, 0).percent).toBe(0);
  });

  it.each([
    ['', 'Manager PIN is required'],
    ['123', 'Please enter manager PIN (4-6 digits)'],
    ['1234', null],
    ['123456', null],
  ])('PIN %j: %s', (pin, refusal) => expect(pinRefusal(pin)).toBe(refusal));

  it.each([
    [4000, 3000, 1024, 768],
    [800, 6000, 800, 6000],
    [1024, 10, 1024, 10],
  ])('a %dx%d photo is drawn at %dx%d', (w, h, sw, sh) => expect(scaledSize(w, h)).toEqual({ width: sw, height: sh }));
});

describe('wastage history', () => {
  const bar = (over: Partial<BarWastageRecord>): BarWastageRecord => ({
    id: 'b', stockItemId: 'stk-gin', stockItemName: 'Gin', openBottleId: null, locationId: 'loc_bar', locationName: 'Bar', wastageType: 'spillage',
    quantityMl: 45.5, quantityBottles: 0, estimatedValue: 90, reason: 'spilt', status: 'approved', approvedBy: null, approvalAt: null, rejectedReason: null,
    recordedBy: 'Owner', terminalId: 'T1', notes: null, createdAt: '2026-03-07T20:00:00+05:30', updatedAt: '', exceedsThreshold: false, thresholdPercent: null, photoPath: null, ...over,
  });
  const food = (over: Partial<FoodWastageEntry>): FoodWastageEntry => ({
    id: 'f', stockItemName: 'Paneer', quantity: 2, unit: 'kg', estimatedValue: 600, referenceType: '', referenceId: '', reason: 'spoilt', createdAt: '2026-03-07T21:00:00+05:30', ...over,
  });
  const rows = [bar({ id: 'b1' }), bar({ id: 'b2', stockItemName: null, createdAt: '2026-03-07T22:00:00+05:30' })];
  const foods = [food({ id: 'f1' }), food({ id: 'f2', referenceType: 'Spoilage', referenceId: 'approved', createdAt: '2026-03-06T10:00:00+05:30' })];

  it('interleaves both sources latest first, with the fallbacks', () => {
    const all = historyRows(rows, foods, 'all');
    expect(all.map((r) => r.key)).toEqual(['bar-b2', 'food-f1', 'bar-b1', 'food-f2']);
    expect(all[0]).toMatchObject({ item: 'stk-gin', source: 'Bar', quantity: '45.5ml', status: 'approved' });
    expect(all[1]).toMatchObject({ type: 'Food Wastage', quantity: '2 kg', status: 'pending', source: 'Food' });
    expect(all[3]).toMatchObject({ type: 'Spoilage', status: 'approved' });
  });

  it.each([
    ['bar', ['bar-b2', 'bar-b1']],
    ['food', ['food-f1', 'food-f2']],
  ] as const)('with the source %s lists only its rows', (source, keys) => {
    expect(historyRows(rows, foods, source).map((r) => r.key)).toEqual(keys);
  });
});

describe('bar consumption notice', () => {
  const pour = { id: 'p', openBottleId: 'b', orderItemId: null, quantityMl: 90, pourType: 'sale', balanceAfterMl: 0, createdBy: null, createdAt: '' };
  it.each([
    [{ totalMlDeducted: 180, pours: [pour, pour], itemsSkipped: 0, skippedReasons: [] }, { kind: 'success', title: 'Bar stock deducted', description: '180ml from 2 bottles', duration: 3000 }],
    [{ totalMlDeducted: 60, pours: [pour], itemsSkipped: 0, skippedReasons: [] }, { kind: 'success', title: 'Bar stock deducted', description: '60ml from 1 bottle', duration: 3000 }],
    [{ totalMlDeducted: 90.4, pours: [pour, pour], itemsSkipped: 1, skippedReasons: ['no recipe'] }, { kind: 'warning', title: 'Bar stock partially deducted', description: '90ml from 2 bottles. 1 item(s) skipped.', duration: 5000 }],
    [{ totalMlDeducted: 0, pours: [], itemsSkipped: 3, skippedReasons: ['a', 'b', 'c'] }, { kind: 'info', title: 'No bar stock deducted', description: '3 item(s) skipped: a, b...', duration: 4000 }],
    [{ totalMlDeducted: 0, pours: [], itemsSkipped: 2, skippedReasons: ['a', 'b'] }, { kind: 'info', title: 'No bar stock deducted', description: '2 item(s) skipped: a, b', duration: 4000 }],
    [{ totalMlDeducted: 0, pours: [], itemsSkipped: 0, skippedReasons: [] }, null],
  ])('%j', (result, notice) => expect(consumptionNotice(result)).toEqual(notice));
});

describe('drink recipe rows', () => {
  it.each([
    ['', '30', 'Select a liquor item'],
    ['rum', '', 'Enter a valid quantity'],
    ['rum', '0', 'Enter a valid quantity'],
    ['rum', '-5', 'Enter a valid quantity'],
    ['gin', '30', 'This item is already added'],
    ['rum', '22.5', null],
  ])('%j with %j ml: %s', (item, ml, refusal) => expect(ingredientRefusal(item, ml, [{ stockItemId: 'gin' }])).toBe(refusal));
});
