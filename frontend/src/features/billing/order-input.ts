// The one form of the cart that becomes a new order. Paying, holding and sending the kitchen
// its ticket all start an order from here, so an order keeps its customer, redeemed points,
// platform and charge overrides whichever button made it.
import type { CreateOrderInput } from '@/lib/bindings';
import type { CartState } from './stores/cart-store';

type CartForOrder = Pick<
  CartState,
  | 'orderType'
  | 'deliveryPaymentMode'
  | 'tableNumber'
  | 'customerId'
  | 'customerName'
  | 'customerPhone'
  | 'customerGstin'
  | 'loyaltyPointsToRedeem'
  | 'aggregatorMetadata'
  | 'serviceChargeOverride'
  | 'packagingChargeOverride'
>;

/** Why the order is made: to be paid or cooked now, or to be put aside. */
export type OrderPurpose = 'serve' | 'hold';

/**
 * A delivery as the cart says; a takeaway that is paid or cooked now is paid before it leaves;
 * a held takeaway is not paid yet, so it claims no mode (only deliveries keep one when held);
 * a dine-in order has none.
 */
function paymentModeOf(s: CartForOrder, purpose: OrderPurpose): string | null {
  if (s.orderType === 'delivery') return s.deliveryPaymentMode;
  if (s.orderType === 'takeaway' && purpose === 'serve') return 'prepaid';
  return null;
}

export function createOrderInput(s: CartForOrder, purpose: OrderPurpose = 'serve'): CreateOrderInput {
  return {
    orderType: s.orderType,
    paymentMode: paymentModeOf(s, purpose),
    tableNumber: s.tableNumber ?? null,
    customerId: s.customerId ?? null,
    customerName: s.customerName ?? null,
    customerPhone: s.customerPhone ?? null,
    customerGstin: s.customerGstin ?? null,
    loyaltyPointsToRedeem: s.loyaltyPointsToRedeem > 0 ? s.loyaltyPointsToRedeem : null,
    source: s.aggregatorMetadata?.platform ?? null,
    serviceChargeOverride: s.serviceChargeOverride,
    packagingChargeOverride: s.packagingChargeOverride,
  };
}
