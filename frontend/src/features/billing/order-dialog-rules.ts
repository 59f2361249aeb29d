// The decisions of the payment, cancel and history dialogs that do not need a screen:
// which payment methods are offered, what a payment must satisfy before it is sent, when a
// cancellation needs a manager PIN, and how a history entry reads its refunds.
import type { CreditNote, Kot, Order } from '@/lib/bindings';
import { paymentMethodName } from '@/lib/readable';

export type PaymentMethod = 'cash' | 'card' | 'upi' | 'wallet' | 'credit' | 'aggregator' | 'complimentary';

export const PAYMENT_METHODS: { label: string; value: PaymentMethod; key?: string }[] = [
  { label: 'Cash', value: 'cash', key: 'C' },
  { label: 'Card', value: 'card', key: 'D' },
  { label: 'UPI', value: 'upi', key: 'U' },
  { label: 'Wallet', value: 'wallet', key: 'W' },
  { label: 'Credit', value: 'credit', key: 'R' },
  { label: 'Comp', value: 'complimentary' },
];

/** The platform's own payment: a prepaid platform order was paid on the platform. */
export const PLATFORM_PAYMENT: { label: string; value: PaymentMethod; key?: string } = { label: 'Aggregator', value: 'aggregator', key: 'A' };

/** Whether the order was paid on its platform, so that only the platform's payment settles it. */
export const paidOnPlatform = (order: Pick<Order, 'source' | 'paymentMode'> | undefined) =>
  Boolean(order && order.source && order.source !== 'pos' && order.paymentMode === 'prepaid');

/**
 * Credit only where the restaurant gives it and the bill has a customer to charge; a prepaid
 * platform order only as the platform's payment.
 */
export function offeredMethods(creditEnabled: boolean, hasCustomer: boolean, platformPaid = false) {
  if (platformPaid) return [PLATFORM_PAYMENT];
  return PAYMENT_METHODS.filter((m) => m.value !== 'credit' || (creditEnabled && hasCustomer));
}

/** How a payment method reads in lists: the shared labels, an unknown value as it is. */
export const methodName = paymentMethodName;

// Amounts typed by hand carry a cent of slack against the back end's rounding.
const SLACK = 0.01;

export const isZeroBill = (grandTotal: number) => Math.abs(grandTotal) <= SLACK;

export interface PaymentDraft {
  method: PaymentMethod;
  amount: number;
  received: number;
  remaining: number;
  grandTotal: number;
  hasCustomer: boolean;
  creditEligible: boolean;
}

/** Why the payment cannot be sent, in the order the cashier is told, or null when it can. */
export function paymentRefusal(d: Pick<PaymentDraft, 'method' | 'amount' | 'received' | 'remaining'>): string | null {
  if (d.method === 'complimentary' && d.amount !== 0) return 'Complimentary payment must be zero';
  if (d.method !== 'complimentary' && !(d.amount > 0)) return 'Please enter a valid amount';
  if (d.amount > d.remaining + SLACK) return 'Amount exceeds remaining balance';
  if (d.method === 'cash' && d.received < d.amount) return 'Received amount must be at least the payment amount';
  return null;
}

/** Whether the main button may be pressed for this draft. */
export function paymentReady(d: PaymentDraft): boolean {
  if (d.method === 'complimentary') return d.amount === 0 && isZeroBill(d.grandTotal);
  if (!(d.amount > 0) || d.amount > d.remaining + SLACK) return false;
  if (d.method === 'cash' && d.received < d.amount) return false;
  if (d.method === 'credit' && (!d.hasCustomer || !d.creditEligible)) return false;
  return true;
}

/** This payment leaves nothing (within a cent) to pay. */
export const settlesOrder = (remaining: number, amount: number) => remaining - amount < SLACK;

export interface TokenSettings {
  tokenSlipEnabled?: boolean;
  tokenSlipForTakeaway?: boolean;
  tokenSlipForDelivery?: boolean;
  tokenSlipForDineIn?: boolean;
}

export function tokenExpected(s: TokenSettings, orderType: string): boolean {
  if (!s.tokenSlipEnabled) return false;
  if (orderType === 'takeaway') return Boolean(s.tokenSlipForTakeaway);
  if (orderType === 'delivery') return Boolean(s.tokenSlipForDelivery);
  return Boolean(s.tokenSlipForDineIn);
}

export const KOT_NOT_READY = 'KOT_NOT_READY:';

// ---- cancellations ---------------------------------------------------------------

export const CANCEL_REASONS = ['Customer cancelled', 'Wrong order', 'Kitchen error', 'Items unavailable', 'Customer no-show', 'Other'];
export const PARTIAL_REASONS = ['Customer returned item', 'Wrong item served', 'Quality issue', 'Item not as described', 'Other'];
export const PAYMENT_CANCEL_REASONS = ['Customer changed payment method', 'Incorrect amount', 'Duplicate payment', 'Customer request', 'Other'];
export const REFUND_METHODS: { label: string; value: string }[] = [
  { label: 'Same as original payment', value: '' },
  { label: 'Cash', value: 'cash' },
  { label: 'Card', value: 'card' },
  { label: 'UPI', value: 'upi' },
];

const KITCHEN_STARTED = new Set(['preparing', 'ready', 'served', 'completed']);

/** The kitchen has started on it: cancelling now wastes food and needs a manager. */
export const kitchenStarted = (status: string | null | undefined) => KITCHEN_STARTED.has(status ?? '');

/** An order's business date: its own, else the date of its creation. */
export const orderBusinessDate = (o: Pick<Order, 'businessDate' | 'createdAt'>) => o.businessDate ?? o.createdAt.slice(0, 10);

export type CancelMode = 'refund' | 'cancel';

/**
 * What cancelling this order means. A paid order is refunded, the money given back, always
 * with a manager, whichever day it is; an unpaid one is cancelled, with a manager once money
 * has been taken on it or the kitchen has started, since the back end refuses it without
 * one. Reads that failed (no order or no KOTs) ask for the PIN.
 */
export function cancelPlan(order: Pick<Order, 'status' | 'businessDate' | 'createdAt'> | null, kots: Pick<Kot, 'status'>[] | null, _today: string, hasPayments = false) {
  if (!order || !kots) return { mode: 'cancel' as CancelMode, needsPin: true };
  if (order.status === 'paid' || order.status === 'completed') return { mode: 'refund' as CancelMode, needsPin: true };
  const paid = hasPayments || order.status === 'partially_paid';
  return { mode: 'cancel' as CancelMode, needsPin: paid || kots.some((k) => kitchenStarted(k.status)) };
}

/** The reason that is sent: the chosen entry, or the typed text for "Other". */
export const chosenReason = (choice: string, other: string) => (choice === 'Other' ? other.trim() : choice);

/** The messages a cancel dialog gives before it sends anything, or null. */
export function cancelRefusal(needsPin: boolean, pin: string, reason: string): string | null {
  if (needsPin && pin.length < 4) return 'Please enter manager PIN (4-6 digits)';
  if (!reason) return 'Please provide a reason';
  return null;
}

/** A refusal that names the PIN sends the cashier back to retype it. */
export const mentionsPin = (message: string) => /pin/i.test(message);

// ---- order history ---------------------------------------------------------------

export type RefundStatus = 'refunded' | 'partial_refund';
export type HistoryEntry = Order & { refundStatus?: RefundStatus };

// The words the Cancels report and the day's close use for the same acts.
export const REFUND_BADGES: Record<RefundStatus, string> = { refunded: 'FULL REFUND', partial_refund: 'PARTIAL REFUND' };

/**
 * The history's list: paid and completed orders, and cancelled ones only when a credit
 * note stands for them; each marked by the notes that stand (a voided note gave nothing
 * back), newest first, at most 200.
 */
export function historyEntries(orders: Order[], notes: CreditNote[]): HistoryEntry[] {
  const byOrder = new Map<string, CreditNote[]>();
  for (const n of notes) {
    if (n.status === 'voided') continue;
    byOrder.set(n.originalOrderId, [...(byOrder.get(n.originalOrderId) ?? []), n]);
  }
  const entries: HistoryEntry[] = [];
  for (const o of orders) {
    const own = byOrder.get(o.id);
    if (o.status === 'cancelled') {
      if (!own?.length) continue;
      entries.push({ ...o, refundStatus: 'refunded' });
    } else {
      entries.push(own?.length ? { ...o, refundStatus: 'partial_refund' } : { ...o });
    }
  }
  return entries.sort((a, b) => b.createdAt.localeCompare(a.createdAt)).slice(0, 200);
}
