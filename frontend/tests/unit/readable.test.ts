import { describe, expect, it } from 'vitest';
import { cancellationKindName, codeWords, discountTypeName, orderTypeName, paymentMethodName } from '@/lib/readable';
import { movedBy, movementNote, movementSource } from '@/lib/stock-text';

describe('codes as a person reads them', () => {
  it.each([
    [paymentMethodName('upi'), 'UPI'],
    [paymentMethodName('UPI'), 'UPI'],
    [paymentMethodName('card'), 'Card'],
    [paymentMethodName('gift_voucher'), 'Gift voucher'],
    [cancellationKindName('full_order'), 'Void (order cancelled before payment)'],
    [cancellationKindName('full_item'), 'Item cancelled'],
    [cancellationKindName('partial_refund'), 'Partial refund'],
    [cancellationKindName('void'), 'Full refund'],
    [discountTypeName('item_fixed'), 'Item discount (amount)'],
    [discountTypeName('comp'), 'Complimentary item'],
    [orderTypeName('dine_in'), 'Dine-in'],
    [codeWords('main'), 'Main'],
    [codeWords(null), ''],
  ])('%s', (got, want) => {
    expect(got).toBe(want);
  });
});

describe('a stock movement as a person reads it', () => {
  const kot = '8dd95945-1c2b-4d3e-8f90-0a1b2c3d4e5f';
  it.each([
    ['a KOT by its number', movementSource({ referenceType: 'kot_consumption', referenceNumber: 'K-T1-008' }), 'KOT K-T1-008'],
    ['a KOT that is gone, never its id', movementSource({ referenceType: 'kot_consumption', referenceNumber: null }), null],
    ['the opening stock, not a reference', movementSource({ referenceType: 'initial' }), null],
    ['a count by its words', movementSource({ referenceType: 'physical_count' }), 'Physical Count'],
    ['a note with the id put as the number', movementNote(`KOT ${kot} completed`, 'K-T1-008'), 'KOT K-T1-008 completed'],
    ['a note with the id left out', movementNote(`KOT ${kot} completed`, null), 'KOT completed'],
    ['the display name', movedBy('owner', 'Asha Rao'), 'Asha Rao'],
    ['a sign-in name whose account is gone', movedBy('owner', null), 'owner (account removed)'],
    ['an id whose account is gone', movedBy(kot, null), 'a removed account'],
    ['nobody', movedBy(null, null), null],
  ])('%s', (_what, got, want) => {
    expect(got).toBe(want);
  });
});
