// Points chosen in the cart of an order already stored, taken from her as its payment starts.
import type { Order } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { heldTableOf } from '@/lib/table-holds';
import { orderApi } from './api';
import { pointsToTake } from './cart-totals';
import { useCartStore } from './stores/cart-store';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '') || 'Unknown error';

/**
 * The cart's points go onto `order` when it carries none: the back end takes them from her ledger
 * and the bill comes down by their value before the payment opens on it. Refused (her points spent
 * at another till meanwhile, the programme switched off), the cart lets them go and says so, and the
 * bill is paid as it stands: no total on screen is left reduced by points nobody took. A refusal
 * for a table another till holds refuses the payment too, and goes on to the caller.
 */
export async function takeChosenPoints(order: Order): Promise<Order> {
  const points = pointsToTake(order, useCartStore.getState());
  if (points <= 0 || !order.customerId) return order;
  try {
    return await orderApi.redeemOrderPoints(order.id, points);
  } catch (e) {
    if (heldTableOf(e, order.tableNumber ?? undefined)) throw e;
    useCartStore.getState().clearLoyaltyRedemption();
    notify.error('Points not redeemed', { description: `${messageOf(e)}. The bill is to be paid in full.` });
    return order;
  }
}
