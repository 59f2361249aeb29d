import { describe, expect, it } from 'vitest';
import { EMPTY_FORM, categoryInput, estimatedValue, historyFilter, initialRange, processedBy, statusLabel, wastageInput, wastageRefusal, type WastageForm } from '@/features/wastage/rules';

const filled: WastageForm = { stockItemId: 'stk-1', categoryId: 'fwc-1', locationId: 'loc_kitchen', quantity: '2.5', reason: ' Left out overnight ', notes: '' };

describe('recording food wastage', () => {
  it.each([
    [{ stockItemId: '' }, 'Please select a stock item'],
    [{ stockItemId: '', quantity: '0' }, 'Please select a stock item'],
    [{ categoryId: '' }, 'Please select a waste category'],
    [{ locationId: '' }, 'Please select a location'],
    [{ quantity: '' }, 'Quantity must be greater than 0'],
    [{ quantity: '0' }, 'Quantity must be greater than 0'],
    [{ quantity: '-1' }, 'Quantity must be greater than 0'],
    [{ quantity: 'abc' }, 'Quantity must be greater than 0'],
    [{ reason: '   ' }, 'Reason is required'],
    // The upper limit is the command's, so its own text is what staff see.
    [{ quantity: '20000' }, null],
    [{}, null],
  ])('%j gives %j', (change, refusal) => expect(wastageRefusal({ ...filled, ...change })).toBe(refusal));

  it('sends trimmed texts and leaves out empty notes and a missing photo', () => {
    expect(wastageInput({ ...filled, notes: '   ' })).toEqual({ stockItemId: 'stk-1', locationId: 'loc_kitchen', categoryId: 'fwc-1', quantity: 2.5, reason: 'Left out overnight' });
    expect(wastageInput({ ...filled, notes: ' bin 3 ' }, 'wastage-photos/2026-12/a.jpg')).toMatchObject({ notes: 'bin 3', photoPath: 'wastage-photos/2026-12/a.jpg' });
  });

  it.each([
    ['2.5', 60, 150],
    ['', 60, 0],
    ['x', 60, 0],
    ['3', null, 0],
    ['3', undefined, 0],
  ])('%j at %j a unit is worth %d', (quantity, cost, value) => expect(estimatedValue(quantity, cost)).toBe(value));

  it('starts empty', () => expect(wastageRefusal(EMPTY_FORM)).toBe('Please select a stock item'));
});

describe('food wastage history', () => {
  it('covers the seven days to today, the end day to its last second', () => {
    expect(initialRange(new Date(2026, 2, 3, 9))).toEqual({ from: '2026-02-24', to: '2026-03-03' });
    expect(historyFilter('2026-02-24', '2026-03-03')).toEqual({ dateFrom: '2026-02-24', dateTo: '2026-03-03T23:59:59', limit: 200 });
  });

  it.each([
    ['approved', 'Mona', 'Ravi', 'Mona'],
    ['rejected', 'Mona', 'Ravi', 'Ravi'],
    ['rejected', null, null, '-'],
    ['pending', 'Mona', 'Ravi', '-'],
    ['approved', '', null, '-'],
  ])('a %s record was processed by %j/%j: %j', (status, approvedBy, rejectedBy, shown) => expect(processedBy({ status, approvedBy, rejectedBy })).toBe(shown));

  it.each([
    ['approved', 'Approved', 'approved'],
    ['pending', 'Pending', 'pending'],
    ['rejected', 'Rejected', 'rejected'],
    ['archived', 'archived', 'other'],
  ])('status %s reads %s', (status, text, tone) => expect(statusLabel(status)).toEqual({ text, tone }));
});

describe('food waste categories', () => {
  it.each([
    ['  Trim loss ', ' Peelings ', { name: 'Trim loss', description: 'Peelings' }],
    // A cleared description is left out, so the stored one stays.
    ['Trim loss', '  ', { name: 'Trim loss' }],
    ['   ', 'x', null],
  ])('%j and %j send %j', (name, description, input) => expect(categoryInput(name, description)).toEqual(input));
});
