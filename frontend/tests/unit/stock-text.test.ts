import { describe, expect, it } from 'vitest';
import { codeLabel, formatQuantity, quantityWithUnit } from '@/lib/stock-text';

describe('stock quantities as read', () => {
  it.each([
    [-0.15000000000000036, '-0.15'],
    [0.1 + 0.2, '0.3'],
    [12, '12'],
    [2.5, '2.5'],
    [1023.4567, '1023.457'],
    [-0.0001, '0'],
    [0.0004, '0'],
    [Number.NaN, '0'],
  ])('%s reads %s', (value, text) => {
    expect(formatQuantity(value)).toBe(text);
  });

  it('rounds to the places asked for and puts the unit after the number', () => {
    expect(formatQuantity(2.345, 1)).toBe('2.3');
    expect(quantityWithUnit(-0.15000000000000036, 'kg')).toBe('-0.15 kg');
    expect(quantityWithUnit(3, '')).toBe('3');
  });
});

describe('stored codes as read', () => {
  it.each([
    ['purchase_order', 'Purchase Order'],
    ['physical_count', 'Physical Count'],
    ['low_stock_location', 'Low Stock at Location'],
    ['found_in_count', 'Found in Count'],
    ['some_new_code', 'Some New Code'],
    ['damaged', 'Damaged'],
    ['Auto-deduction on KOT completion', 'Auto-deduction on KOT completion'],
    ['Physical count correction', 'Physical count correction'],
    [null, '-'],
    ['', '-'],
  ])('%s reads %s', (code, text) => {
    expect(codeLabel(code)).toBe(text);
  });
});
