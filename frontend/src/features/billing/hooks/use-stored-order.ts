// Keeps the cart's lines on its order, and the figures under them, as the order is stored:
// the order is read again (its figures and lines as one) whenever it changes anywhere. A write
// in this or another tab of this till, on a handheld through this terminal's web server, or by
// a platform's intake is told as "order:changed"; another terminal's change, applied here, as
// "sync:order-updated" (which marks every order read stale); a tab coming back to the front
// reads it again too. The cart's own writes read it again once they are in.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useGuardedEvent } from '@/lib/events';
import { useMenuItems } from '@/lib/menu';
import { notify } from '@/lib/notify';
import type { Order } from '@/lib/bindings';
import { tillApi } from '../api';
import { useCartStore } from '../stores/cart-store';
import { loadOrderIntoCart } from '../use-billing-flows';
import { cartLinesOf, readStoredBill } from '../stored-order';
import { orderKeys } from './order-queries';
import { paymentKeys } from './payment-queries';

/** This terminal's own write of an order's rows, whoever made it; the payload names the order. */
export const ORDER_CHANGED_EVENT = 'order:changed';

// How a merge names the bill it moved an order's lines to (the back end's cancel reason).
const MERGED_INTO = /^Merged into order #(.+) \(Table (.+)\)$/;

/** The cart showed `order`, since merged into `into` at `table`: it shows that bill now, or none. */
async function followMerge(order: Order, into: string, table: string): Promise<void> {
  if (useCartStore.getState().currentOrderId !== order.id) return;
  let target: string | null = null;
  try {
    target = (await tillApi.getTableByNumber(table)).currentOrderId ?? null;
  } catch (e) {
    console.error('Failed to read the table merged into:', e);
  }
  if (useCartStore.getState().currentOrderId !== order.id) return;
  if (target) {
    try {
      // What the cashier typed and had not sent yet goes with the cart, still to send.
      const unsent = useCartStore.getState().items.filter((l) => !l.orderItemId);
      await loadOrderIntoCart({ id: target });
      for (const l of unsent) useCartStore.getState().addItem(l.item, l.variant, l.addons, l.quantity, l.notes);
      notify.info(`${order.orderNumber} was merged into ${into} at ${table}`, { description: `The cart shows ${table}'s bill, which holds its lines now.` });
      return;
    } catch (e) {
      console.error('Failed to open the merged bill:', e);
    }
  }
  useCartStore.getState().clearCart();
  notify.warning(`${order.orderNumber} was merged into ${into} at ${table}`, { description: `Open ${table} from the floor to go on with its bill.` });
}

export function useFollowStoredOrder(): void {
  const token = useAuthStore((s) => s.token);
  const orderId = useCartStore((s) => s.currentOrderId);
  const touchedAt = useCartStore((s) => s.touchedAt);
  const menu = useMenuItems().data;
  const client = useQueryClient();
  const bill = useQuery({
    queryKey: orderKeys.bill(orderId ?? ''),
    queryFn: () => readStoredBill(orderId as string),
    enabled: Boolean(token) && Boolean(orderId),
    staleTime: 0,
    gcTime: 0,
  });

  useGuardedEvent<{ orderId?: string }>(ORDER_CHANGED_EVENT, ({ payload }) => {
    const id = payload?.orderId;
    if (!id) return;
    for (const key of [orderKeys.bill(id), orderKeys.detail(id), orderKeys.items(id), paymentKeys.summary(id), paymentKeys.order(id)]) {
      void client.invalidateQueries({ queryKey: key });
    }
  });

  // What the cart wrote itself is read back once it is in.
  useEffect(() => {
    if (orderId && touchedAt > 0) void client.invalidateQueries({ queryKey: orderKeys.bill(orderId) });
  }, [client, orderId, touchedAt]);

  const read = bill.data;
  useEffect(() => {
    if (!read) return;
    // Merged into another table's bill, the order holds nothing to pay: the cart goes to that bill.
    const merged = read.order.status === 'cancelled' ? MERGED_INTO.exec(read.order.cancelReason ?? '') : null;
    if (merged) {
      void followMerge(read.order, merged[1], merged[2]);
      return;
    }
    let live = true;
    cartLinesOf(read.lines, menu)
      .then((lines) => {
        if (live) useCartStore.getState().showStored(read, lines);
      })
      .catch((e) => {
        console.error("Failed to show the order's stored lines:", e);
        if (live) notify.error("Could not read the order's lines", { description: 'The cart may be out of date: open the table again.' });
      });
    return () => {
      live = false;
    };
  }, [read, menu]);
}
