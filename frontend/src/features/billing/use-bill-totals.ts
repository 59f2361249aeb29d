// The bill the cart shows: its own preview until an order exists, the stored order's
// figures once it does, and, while lines wait to be sent, the order's bill worked out with
// those lines added, so that the cart, the payment and the printed bill give one total.
// The stored figures are those of the very read whose lines the cart lists (the cart keeps
// both together), never of an order read at another moment. Points chosen for an order that
// carries none are shown off its bill as the back end will bill them once they are taken.
import { useMemo } from 'react';
import { useMenuItems } from '@/lib/menu';
import { cartBillLine, computeBill, computeCartTotals, orderSetup, pointsToTake, storedTotals, type BillLine, type CartTotals } from './cart-totals';
import { useCartStore } from './stores/cart-store';

export function useBillTotals(): CartTotals {
  const state = useCartStore();
  const menu = useMenuItems().data;
  return useMemo(() => {
    const bill = state.stored;
    if (!state.currentOrderId || !bill || bill.order.id !== state.currentOrderId) return computeCartTotals(state);
    const categories = new Map<string, string>();
    for (const m of menu ?? []) categories.set(m.id, m.categoryId);
    for (const l of state.items) categories.set(l.item.id, l.item.categoryId);
    // The stored lines the cart lists as the read has them; the rest of the cart (lines not sent,
    // a line just stored, cut or discounted here that the read does not hold yet) is added to the
    // order's bill as the back end will bill it, until the next read brings it.
    const inRead = new Map(bill.lines.map((l) => [l.id, l]));
    const listed = new Set<string>();
    const beyond: BillLine[] = [];
    for (const l of state.items) {
      const read = l.orderItemId ? inRead.get(l.orderItemId) : undefined;
      if (read && read.quantity === l.quantity && Math.abs(read.totalPrice - l.totalPrice) < 0.005) listed.add(read.id);
      else beyond.push(cartBillLine(state, l));
    }
    const storedLines: BillLine[] = bill.lines
      .filter((l) => listed.has(l.id))
      .map((l) => ({ amount: l.totalPrice, rate: l.taxRate, liquor: state.liquorCategoryIds.has(categories.get(l.itemId) ?? '') }));
    // Points chosen for an order that carries none are taken as the payment starts: until then
    // the bill shows them off it, as the back end will bill them.
    const points = pointsToTake(bill.order, state);
    const setup = { ...orderSetup(bill.order, state), ...(points > 0 ? { loyaltyPoints: points, loyaltyAmount: state.loyaltyRedemptionAmount } : {}) };
    const worked = computeBill([...storedLines, ...beyond], setup);
    return beyond.length > 0 || listed.size < bill.lines.length || points > 0 ? worked : storedTotals(bill.order, worked, setup.taxRegime);
  }, [menu, state]);
}
