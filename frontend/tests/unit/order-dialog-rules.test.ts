import { describe, expect, it } from 'vitest';
import { kotAfterPaymentWanted } from '@/features/billing/use-billing-flows';
import {
  cancelPlan,
  kitchenStarted,
  cancelRefusal,
  chosenReason,
  historyEntries,
  offeredMethods,
  paidOnPlatform,
  paymentReady,
  paymentRefusal,
  settlesOrder,
  tokenExpected,
  type PaymentDraft,
} from '@/features/billing/order-dialog-rules';
import type { CreditNote, Order } from '@/lib/bindings';

const draft = (over: Partial<PaymentDraft>): PaymentDraft => ({
  method: 'cash',
  amount: 200,
  received: 200,
  remaining: 200,
  grandTotal: 500,
  hasCustomer: false,
  creditEligible: false,
  ...over,
});

describe('payment checks', () => {
  it.each([
    ['the exact remainder', { amount: 200 }, null, true],
    ['a cent over the remainder', { amount: 200.01, received: 300 }, null, true],
    ['two cents over', { amount: 200.02, received: 300 }, 'Amount exceeds remaining balance', false],
    ['nothing', { amount: 0 }, 'Please enter a valid amount', false],
    ['a negative amount', { amount: -5 }, 'Please enter a valid amount', false],
    ['an empty amount field', { amount: Number.NaN }, 'Please enter a valid amount', false],
    ['cash received short', { received: 150 }, 'Received amount must be at least the payment amount', false],
    ['card without received cash', { method: 'card', received: 0 }, null, true],
    ['comp of a zero bill', { method: 'complimentary', amount: 0, grandTotal: 0, remaining: 0 }, null, true],
    ['comp with an amount', { method: 'complimentary', amount: 10, grandTotal: 0, remaining: 0 }, 'Complimentary payment must be zero', false],
    ['comp of a bill that costs something', { method: 'complimentary', amount: 0 }, null, false],
    ['credit without a customer', { method: 'credit' }, null, false],
    ['credit over the limit', { method: 'credit', hasCustomer: true, creditEligible: false }, null, false],
    ['credit within the limit', { method: 'credit', hasCustomer: true, creditEligible: true }, null, true],
  ] as const)('%s', (_name, over, refusal, ready) => {
    const d = draft(over as Partial<PaymentDraft>);
    expect(paymentRefusal(d)).toBe(refusal);
    expect(paymentReady(d)).toBe(ready);
  });

  it('offers credit only with the setting on and a customer on the bill', () => {
    const values = (on: boolean, customer: boolean) => offeredMethods(on, customer).map((m) => m.value);
    expect(values(true, true)).toEqual(['cash', 'card', 'upi', 'wallet', 'credit', 'complimentary']);
    expect(values(true, false)).not.toContain('credit');
    expect(values(false, true)).not.toContain('credit');
  });

  it("offers only the platform's payment for an order paid on its platform", () => {
    const cases: [Partial<Order> | undefined, boolean][] = [
      [{ source: 'zomato', paymentMode: 'prepaid' }, true],
      [{ source: 'swiggy', paymentMode: 'cod' }, false],
      [{ source: 'pos', paymentMode: 'prepaid' }, false],
      [{ paymentMode: 'prepaid' }, false],
      [undefined, false],
    ];
    for (const [order, paid] of cases) expect([order, paidOnPlatform(order as Order | undefined)]).toEqual([order, paid]);
    expect(offeredMethods(true, true, true).map((m) => m.value)).toEqual(['aggregator']);
  });

  it('knows when a payment settles the bill, and when a token was due', () => {
    expect(settlesOrder(300, 300)).toBe(true);
    expect(settlesOrder(300, 299.995)).toBe(true);
    expect(settlesOrder(500, 300)).toBe(false);
    const slips = { tokenSlipEnabled: true, tokenSlipForTakeaway: true, tokenSlipForDelivery: false, tokenSlipForDineIn: false };
    expect([tokenExpected(slips, 'takeaway'), tokenExpected(slips, 'delivery'), tokenExpected(slips, 'dine_in')]).toEqual([true, false, false]);
    expect(tokenExpected({ ...slips, tokenSlipEnabled: false }, 'takeaway')).toBe(false);
  });

  it.each([
    ['takeaway', 'prepaid', false, true],
    ['delivery', 'prepaid', false, true],
    ['delivery', 'cod', false, false],
    ['dine_in', 'prepaid', false, true],
    ['dine_in', 'prepaid', true, false],
  ] as const)('sends the KOT after payment for %s (%s, KOT sent before: %s): %s', (type, mode, sent, wanted) => {
    expect(kotAfterPaymentWanted(type, mode, sent)).toBe(wanted);
  });
});

const order = (over: Partial<Order>): Order => ({ id: 'o1', status: 'active', businessDate: '2026-12-18', createdAt: '2026-12-18T10:00:00+05:30', ...over }) as Order;

describe('cancel plans', () => {
  const today = '2026-12-18';
  it.each([
    // Money goes back either way: one word for it, whichever day the order is of.
    ['a paid order of today is refunded with a PIN', order({ status: 'paid' }), [], { mode: 'refund', needsPin: true }],
    ['a completed order of an earlier day is refunded', order({ status: 'completed', businessDate: '2026-12-17' }), [], { mode: 'refund', needsPin: true }],
    ['an unpaid order with pending KOTs needs no PIN', order({}), [{ status: 'pending' }, { status: 'acknowledged' }], { mode: 'cancel', needsPin: false }],
    ['an unpaid order with a KOT in preparation needs one', order({}), [{ status: 'pending' }, { status: 'preparing' }], { mode: 'cancel', needsPin: true }],
    ['an unpaid order with a served KOT needs one', order({}), [{ status: 'served' }], { mode: 'cancel', needsPin: true }],
    ['a partly paid order needs one though the kitchen has not started', order({ status: 'partially_paid' }), [{ status: 'pending' }], { mode: 'cancel', needsPin: true }],
    ['reads that failed ask for the PIN', null, null, { mode: 'cancel', needsPin: true }],
  ] as const)('%s', (_name, o, kots, plan) => {
    expect(cancelPlan(o, kots as never, today)).toEqual(plan);
  });

  it('asks the PIN for an unpaid order that has payments on record, e.g. one cancelled for repayment', () => {
    expect(cancelPlan(order({ status: 'active' }), [{ status: 'pending' }] as never, today, true)).toEqual({ mode: 'cancel', needsPin: true });
  });

  it.each([
    ['pending', false],
    ['acknowledged', false],
    ['preparing', true],
    ['ready', true],
    ['served', true],
    ['completed', true],
    [null, false],
  ] as const)('a line whose kitchen state is %s needs a PIN to cancel: %s', (status, wanted) => {
    expect(kitchenStarted(status)).toBe(wanted);
  });

  it('checks the PIN before the reason, and takes the typed text for Other', () => {
    expect(cancelRefusal(true, '123', 'Wrong order')).toBe('Please enter manager PIN (4-6 digits)');
    expect(cancelRefusal(true, '1234', '')).toBe('Please provide a reason');
    expect(cancelRefusal(false, '', 'Wrong order')).toBeNull();
    expect(chosenReason('Other', '  Guest left ')).toBe('Guest left');
    expect(chosenReason('Other', '   ')).toBe('');
    expect(chosenReason('Kitchen error', 'ignored')).toBe('Kitchen error');
  });
});

describe('order history', () => {
  const note = (originalOrderId: string, over: Partial<CreditNote> = {}) =>
    ({ originalOrderId, businessDate: '2026-12-18', createdAt: '2026-12-18T12:00:00', originalInvoiceDate: '2026-12-18', ...over }) as CreditNote;

  it('keeps cancelled orders only with a credit note that stands, and marks each refund', () => {
    const orders = [
      order({ id: 'paid', status: 'paid', createdAt: '2026-12-18T09:00:00' }),
      order({ id: 'part', status: 'completed', createdAt: '2026-12-18T11:00:00' }),
      order({ id: 'whole', status: 'cancelled', createdAt: '2026-12-18T10:00:00' }),
      order({ id: 'refund', status: 'cancelled', createdAt: '2026-12-16T10:00:00' }),
      order({ id: 'gone', status: 'cancelled', createdAt: '2026-12-18T12:00:00' }),
      order({ id: 'annulled', status: 'paid', createdAt: '2026-12-18T08:00:00' }),
    ];
    const notes = [note('part'), note('whole'), note('refund', { originalInvoiceDate: '2026-12-16' }), note('annulled', { status: 'voided' })];
    expect(historyEntries(orders, notes).map((e) => [e.id, e.refundStatus])).toEqual([
      ['part', 'partial_refund'],
      ['whole', 'refunded'],
      ['paid', undefined],
      // Its only note was voided: it gave nothing back, and the order is a plain sale again.
      ['annulled', undefined],
      ['refund', 'refunded'],
    ]);
  });

  it('lists at most 200, newest first', () => {
    const many = Array.from({ length: 250 }, (_, i) => order({ id: `o${i}`, status: 'paid', createdAt: `2026-12-18T${String(Math.floor(i / 60)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}:00` }));
    const list = historyEntries(many, []);
    expect(list).toHaveLength(200);
    expect(list[0].id).toBe('o249');
  });
});
