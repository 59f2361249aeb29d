// Tables of statuses and labels that screens of many features share.

export const KOT_NEXT_STATUS: Readonly<Record<string, string>> = {
  pending: 'acknowledged',
  acknowledged: 'preparing',
  preparing: 'ready',
  ready: 'completed',
  served: 'completed',
};

export const KOT_ACTION_LABELS: Readonly<Record<string, string>> = {
  pending: 'Start',
  acknowledged: 'Preparing',
  preparing: 'Ready',
  ready: 'Done',
  served: 'Picked Up',
};

export interface Allergen {
  key: string;
  emoji: string;
  label: string;
  /** Utility classes of the allergen's badge. */
  colorClass: string;
}

export const ALLERGENS: readonly Allergen[] = [
  { key: 'nuts', emoji: '🥜', label: 'Nuts', colorClass: 'bg-amber-100 text-amber-800' },
  { key: 'gluten', emoji: '🌾', label: 'Gluten', colorClass: 'bg-yellow-200 text-yellow-900' },
  { key: 'dairy', emoji: '🥛', label: 'Dairy', colorClass: 'bg-sky-100 text-sky-800' },
  { key: 'shellfish', emoji: '🦐', label: 'Shellfish', colorClass: 'bg-red-100 text-red-800' },
  { key: 'eggs', emoji: '🥚', label: 'Eggs', colorClass: 'bg-yellow-50 text-yellow-800' },
  { key: 'soy', emoji: '🫘', label: 'Soy', colorClass: 'bg-green-200 text-green-900' },
  { key: 'sesame', emoji: '🌱', label: 'Sesame', colorClass: 'bg-orange-100 text-orange-800' },
  { key: 'vegan', emoji: '🌿', label: 'Vegan', colorClass: 'bg-green-100 text-green-800' },
];

export const OFFER_TYPE_LABELS: Readonly<Record<string, string>> = {
  bogo: 'Buy One Get One',
  happy_hour: 'Happy Hour',
  combo: 'Combo Deal',
  volume: 'Volume Discount',
  first_time: 'First-Time Customer',
  category: 'Category Discount',
};

export const BAR_WASTAGE_REASONS = ['spillage', 'breakage', 'comp', 'tasting', 'expired', 'other'] as const;
export const POUR_TYPES = ['peg', 'cocktail'] as const;

export const AGGREGATOR_NAMES: Readonly<Record<string, { label: string; colorClass: string }>> = {
  zomato: { label: 'Zomato', colorClass: 'bg-red-500 text-white' },
  swiggy: { label: 'Swiggy', colorClass: 'bg-orange-500 text-white' },
  urbanpiper: { label: 'UrbanPiper', colorClass: 'bg-purple-500 text-white' },
};

export const OUTLET_STATUS_LABELS: Readonly<Record<string, string>> = { open: 'Open', closed: 'Closed', busy: 'Busy' };

export const AGGREGATOR_ORDER_STATUS_LABELS: Readonly<Record<string, string>> = {
  received: 'Received',
  accepted: 'Accepted',
  preparing: 'Preparing',
  ready: 'Ready',
  picked: 'Picked Up',
  delivered: 'Delivered',
  cancelled: 'Cancelled',
  rejecting: 'Rejection pending',
  rejected: 'Rejected',
};

export const REJECT_REASONS: readonly { value: string; label: string }[] = [
  { value: 'item_unavailable', label: 'Item unavailable' },
  { value: 'restaurant_busy', label: 'Restaurant too busy' },
  { value: 'closing_soon', label: 'Closing soon' },
  { value: 'order_too_large', label: 'Order too large' },
  { value: 'other', label: 'Other' },
];

export const ORDER_TYPES: readonly { value: string; label: string }[] = [
  { value: 'dine_in', label: 'Dine In' },
  { value: 'takeaway', label: 'Takeaway' },
  { value: 'delivery', label: 'Delivery' },
];
