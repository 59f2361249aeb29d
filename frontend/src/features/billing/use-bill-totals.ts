// The bill the cart shows: its own preview until an order exists, the stored order's
// figures once it does, and, while lines wait to be sent, the order's bill worked out with
// those lines added, so that the cart, the payment and the printed bill give one total.
import { useMemo } from 'react';
import { useMenuItems } from '@/lib/menu';
import { cartBillLine, computeBill, computeCartTotals, orderSetup, storedTotals, type BillLine, type CartTotals } from './cart-totals';
import { useCartStore } from './stores/cart-store';
import { useOrder, useOrderLines } from './hooks/order-queries';

export function useBillTotals(): CartTotals {
  const state = useCartStore();
  const orderId = state.currentOrderId;
  const order = useOrder(orderId).data;
  const stored = useOrderLines(orderId).data;
  const menu = useMenuItems().data;
  return useMemo(() => {
    if (!orderId || !order || order.id !== orderId) return computeCartTotals(state);
    const categories = new Map<string, string>();
    for (const m of menu ?? []) categories.set(m.id, m.categoryId);
    for (const l of state.items) categories.set(l.item.id, l.item.categoryId);
    const storedLines: BillLine[] = (stored ?? []).map((l) => ({
      amount: l.totalPrice,
      rate: l.taxRate,
      liquor: state.liquorCategoryIds.has(categories.get(l.itemId) ?? ''),
    }));
    const unsent = state.items.filter((l) => !l.orderItemId).map((l) => cartBillLine(state, l));
    const setup = orderSetup(order, state);
    const worked = computeBill([...storedLines, ...unsent], setup);
    return unsent.length > 0 && stored ? worked : storedTotals(order, worked, setup.taxRegime);
  }, [orderId, order, stored, menu, state]);
}
