// How the refunds panel reads credit notes and which paid orders it offers.
import type { CreditNote, Order } from '@/lib/bindings';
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
