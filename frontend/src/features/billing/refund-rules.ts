// How the refunds panel reads credit notes and which paid orders it offers.
import type { CreditNote, Order, PaymentRefund } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { billMatches } from '@/lib/invoice-serial';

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

/** What a cancellation or a refund gave back, as the notice after it tells the cashier. */
export interface CancelOutcome {
  refundAmount?: number;
  /** Cash paid back, in whole rupees as a cash bill is, and what that rounding added to the refunds' value. */
  cashPaidBack?: number;
  cashRoundOff?: number;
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
  const roundOff = value === undefined ? cash.reduce((t, r) => t + r.roundOff, 0) : paidBack(refunds) - value;
  return { cashPaidBack: paidBack(cash), cashRoundOff: Math.round(roundOff * 100) / 100 };
}

/** The notice after a cancellation or a refund; a cash refund rounded to the rupee says what to hand back, and why. */
export function cancelDoneText(r: CancelOutcome): string {
  if (!r.refundAmount) return 'Order cancelled successfully';
  const roundOff = r.cashRoundOff ?? 0;
  if (r.cashPaidBack === undefined || Math.abs(roundOff) < 0.005) return 'Order refunded successfully';
  const sign = roundOff > 0 ? '+' : '-';
  return `Order refunded successfully. Pay back ${formatCurrency(r.cashPaidBack)} in cash (round off ${sign}${formatCurrency(Math.abs(roundOff))})`;
}
