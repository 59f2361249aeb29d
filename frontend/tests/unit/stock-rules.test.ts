import { describe, expect, it } from 'vitest';
import { bottlesText, checkOpeningRows, convertQuantity, expiryTone, lastDayOfPreviousMonth, OPENING_STOCK_TEMPLATE, parseOpeningStockCsv, recipeEstimate } from '@/features/inventory/stock-rules';
import type { StockItem } from '@/lib/bindings';

describe('opening stock file', () => {
  it('reads the template into rows, leaving empty optional cells out', () => {
    expect(parseOpeningStockCsv(OPENING_STOCK_TEMPLATE)).toEqual([
      { name: 'Rice Basmati', sku: 'SKU-001', unitName: 'kg', quantity: 50, costPerUnit: 80, batchNumber: 'BATCH-001', batchExpiryDate: '2026-12-31' },
      { name: 'Tomatoes', sku: 'SKU-002', unitName: 'kg', quantity: 20, costPerUnit: 40, locationName: 'Kitchen' },
    ]);
  });

  it('takes columns by header name in any order and case, unquoting cells', () => {
    const rows = parseOpeningStockCsv('"UNIT",Quantity,name\n"kg", 12kg ,"Onions"\n\nl,abc,Milk\n');
    expect(rows).toEqual([
      { name: 'Onions', unitName: 'kg', quantity: 12, costPerUnit: 0 },
      { name: 'Milk', unitName: 'l', quantity: 0, costPerUnit: 0 },
    ]);
  });

  it('gives no rows for a header alone', () => {
    expect(parseOpeningStockCsv('name,unit,quantity,cost_per_unit\n')).toEqual([]);
  });

  it.each([
    ['a good row', { name: 'Rice', unitName: 'kg', quantity: 1, costPerUnit: 0 }, []],
    ['blank name and unit', { name: ' ', unitName: '', quantity: 1, costPerUnit: 1 }, ['Name is required', 'Unit is required']],
    ['no quantity, negative cost', { name: 'Rice', unitName: 'kg', quantity: 0, costPerUnit: -1 }, ['Quantity must be greater than 0', 'Cost per unit must be 0 or greater']],
    ['a bad expiry', { name: 'Rice', unitName: 'kg', quantity: 1, costPerUnit: 1, batchExpiryDate: '31/12/2026' }, ['Batch expiry must be YYYY-MM-DD']],
  ])('checks %s', (_, row, errors) => {
    expect(checkOpeningRows([row])).toEqual([{ line: 2, row, errors }]);
  });
});

describe('stock figures', () => {
  it.each([
    [0, 'expired'],
    [-3, 'expired'],
    [1, 'week'],
    [7, 'week'],
    [10, 'fortnight'],
    [14, 'fortnight'],
    [20, 'plain'],
  ])('an expiry %i days ahead reads %s', (days, tone) => {
    const now = new Date(2026, 5, 10, 9, 30);
    const expiry = new Date(2026, 5, 10 + days);
    const text = `${expiry.getFullYear()}-${String(expiry.getMonth() + 1).padStart(2, '0')}-${String(expiry.getDate()).padStart(2, '0')}`;
    expect(expiryTone(text, now)).toBe(tone);
  });

  it('shows open bottle millilitres only when bottles are open and their total is known', () => {
    expect(bottlesText(3, 1, 400.4)).toBe('3 sealed + 1 open (400ml)');
    expect(bottlesText(null, 0, 0)).toBe('0 sealed + 0 open');
    expect(bottlesText(2, 1, null)).toBe('2 sealed + 1 open');
  });
});

describe('period end', () => {
  it.each([
    [new Date(2028, 2, 15), '2028-02-29'],
    [new Date(2026, 2, 15), '2026-02-28'],
    [new Date(2026, 0, 1), '2025-12-31'],
  ])('on %s offers %s', (now, end) => {
    expect(lastDayOfPreviousMonth(now)).toBe(end);
  });
});

describe('a recipe estimated before saving', () => {
  it.each([
    [250, 'g', 'kg', 0.25],
    [2, 'kg', 'g', 2000],
    [30, 'ml', 'L', 0.03],
    [3, 'cl', 'ml', 30],
    [4, 'pcs', 'pcs', 4],
    // only the seeded pairs convert, as on the back end: no chain through ml, no case folding
    [1, 'L', 'cl', null],
    [1, 'KG', 'kg', null],
    [1, 'g', 'pcs', null],
  ])('%s %s in %s is %s', (quantity, from, to, expected) => {
    const got = convertQuantity(quantity, from, to);
    if (expected === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(expected, 9);
  });

  const item = (id: string, unit: string, costPerUnit: number) => ({ id, unit, costPerUnit }) as StockItem;
  const items = [item('paneer', 'kg', 400), item('cream', 'L', 200), item('egg', 'pcs', 6)];

  it('brings each line into its stock item unit before costing it', () => {
    // 250 g of paneer at 400 a kg is 100, not 100,000; 50 ml of cream at 200 a litre is 10.
    const lines = [
      { stockItemId: 'paneer', quantity: 250, unit: 'g' },
      { stockItemId: 'cream', quantity: 50, unit: 'ml' },
      { stockItemId: 'egg', quantity: 2, unit: 'pcs' },
    ];
    const estimate = recipeEstimate(lines, items);
    expect(estimate.total).toBeCloseTo(122, 9);
    expect(estimate.problems).toEqual([]);
  });

  it('leaves out a line whose unit does not convert and says which, once', () => {
    const lines = [
      { stockItemId: 'paneer', quantity: 1, unit: 'kg' },
      { stockItemId: 'egg', quantity: 100, unit: 'g' },
      { stockItemId: 'egg', quantity: 5, unit: 'g' },
      { stockItemId: 'gone', quantity: 5, unit: 'g' },
    ];
    expect(recipeEstimate(lines, items)).toEqual({ total: 400, problems: ['No conversion from g to pcs'] });
  });
});
