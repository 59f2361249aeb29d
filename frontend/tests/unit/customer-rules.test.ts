import { describe, expect, it } from 'vitest';
import {
  batchOutcome,
  creditSettingsChanged,
  customLimitOf,
  formatPhone,
  lastVisitText,
  newCustomerProblem,
  pagerItems,
  payableAgainst,
  pinComplete,
  quickCustomerProblem,
  readListParams,
  utilisation,
  voidable,
} from '@/features/customers/rules';

describe('customers page address', () => {
  it.each([
    ['', 1],
    ['page=0', 1],
    ['page=-3', 1],
    ['page=abc', 1],
    ['page=7', 7],
    ['page=20000', 10000],
  ])('%s opens page %i', (q, page) => expect(readListParams(new URLSearchParams(q)).page).toBe(page));

  it('puts search and sort in range', () => {
    const p = readListParams(new URLSearchParams(`search=${encodeURIComponent('  ' + 'x'.repeat(150))}&sortBy=phone&sortOrder=DESC`));
    expect(p.search).toHaveLength(100);
    expect(p.sortBy).toBe('name');
    expect(p.sortOrder).toBe('asc');
    expect(readListParams(new URLSearchParams('sortBy=lastOrderAt&sortOrder=desc'))).toMatchObject({ sortBy: 'lastOrderAt', sortOrder: 'desc' });
  });
});

describe('pager', () => {
  it.each([
    [1, 2, [1, 2]],
    [5, 10, [1, '...', 4, 5, 6, '...', 10]],
    [1, 10, [1, 2, '...', 10]],
    [3, 10, [1, 2, 3, 4, '...', 10]],
    [10, 10, [1, '...', 9, 10]],
  ])('page %i of %i', (current, pages, items) => expect(pagerItems(current, pages)).toEqual(items));
});

describe('last visit', () => {
  const now = Date.parse('2025-06-30T12:00:00Z');
  const ago = (days: number) => new Date(now - days * 86_400_000 - 1000).toISOString();
  it.each([
    [0, 'Today'],
    [1, 'Yesterday'],
    [6, '6 days ago'],
    [7, '1 week ago'],
    [29, '4 weeks ago'],
    [45, '1 month ago'],
    [364, '12 months ago'],
    [400, '1 year ago'],
    [800, '2 years ago'],
  ])('%i days ago reads %s', (days, text) => expect(lastVisitText(ago(days), now)).toBe(text));
  it('reads Never without an order', () => expect(lastVisitText(null, now)).toBe('Never'));
});

describe('customer checks', () => {
  it.each([
    ['', '9876543210', 'Name is required', 'Name is required'],
    ['  ', '', 'Name is required', 'Phone number is required'],
    ['Asha', '', 'Phone number is required', 'Phone number is required'],
    ['Asha', '98765', 'Phone must be 10 digits', 'Phone must be 10 digits'],
    ['Asha', '5876543210', 'Phone must start with 6, 7, 8, or 9', 'Phone must start with 6, 7, 8, or 9'],
    ['Asha', '6876543210', null, null],
  ])('name %j phone %j', (name, phone, full, quick) => {
    expect(newCustomerProblem(name, phone)).toBe(full);
    expect(quickCustomerProblem(name, phone)).toBe(quick);
  });
  it('groups ten digits only', () => {
    expect(formatPhone('9876543210')).toBe('987 654 3210');
    expect(formatPhone('DELETED_cust_1')).toBe('DELETED_cust_1');
  });
});

describe('credit settings of the customer dialog', () => {
  const own = { creditEnabled: true, creditLimit: 2000 };
  const defaulted = { creditEnabled: true, creditLimit: null };
  it.each([
    [own, { creditEnabled: true, useDefaultLimit: false, customLimit: '2000' }, false, 2000],
    [own, { creditEnabled: true, useDefaultLimit: true, customLimit: '2000' }, true, undefined],
    [own, { creditEnabled: false, useDefaultLimit: false, customLimit: '2000' }, true, 2000],
    [own, { creditEnabled: true, useDefaultLimit: false, customLimit: '0' }, true, 0],
    [own, { creditEnabled: true, useDefaultLimit: false, customLimit: 'abc' }, true, 0],
    [defaulted, { creditEnabled: true, useDefaultLimit: true, customLimit: '' }, false, undefined],
    [defaulted, { creditEnabled: true, useDefaultLimit: false, customLimit: '5000' }, true, 5000],
  ])('%j with %j', (customer, form, changed, limit) => {
    expect(creditSettingsChanged(customer, form)).toBe(changed);
    expect(customLimitOf(form)).toBe(limit);
  });
});

describe('credit screens', () => {
  it('accepts a payment up to the balance plus 0.01', () => {
    expect(payableAgainst(100.01, 100)).toBe(true);
    expect(payableAgainst(100.02, 100)).toBe(false);
    expect(payableAgainst(0, 100)).toBe(false);
    expect(payableAgainst(Number.NaN, 100)).toBe(false);
  });
  it('caps the utilisation bar and colours it', () => {
    expect(utilisation(1200, 1000)).toEqual({ percent: 100, band: 'red' });
    expect(utilisation(700, 1000)?.band).toBe('yellow');
    expect(utilisation(600, 1000)?.band).toBe('green');
    expect(utilisation(0, 1000)).toBeNull();
    expect(utilisation(100, 0)).toBeNull();
  });
  it('words the end of a batch', () => {
    expect(batchOutcome(2, 1)).toEqual({ kind: 'success', text: '2 payments recorded, 1 failed' });
    expect(batchOutcome(1, 0)).toEqual({ kind: 'success', text: '1 payment recorded' });
    expect(batchOutcome(0, 3)).toEqual({ kind: 'error', text: 'All payments failed' });
  });
  it('offers a void only on rows that can take one', () => {
    expect(voidable({ transactionType: 'charge', notes: null })).toBe(true);
    expect(voidable({ transactionType: 'reversal', notes: null })).toBe(false);
    expect(voidable({ transactionType: 'void', notes: '[void_of:x] Voided' })).toBe(false);
    expect(voidable({ transactionType: 'adjustment', notes: '[void_of:x] oops' })).toBe(false);
  });
  it('takes a manager PIN of 4 to 6 digits', () => {
    expect(['123', '1234', '123456', '1234567', '12a4'].map(pinComplete)).toEqual([false, true, true, false, false]);
  });
});
