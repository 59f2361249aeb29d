// The values the till exchanges with the screens of other features it opens: an item as the
// menu's options dialog completes it, an order line as the offers' line discount dialog shows
// it, the loyalty panel's redemption, a payment's loyalty outcome and a platform order recorded
// by hand. Declared once here, below every feature, so that both sides agree without importing
// each other.
import type { ItemAddon, ItemVariant, LoyaltySettings, LoyaltyTierUpgrade, MenuItem } from '@/lib/bindings';

/** An item with its options chosen, as it goes into the cart. */
export interface ItemOptionSelection {
  item: MenuItem;
  variant: ItemVariant | undefined;
  addons: ItemAddon[];
  quantity: number;
  notes: string | undefined;
}

export type ItemDiscountMode = 'discount' | 'comp';

/** A stored order line, as its discount or comp is shown and changed. */
export interface LineForDiscount {
  orderItemId: string;
  itemName: string;
  variantName?: string;
  quantity: number;
  unitPrice: number;
  discountAmount: number;
  discountPercent: number;
  isComp: boolean;
  compReason?: string | null;
}

/** The points an order redeems, as the loyalty panel offers them to the host that shows it. */
export interface PointsRedemptionPanelProps {
  customerId: string | undefined;
  /** The order's grand total as the host shows it, after the current redemption. */
  grandTotal: number;
  /** The points and amount applied now. */
  points: number;
  amount: number;
  /** Applies a redemption; 0 points clears it. */
  onRedeem: (points: number, amount: number) => void;
  /** Hands the settings the host keeps a copy of. */
  onSettings?: (settings: LoyaltySettings) => void;
}

/** What a completed payment says about loyalty: the points it earned and a change of tier. */
export interface PaymentLoyalty {
  loyaltyPointsEarned?: number | null;
  tierUpgrade?: LoyaltyTierUpgrade | null;
}

/**
 * A platform order taken off the platform's own tablet, as the record dialog hands it to the
 * till: the cart keeps it, prices itself as the platform's and links the order it creates.
 */
export interface AggregatorMetadata {
  platform: 'zomato' | 'swiggy';
  platformOrderId: string;
  platformOrderNumber?: string;
  paymentMode: 'prepaid' | 'cod';
  orderType?: 'delivery' | 'takeaway';
  customerName?: string;
  customerPhone?: string;
  deliveryAddress?: string;
  deliveryInstructions?: string;
  /** Kept for the records only: the POS prices the order itself. */
  platformDiscount?: number;
}
