import { describe, expect, it } from 'vitest';
import {
  addCardNetwork,
  cashEntryRefusal,
  expectedDrawerCash,
  feeDeviation,
  parseBreakdown,
  parseThresholds,
  rateRefusal,
  removeCardNetwork,
  seededText,
  varianceVerdict,
} from '@/features/payments/money-rules';
import type { ShiftSummary } from '@/lib/bindings';

describe('cash and shift checks', () => {
  it.each([
    ['', 'Tips', 'Please enter a valid amount greater than zero.'],
    ['abc', 'Tips', 'Please enter a valid amount greater than zero.'],
    ['0', 'Tips', 'Please enter a valid amount greater than zero.'],
    ['-3', 'Tips', 'Please enter a valid amount greater than zero.'],
    ['0.01', '', 'Please select a reason.'],
    ['0.01', 'Tips', null],
  ])('cash entry of %j with reason %j', (amount, reason, refusal) => {
    expect(cashEntryRefusal(amount, reason)).toBe(refusal);
  });

  it('expects the opening cash and cash sales less cash refunds and cash out, plus cash in', () => {
    const summary = { shift: { openingCash: 500 }, cashSales: 800, cashRefundTotal: 120, refundTotal: 999, cashInTotal: 50, cashOutTotal: 30, cardSales: 400 } as unknown as ShiftSummary;
    expect(expectedDrawerCash(summary)).toBe(1200);
  });

  it.each([
    [0, ' (Balanced)', false],
    [0.009, ' (Balanced)', false],
    [-0.009, ' (Balanced)', false],
    [0.01, ' (Over)', false],
    [-0.01, ' (Short)', true],
  ])('a variance of %d reads %j', (variance, suffix, short) => {
    expect(varianceVerdict(variance)).toEqual({ suffix, short });
  });
});

describe('payment settings checks', () => {
  const fine = { settlementFeeWarnPctDirect: '5', settlementDiffWarnPctDirect: '2', settlementFeeWarnPctAggregator: '35', settlementDiffWarnPctAggregator: '5' };
  it.each([
    [{ settlementDiffWarnPctAggregator: '100' }, null],
    [{ settlementDiffWarnPctAggregator: '100.5' }, 'Threshold values cannot exceed 100%.'],
    [{ settlementFeeWarnPctDirect: '' }, 'All threshold values must be non-negative numbers.'],
    [{ settlementFeeWarnPctDirect: '-0.1' }, 'All threshold values must be non-negative numbers.'],
    // Not a number wins over too large: the first refusal covers every field.
    [{ settlementFeeWarnPctDirect: 'x', settlementDiffWarnPctDirect: '101' }, 'All threshold values must be non-negative numbers.'],
  ])('thresholds %j', (change, refusal) => {
    const r = parseThresholds({ ...fine, ...change });
    expect('refusal' in r ? r.refusal : null).toBe(refusal);
  });

  it('adds a network trimmed and lower-cased, and refuses one already listed in any case', () => {
    expect(addCardNetwork(['visa'], '  AMEX ')).toEqual({ networks: ['visa', 'amex'] });
    expect(addCardNetwork(['visa', 'amex'], 'Amex')).toEqual({ refusal: '"amex" is already in the list.' });
    expect(removeCardNetwork(['visa', 'amex'], 'visa')).toEqual({ networks: ['amex'] });
    expect(removeCardNetwork(['amex'], 'amex')).toEqual({ refusal: 'At least one card network is required.' });
  });

  it.each([
    ['0', '0', null],
    ['100', '0', null],
    ['100.01', '0', 'MDR must be between 0 and 100.'],
    ['', '0', 'MDR must be between 0 and 100.'],
    ['-1', '-1', 'MDR must be between 0 and 100.'],
    ['2', '', 'Per-transaction fee must be non-negative.'],
    ['2', '-0.5', 'Per-transaction fee must be non-negative.'],
  ])('rate %j with fee %j', (percent, fee, refusal) => {
    expect(rateRefusal(percent, fee)).toBe(refusal);
  });

  it('counts the seeded rates in its toast', () => {
    expect([1, 2].map(seededText)).toEqual(['Added 1 gateway rate.', 'Added 2 gateway rates.']);
  });
});

describe('expected fees', () => {
  it('reads the breakdown text, keeping a network only when it is named', () => {
    const text = '{"card_network":"","per_txn_fee":0.5,"rate_component":18.0,"rate_percent":1.8,"total":20.0,"txn_component":2.0,"txn_count":4}';
    expect(parseBreakdown(text)).toEqual({ ratePercent: 1.8, perTxnFee: 0.5, txnCount: 4, rateComponent: 18, txnComponent: 2, total: 20, cardNetwork: undefined });
    expect(parseBreakdown('{"rate_percent":1,"card_network":"visa"}')?.cardNetwork).toBe('visa');
    for (const broken of ['{', '{"total":20}', 'null', '', null]) expect(parseBreakdown(broken)).toBeNull();
  });

  it.each([
    [20, 20, 0, 'green'],
    [20.1, 20, 0.1, 'green'],
    [21, 20, 1, 'amber'],
    [18.5, 20, -1.5, 'amber'],
    [22, 20, 2, 'red'],
    [10, 20, -10, 'red'],
    [5, 0, 5, 'green'],
  ])('fees %d against %d expected deviate by %d (%s)', (fees, expected, deviation, tone) => {
    expect(feeDeviation(fees, expected)).toEqual({ deviation, tone });
  });
});
