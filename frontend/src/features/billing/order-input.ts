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

/** A takeaway is paid before it leaves; a delivery as the cart says; a dine-in order has no mode. */
function paymentModeOf(s: CartForOrder): string | null {
  if (s.orderType === 'takeaway') return 'prepaid';
  if (s.orderType === 'delivery') return s.deliveryPaymentMode;
  return null;
}

export function createOrderInput(s: CartForOrder): CreateOrderInput {
  return {
    orderType: s.orderType,
    paymentMode: paymentModeOf(s),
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
