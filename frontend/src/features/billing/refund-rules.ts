// How the refunds panel reads credit notes and which paid orders it offers.
import type { CreditNote, Order, OrderItemView, PaymentRefund } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { billMatches } from '@/lib/invoice-serial';
import { paymentMethodName } from '@/lib/readable';

/** The badge of a note in the history: every note gives money back, a refund, until it is voided. */
export function creditNoteBadge(n: Pick<CreditNote, 'status' | 'voidedAt'>): 'VOIDED' | 'REFUND' {
  return n.status === 'voided' || n.voidedAt ? 'VOIDED' : 'REFUND';
}

/** Notes whose order number, invoice serial or note number holds the search, ignoring case. */
export function searchNotes(notes: CreditNote[], search: string): CreditNote[] {
  const q = search.trim().toLowerCase();
  if (!q) return notes;
  return notes.filter(
    (n) => n.originalOrderNumber.toLowerCase().includes(q) || (n.originalInvoiceSerial ?? '').toLowerCase().includes(q) || n.creditNoteNumber.toLowerCase().includes(q),
  );
}

/**
 * The orders that can still be refunded: paid and completed joined, newest first, at most
 * 200; without a search only the first 50, as a cashier looks for a recent bill. A search finds
 * an order by its number or by its bill's serial.
 */
export function refundableOrders(paid: Order[], completed: Order[], search: string): Order[] {
  const all = [...paid, ...completed].sort((a, b) => b.createdAt.localeCompare(a.createdAt)).slice(0, 200);
  const q = search.trim().toLowerCase();
  return q ? all.filter((o) => billMatches(o, q)) : all.slice(0, 50);
}

/**
 * The orders whose credit notes still standing give back their whole bill: partial refunds line by
 * line that left nothing to refund, so no Full Refund is offered, as the back end would refuse it.
 */
export function refundedWhole(orders: readonly Pick<Order, 'id' | 'grandTotal'>[], notes: readonly CreditNote[]): Set<string> {
  const given = new Map<string, number>();
  for (const n of notes) {
    if (n.status !== 'issued') continue;
    // Each note as the whole paise it gave back: its own figure may carry a part of a paisa.
    given.set(n.originalOrderId, (given.get(n.originalOrderId) ?? 0) + Math.round(n.totalAmount * 100) / 100);
  }
  return new Set(orders.filter((o) => o.grandTotal > 0 && (given.get(o.id) ?? 0) >= o.grandTotal - 0.005).map((o) => o.id));
}

/** The figures of a bill that decide what part of it was paid. */
export type PaidBill = Pick<Order, 'subtotal' | 'discountAmount' | 'offerDiscountAmount' | 'loyaltyRedemptionAmount' | 'grandTotal' | 'roundOff' | 'serviceCharge' | 'packagingCharge' | 'billingTaxInclusive'>;

/**
 * What a partial refund of the chosen units gives back, as the back end prices it: each unit its
 * share of what its line was sold for (its own discount or comp already off), less its share of the
 * bill discount or offer, with its tax; a chosen charge as it is (its tax is worked out at confirm);
 * and of all that, what the points she redeemed left to pay. The refund that leaves nothing of the
 * bill gives back what is left of its payments, which may differ by the bill's round-off; the notice
 * after it says what went back.
 */
export function partialRefundAmount(
  order: PaidBill,
  lines: readonly Pick<OrderItemView, 'id' | 'quantity' | 'totalPrice' | 'taxRate'>[],
  chosen: Readonly<Record<string, number>>,
  charges: { service: boolean; packaging: boolean },
): number {
  const discounts = Math.max(0, order.discountAmount) + Math.max(0, order.offerDiscountAmount);
  const lineShare = order.subtotal > 0 && discounts > 0 ? Math.max(0, 1 - discounts / order.subtotal) : 1;
  const paid = Math.max(0, order.grandTotal - order.roundOff);
  const points = Math.max(0, order.loyaltyRedemptionAmount);
  const paidShare = points > 0 && paid + points > 0 ? paid / (paid + points) : 1;
  let worth = 0;
  for (const l of lines) {
    const q = chosen[l.id] ?? 0;
    if (q <= 0 || l.quantity <= 0) continue;
    const soldFor = (q === l.quantity ? l.totalPrice : (l.totalPrice * q) / l.quantity) * lineShare;
    worth += order.billingTaxInclusive ? soldFor : soldFor * (1 + l.taxRate / 100);
  }
  if (charges.service) worth += order.serviceCharge;
  if (charges.packaging) worth += order.packagingCharge;
  return worth * paidShare;
}

/** What a cancellation or a refund gave back, as the notice after it tells the cashier. */
export interface CancelOutcome {
  refundAmount?: number;
  /** Cash paid back, in whole rupees as a cash bill is, and what that rounding added to the refunds' value. */
  cashPaidBack?: number;
  cashRoundOff?: number;
  /** Where the money went, method by method in the order the refunds name them, as it was paid back. */
  paidBack?: { method: string; amount: number }[];
  /** The customer whose account a refund to it went to. */
  accountName?: string | null;
}

/**
 * What a refund's cash came to: the money that left the drawer, and what its rounding made of the
 * refund's value (`value`, its credit note's total), as the stored refunds give them. A refund's rows
 * keep their share of the note within what is left of each payment and the coins it was paid in:
 * the last line's note of a bill rounded down files more than the drawer still holds, so the money
 * paid back differs from the note by more than the row's own round-off, and the notice says all of it.
 */
export function cashOf(refunds: readonly PaymentRefund[], value?: number): Pick<CancelOutcome, 'cashPaidBack' | 'cashRoundOff'> {
  const cash = refunds.filter((r) => r.refundMethod === 'cash');
  if (cash.length === 0) return {};
  const paidBack = (rs: readonly PaymentRefund[]) => rs.reduce((t, r) => t + r.amount + r.roundOff, 0);
  // The cash's part of the value is what the other methods' shares leave of it (a card's own
  // round-off, where the last refund gave back what was left of it, is the card's).
  const others = refunds.filter((r) => r.refundMethod !== 'cash').reduce((t, r) => t + r.amount, 0);
  const roundOff = value === undefined ? cash.reduce((t, r) => t + r.roundOff, 0) : paidBack(cash) - (value - others);
  return { cashPaidBack: paidBack(cash), cashRoundOff: Math.round(roundOff * 100) / 100 };
}

/**
 * A refund's outcome from its stored refunds: its cash (cashOf) and where each method's money went,
 * a refund to the customer's account named by `accountName` (the order's customer).
 */
export function refundOutcome(value: number | undefined, refunds: readonly PaymentRefund[], accountName?: string | null): CancelOutcome {
  const paidBack: { method: string; amount: number }[] = [];
  for (const r of refunds) {
    const amount = r.amount + r.roundOff;
    const seen = paidBack.find((p) => p.method === r.refundMethod);
    if (seen) seen.amount += amount;
    else paidBack.push({ method: r.refundMethod, amount });
  }
  for (const p of paidBack) p.amount = Math.round(p.amount * 100) / 100;
  return { refundAmount: value, ...cashOf(refunds, value), paidBack, accountName };
}

function wayBack(p: { method: string; amount: number }, accountName?: string | null): string {
  const amount = formatCurrency(p.amount);
  if (p.method === 'cash') return `${amount} in cash`;
  if (p.method === 'credit') return `${amount} to ${accountName ? `${accountName}'s` : "the customer's"} account`;
  if (p.method === 'card') return `${amount} to card`;
  return `${amount} by ${paymentMethodName(p.method)}`;
}

/** A refund's cash rounding as the notices say it, when its cash was rounded. */
function roundOffOf(r: CancelOutcome): string | null {
  const roundOff = r.cashRoundOff ?? 0;
  if (r.cashPaidBack === undefined || Math.abs(roundOff) < 0.005) return null;
  return `round off ${roundOff > 0 ? '+' : '-'}${formatCurrency(Math.abs(roundOff))}`;
}

/** Where each part of a refund's money goes, in the order its refunds name them, its cash with its rounding. */
function waysBack(r: CancelOutcome): string[] {
  const rounded = roundOffOf(r);
  return (r.paidBack ?? []).filter((p) => Math.abs(p.amount) >= 0.005).map((p) => (p.method === 'cash' && rounded ? `${wayBack(p)} (${rounded})` : wayBack(p, r.accountName)));
}

/**
 * The notice after a cancellation or a refund. A cash refund rounded to the rupee says what to hand
 * back, and why; a refund paid back by more than one method, or to an account, says where each part
 * went, so that a cashier hands back only the cash.
 */
export function cancelDoneText(r: CancelOutcome): string {
  if (!r.refundAmount) return 'Order cancelled successfully';
  const rounded = roundOffOf(r);
  const ways = (r.paidBack ?? []).filter((p) => Math.abs(p.amount) >= 0.005);
  if (ways.length > 1 || ways.some((p) => p.method === 'credit')) return `Order refunded successfully: ${waysBack(r).join(', ')}`;
  if (!rounded || r.cashPaidBack === undefined) return 'Order refunded successfully';
  return `Order refunded successfully. Pay back ${formatCurrency(r.cashPaidBack)} in cash (${rounded})`;
}

/**
 * What a refund will give back, said before the PIN from the back end's preview of it (the refund
 * itself, rehearsed): the same parts as the notice after it, so that what the manager approves is
 * what the drawer and her account then get.
 */
export function refundPromiseText(r: CancelOutcome): string {
  const ways = waysBack(r);
  return ways.length > 0 ? `Goes back: ${ways.join(', ')}` : 'Nothing is paid back';
}
