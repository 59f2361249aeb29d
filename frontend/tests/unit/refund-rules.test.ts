import { describe, expect, it } from 'vitest';
import { cancelDoneText, cashOf, creditNoteBadge, partialRefundAmount, refundableOrders, refundedWhole, refundOutcome, refundPromiseText, searchNotes, type PaidBill } from '@/features/billing/refund-rules';
import type { CreditNote, Order, PaymentRefund } from '@/lib/bindings';

const note = (over: Partial<CreditNote>): CreditNote =>
  ({ id: 'n', creditNoteNumber: 'CN-001', originalOrderNumber: 'ORD-7', status: 'issued', voidedAt: null, businessDate: '2026-12-18', originalInvoiceDate: '2026-12-18', createdAt: '2026-12-18T21:00:00', ...over }) as CreditNote;

describe('credit note badges', () => {
  it.each([
    // Every note gave money back: a refund, whichever day it was issued on.
    ['issued on the invoice day', note({}), 'REFUND'],
    ['issued a day after the invoice', note({ originalInvoiceDate: '2026-12-17' }), 'REFUND'],
    ['voided', note({ status: 'voided', voidedAt: '2026-12-18T22:00:00' }), 'VOIDED'],
  ])('%s: %s', (_n, n, badge) => {
    expect(creditNoteBadge(n)).toBe(badge);
  });

  it('searches order and note numbers without regard to case', () => {
    const notes = [note({ id: 'a', creditNoteNumber: 'CN-001', originalOrderNumber: 'ORD-7' }), note({ id: 'b', creditNoteNumber: 'CN-002', originalOrderNumber: 'ORD-9' })];
    expect(searchNotes(notes, 'ord-9').map((n) => n.id)).toEqual(['b']);
    expect(searchNotes(notes, 'cn-001 ').map((n) => n.id)).toEqual(['a']);
    expect(searchNotes(notes, '  ').map((n) => n.id)).toEqual(['a', 'b']);
  });
});

describe('orders offered for refund', () => {
  const order = (i: number): Order => ({ id: `o${i}`, orderNumber: `ORD-${i}`, createdAt: `2026-12-18T10:${String(i % 60).padStart(2, '0')}:${String(Math.floor(i / 60)).padStart(2, '0')}` }) as Order;
  const paid = Array.from({ length: 150 }, (_, i) => order(i));
  const completed = Array.from({ length: 100 }, (_, i) => order(150 + i));

  it('joins both lists newest first and shows 50 without a search', () => {
    const shown = refundableOrders(paid, completed, '');
    expect(shown).toHaveLength(50);
    const times = shown.map((o) => o.createdAt);
    expect([...times].sort().reverse()).toEqual(times);
  });

  it('searches within the newest 200 only', () => {
    const all = [...paid, ...completed].sort((a, b) => b.createdAt.localeCompare(a.createdAt));
    const oldest = all[all.length - 1];
    expect(refundableOrders(paid, completed, oldest.orderNumber)).toEqual([]);
    expect(refundableOrders(paid, completed, all[120].orderNumber.toLowerCase()).map((o) => o.id)).toContain(all[120].id);
  });
});

describe('the notice after a refund', () => {
  const refund = (refundMethod: string, amount: number, roundOff: number) => ({ refundMethod, amount, roundOff }) as PaymentRefund;
  it.each([
    ['a cancellation that gave nothing back', {}, 'Order cancelled successfully'],
    ['a refund by card', { refundAmount: 44.8, ...cashOf([refund('card', 44.8, 0)], 44.8) }, 'Order refunded successfully'],
    ['a cash refund already in whole rupees', { refundAmount: 45, ...cashOf([refund('cash', 45, 0)], 45) }, 'Order refunded successfully'],
    // The note keeps 44.80; the drawer pays out what coins can make.
    ['a cash refund rounded up', { refundAmount: 44.8, ...cashOf([refund('cash', 44.8, 0.2)], 44.8) }, 'Order refunded successfully. Pay back ₹45.00 in cash (round off +₹0.20)'],
    ['a cash refund rounded down, beside one by UPI', { refundAmount: 89.6, ...cashOf([refund('cash', 44.3, -0.3), refund('upi', 45.3, 0)], 89.6) }, 'Order refunded successfully. Pay back ₹44.00 in cash (round off -₹0.30)'],
    // A 90.30 bill paid 90.00, its Tea's note 45.50 paid 46.00: the Juice's note files 44.80, its row keeps
    // 44.50 of what is left of the payment and rounds that to the 44.00 still in the drawer.
    ['the last line after a first refund rounded up', { refundAmount: 44.8, ...cashOf([refund('cash', 44.5, -0.5)], 44.8) }, 'Order refunded successfully. Pay back ₹44.00 in cash (round off -₹0.80)'],
  ])('%s', (_what, outcome, text) => {
    expect(cancelDoneText(outcome)).toBe(text);
  });
});

describe('where a refund says its money went', () => {
  const refund = (refundMethod: string, amount: number, roundOff = 0) => ({ refundMethod, amount, roundOff }) as PaymentRefund;
  it.each([
    // 157.50 off a bill paid 200 in cash and 325 on her account: the drawer gives back 60, her account takes 97.50.
    ['cash and her account', 157.5, [refund('cash', 60), refund('credit', 97.5)], "Order refunded successfully: ₹60.00 in cash, ₹97.50 to Priya Shah's account"],
    ['her account alone', 44.8, [refund('credit', 44.8)], "Order refunded successfully: ₹44.80 to Priya Shah's account"],
    ['two card payments, one method', 200, [refund('card', 120), refund('card', 80)], 'Order refunded successfully'],
    ['cash rounded, beside UPI', 89.6, [refund('cash', 44.3, -0.3), refund('upi', 45.3)], 'Order refunded successfully: ₹44.00 in cash (round off -₹0.30), ₹45.30 by UPI'],
    ['card beside her account', 100, [refund('card', 40), refund('credit', 60)], "Order refunded successfully: ₹40.00 to card, ₹60.00 to Priya Shah's account"],
    // The rest of a bill: its card payment's 366.63 of value held 366.38, a cash refund of it having rounded up.
    ['the rest of a card payment beside cash', 491.63, [refund('card', 366.63, -0.25), refund('cash', 125, 0)], 'Order refunded successfully: ₹366.38 to card, ₹125.00 in cash'],
  ])('%s', (_what, value, refunds, text) => {
    expect(cancelDoneText(refundOutcome(value, refunds, 'Priya Shah'))).toBe(text);
  });

  it('names the account of an order without a name as the customer\'s', () => {
    expect(cancelDoneText(refundOutcome(97.5, [refund('credit', 97.5)], null))).toBe("Order refunded successfully: ₹97.50 to the customer's account");
  });
});

describe('bills refunded whole', () => {
  const bill = (id: string, grandTotal: number) => ({ id, grandTotal }) as Order;
  const note = (originalOrderId: string, totalAmount: number, status = 'issued') => ({ originalOrderId, totalAmount, status }) as CreditNote;
  it('takes the notes still standing against each bill', () => {
    const whole = refundedWhole(
      [bill('both-lines', 525), bill('one-line', 525), bill('voided-back', 90), bill('none', 50)],
      [note('both-lines', 157.5), note('both-lines', 367.5), note('one-line', 157.5), note('voided-back', 45.5), note('voided-back', 44.5, 'voided'), note('other', 50)],
    );
    expect([...whole]).toEqual(['both-lines']);
  });

  it('counts each note as the whole paise it gave back', () => {
    // 229.00 given back as 108.09, 108.09 and the 12.82 left: the first two notes file 108.0853, each a part of a paisa short.
    const whole = refundedWhole([bill('paise', 229)], [note('paise', 108.0853), note('paise', 108.0853), note('paise', 12.82)]);
    expect([...whole]).toEqual(['paise']);
  });
});

describe('what a partial refund shows before the PIN', () => {
  const plain: PaidBill = { subtotal: 500, discountAmount: 0, offerDiscountAmount: 0, loyaltyRedemptionAmount: 0, grandTotal: 525, roundOff: 0, serviceCharge: 0, packagingCharge: 0 };
  // Two Tikkas at 180.00 and a Lassi at 140.00, all at 5 %, less 50.00 off the bill and 25.00 of points: 448.00.
  const reduced: PaidBill = { ...plain, discountAmount: 50, loyaltyRedemptionAmount: 25, grandTotal: 448, roundOff: 0.5 };
  const lines = [
    { id: 'tikka', quantity: 2, totalPrice: 360, taxRate: 5 },
    { id: 'lassi', quantity: 1, totalPrice: 140, taxRate: 5 },
    { id: 'comped', quantity: 1, totalPrice: 0, taxRate: 5 },
    { id: 'own-discount', quantity: 3, totalPrice: 100, taxRate: 5 },
  ];
  const none = { service: false, packaging: false };
  it.each([
    ['a Tikka of a bill with nothing off: its price with its tax', plain, { tikka: 1 }, 189],
    ['a Tikka less its 10 % and the points: 170.10 of which 9.00 was points', reduced, { tikka: 1 }, 161.1],
    ['every line of that bill: what it came to before its round-off', reduced, { tikka: 2, lassi: 1 }, 447.5],
    ['a comped line: nothing', plain, { comped: 1 }, 0],
    ['one of three sold for 100.00 after their own discount', plain, { 'own-discount': 1 }, 35],
    ['a Lassi of a bill whose prices hold their tax', { ...plain, billingTaxInclusive: true }, { lassi: 1 }, 140],
  ])('%s', (_what, bill, chosen, amount) => {
    expect(partialRefundAmount(bill, lines, chosen, none)).toBeCloseTo(amount, 9);
  });

  it('adds a chosen charge, of which the points paid their share too', () => {
    const charged = { ...reduced, serviceCharge: 47.25, grandTotal: 492.75, roundOff: 0 };
    expect(partialRefundAmount(charged, lines, {}, { service: true, packaging: false })).toBeCloseTo((47.25 * 492.75) / 517.75, 9);
  });
});

describe('what a refund says before the PIN', () => {
  const refund = (refundMethod: string, amount: number, roundOff = 0) => ({ refundMethod, amount, roundOff }) as PaymentRefund;
  // The preview is the refund rehearsed: the same refunds the notice after it reads, so the same parts.
  it.each([
    ['her share to her account, the rest in cash rounded', 44.8, [refund('credit', 26.43), refund('cash', 18.37, -0.37)], "₹26.43 to Priya Shah's account, ₹18.00 in cash (round off -₹0.37)"],
    ['cash alone, rounded up', 59.94, [refund('cash', 59.94, 0.06)], '₹60.00 in cash (round off +₹0.06)'],
    ['two card payments', 200, [refund('card', 120), refund('card', 80)], '₹200.00 to card'],
  ])('%s', (_what, value, refunds, parts) => {
    const outcome = refundOutcome(value, refunds, 'Priya Shah');
    expect(refundPromiseText(outcome)).toBe(`Goes back: ${parts}`);
    // Said after it as the drawer paid it: every part of the promise is in the notice.
    const done = cancelDoneText(outcome);
    if (done !== 'Order refunded successfully') expect(done).toContain(parts);
  });

  it('says nothing goes back when nothing does', () => {
    expect(refundPromiseText(refundOutcome(0, [], null))).toBe('Nothing is paid back');
  });
});
