import { describe, expect, it } from 'vitest';
import { registerCategories, registerTotals, shownRows, unbalanced } from '@/features/reports/excise-register';
import type { ExciseRegister } from '@/features/reports/export/stock-records';
import { registerRow } from './excise-fixtures';

const register: ExciseRegister = {
  date: '2026-03-07',
  items: [
    registerRow({ stockItemId: 'a', brandName: 'Idle Rum', categoryName: 'Rum' }),
    registerRow({ stockItemId: 'b', brandName: 'Blue Gin', categoryName: 'Gin', openingTotalMl: 1500, openingBl: 1.5, closingTotalMl: 1500, closingBl: 1.5 }),
    registerRow({ stockItemId: 'c', brandName: 'Old Rum', categoryName: 'Rum', receiptMl: 750, receiptBl: 0.75, closingTotalMl: 750, closingBl: 0.75 }),
    registerRow({ stockItemId: 'd', brandName: 'Green Gin', categoryName: null, salesTotalMl: 60, salesBl: 0.06 }),
  ],
  summary: { totalItems: 4, totalOpeningBl: 1.5, totalReceiptBl: 0.75, totalSalesBl: 0.06, totalWastageBl: 0, totalClosingBl: 2.25 },
  groupBy: 'brand',
};

describe('excise register panel rows', () => {
  it.each([
    [{ search: '', category: '' }, ['Blue Gin', 'Old Rum', 'Green Gin']],
    [{ search: 'GIN', category: '' }, ['Blue Gin', 'Green Gin']],
    [{ search: '  rum ', category: '' }, ['Old Rum']],
    [{ search: '', category: 'Gin' }, ['Blue Gin']],
    [{ search: 'rum', category: 'Gin' }, []],
  ])('shows rows with stock or movement that match %j', (view, brands) => {
    expect(shownRows(register, view).map((r) => r.brandName)).toEqual(brands);
  });

  it('offers the categories in order of first appearance, idle rows included', () => {
    expect(registerCategories(register)).toEqual(['Rum', 'Gin']);
  });

  it('totals only the rows shown, zero when none is', () => {
    expect(registerTotals(shownRows(register, { search: 'gin', category: '' }))).toEqual({ openingBl: 1.5, receiptBl: 0, salesBl: 0.06, wastageBl: 0, closingBl: 1.5 });
    expect(registerTotals([])).toEqual({ openingBl: 0, receiptBl: 0, salesBl: 0, wastageBl: 0, closingBl: 0 });
  });

  it.each([
    [1500, false],
    [1510, false],
    [1490, false],
    [1511, true],
    [1489, true],
  ])('with 1500 ml expected and %d ml closing, out of balance: %s', (closing, off) => {
    const row = registerRow({ openingTotalMl: 1000, receiptMl: 750, salesTotalMl: 200, wastageTotalMl: 50, closingTotalMl: closing });
    expect(unbalanced(row)).toBe(off);
  });
});
