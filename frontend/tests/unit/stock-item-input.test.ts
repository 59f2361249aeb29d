import { describe, expect, it } from 'vitest';
import { addStockItemInput } from '@/features/inventory/components/stock-item-dialogs';

type Form = Parameters<typeof addStockItemInput>[0];
const form = (p: Partial<Form>): Form => ({
  name: 'Item', sku: '', liquor: false, unit: 'kg', opening: '', sealed: '', openingDate: '2026-06-10', bottleSize: '750', customSize: '', peg: '30', alcohol: '',
  openBottles: [], minimum: '', cost: '', supplierId: '', expiry: '', locationId: '', reason: 'opening_stock', notes: '', ...p,
});

describe('the add stock item dialog', () => {
  it('sends a liquor item with its sealed and open bottles, reason and opening date', () => {
    const r = addStockItemInput(form({ name: ' Old Monk ', liquor: true, unit: 'bottle', sealed: '2', openBottles: [{ remainingMl: '400', notes: ' ' }], locationId: 'loc_bar' }));
    expect(r).toEqual({
      input: expect.objectContaining({ name: 'Old Monk', isLiquor: true, bottleSizeMl: 750, defaultPegMl: 30, sealedBottles: 2, openBottles: [{ remainingMl: 400, notes: undefined }], reason: 'opening_stock', openingDate: '2026-06-10', locationId: 'loc_bar' }),
    });
  });

  it('sends a plain item without opening stock with no stock, reason, date or location', () => {
    const r = addStockItemInput(form({}));
    expect('input' in r && r.input).toMatchObject({ name: 'Item', unit: 'kg', currentStock: undefined, reason: undefined, openingDate: undefined, locationId: undefined });
  });

  it.each([
    ['a blank name', { name: '  ' }, 'Name is required'],
    ['no unit', { unit: '' }, 'Unit is required'],
    ['a custom bottle size of nothing', { liquor: true, bottleSize: 'custom', customSize: '' }, 'Bottle size is required for liquor items'],
    ['an open bottle fuller than the bottle', { liquor: true, openBottles: [{ remainingMl: '800', notes: '' }], locationId: 'x' }, 'Open bottle 1 remaining ml exceeds bottle size (750ml)'],
    ['an open bottle of letters', { liquor: true, openBottles: [{ remainingMl: 'abc', notes: '' }], locationId: 'x' }, 'Open bottle 1 has invalid remaining ml'],
    ['opening stock without a location', { opening: '5' }, 'Storage location is required when adding opening stock'],
  ])('refuses %s before any call', (_, p, error) => {
    expect(addStockItemInput(form(p))).toEqual({ error });
  });
});
