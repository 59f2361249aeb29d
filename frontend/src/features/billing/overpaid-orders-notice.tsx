// The notice on every screen of every terminal while an order is paid beyond its bill: two tills
// took the same bill while they could not reach each other, and both payments were kept. It names
// the order and the amount to refund, and goes once that is given back (the payment taken twice
// cancelled from Order History).
import { useMemo } from 'react';
import { TriangleAlert } from '@/components/ui/icons';
import { formatCurrency } from '@/lib/format';
import type { OverpaidOrder } from '@/lib/bindings';
import type { ScreenNotice } from '@/lib/screen-notices';
import { useOverpaidOrders } from './hooks/payment-queries';

export function overpaidText(order: OverpaidOrder): string {
  const name = order.orderNumber ? `Order ${order.orderNumber}` : 'An order';
  return (
    `${name} was paid ${formatCurrency(order.totalPaid)} on a bill of ${formatCurrency(order.grandTotal)}: ` +
    `${formatCurrency(order.overpaid)} is the amount to refund. Cancel the payment taken twice in Order History.`
  );
}

/** Each order paid beyond its bill, with the amount to refund. */
export function OverpaidOrdersDetails({ orders }: { orders: readonly OverpaidOrder[] }) {
  return (
    <div role="alert" data-testid="overpaid-orders-alert" className="space-y-1 rounded-md bg-amber-500 p-3 text-sm font-medium text-black">
      {orders.map((order) => (
        <p key={order.orderId} className="flex gap-2">
          <TriangleAlert className="h-5 w-5 shrink-0" aria-hidden />
          <span className="min-w-0 flex-1">{overpaidText(order)}</span>
        </p>
      ))}
    </div>
  );
}

/** What the notice cell shows of the orders paid beyond their bills; null while there are none. */
export function useOverpaidNotice(): ScreenNotice | null {
  const orders = useOverpaidOrders().data;
  return useMemo(() => {
    if (!orders || orders.length === 0) return null;
    return {
      key: 'overpaid-orders',
      label: 'Paid twice',
      title: orders.length === 1 ? 'An order was paid beyond its bill' : `${orders.length} orders were paid beyond their bills`,
      tone: 'warning',
      details: <OverpaidOrdersDetails orders={orders} />,
    };
  }, [orders]);
}
