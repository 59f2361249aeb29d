// The words a person reads for the codes the back end stores: payment methods, kinds of
// cancellation and refund, discount types, order types and the like. A code without words of
// its own reads as its words, capitalised ("dine_in" -> "Dine in"), never as the code.

/** A code as plain words: underscores become spaces, the first letter is capitalised. */
export function codeWords(code: string | null | undefined): string {
  if (!code) return '';
  const words = code.replace(/[_-]+/g, ' ').trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

const PAYMENT_METHODS: Record<string, string> = {
  cash: 'Cash',
  card: 'Card',
  upi: 'UPI',
  credit: 'Credit (Khata)',
  wallet: 'Wallet',
  online: 'Online',
  split: 'Split',
  aggregator: 'Platform',
  complimentary: 'Complimentary',
};

/** The words of a table's codes, or the code's own words where the table has none. */
function wordsFrom(table: Record<string, string>) {
  return (code: string | null | undefined): string => {
    if (!code) return '';
    // Own keys only: a stored code such as "constructor" is no key of the table.
    const key = code.toLowerCase();
    return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : codeWords(code);
  };
}

/** "upi" -> "UPI", "card" -> "Card". */
export const paymentMethodName = wordsFrom(PAYMENT_METHODS);

/**
 * The kinds of cancellation the cancellation log keeps. A void is an order cancelled before it
 * was paid; a refund gives money back on a credit note, for the whole bill or part of it.
 */
const CANCELLATION_KINDS: Record<string, string> = {
  full_order: 'Void (order cancelled before payment)',
  full_item: 'Item cancelled',
  partial_qty: 'Quantity reduced',
  partial_refund: 'Partial refund',
  void: 'Full refund',
  refund: 'Full refund (earlier day)',
};

export const cancellationKindName = wordsFrom(CANCELLATION_KINDS);

/** The kinds of the cancellation log that gave money back on a credit note; the others are voids. */
const REFUND_KINDS = new Set(['partial_refund', 'void', 'refund']);

export const isRefundKind = (kind: string | null | undefined): boolean => REFUND_KINDS.has((kind ?? '').toLowerCase());

const DISCOUNT_TYPES: Record<string, string> = {
  percentage: 'Bill discount (%)',
  fixed: 'Bill discount (amount)',
  item_percentage: 'Item discount (%)',
  item_fixed: 'Item discount (amount)',
  item: 'Item discount',
  comp: 'Complimentary item',
  coupon: 'Coupon',
  manual: 'Manual discount',
  offer: 'Offer',
};

export const discountTypeName = wordsFrom(DISCOUNT_TYPES);

const ORDER_TYPES: Record<string, string> = {
  dine_in: 'Dine-in',
  takeaway: 'Takeaway',
  delivery: 'Delivery',
};

export const orderTypeName = wordsFrom(ORDER_TYPES);
