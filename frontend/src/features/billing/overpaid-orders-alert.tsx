// The strip over every screen of every terminal while an order is paid beyond its bill: two
// tills took the same bill while they could not reach each other, and both payments were
// kept. It names the order and the amount to refund, and goes once that is given back
// (the payment taken twice cancelled from Order History).
import { TriangleAlert } from '@/components/ui/icons';
import { formatCurrency } from '@/lib/format';
import type { OverpaidOrder } from '@/lib/bindings';
import { useOverpaidOrders } from './hooks/payment-queries';

export function overpaidText(order: OverpaidOrder): string {
  const name = order.orderNumber ? `Order ${order.orderNumber}` : 'An order';
  return (
    `${name} was paid ${formatCurrency(order.totalPaid)} on a bill of ${formatCurrency(order.grandTotal)}: ` +
    `${formatCurrency(order.overpaid)} is the amount to refund. Cancel the payment taken twice in Order History.`
  );
}

export function OverpaidOrdersAlert() {
  const overpaid = useOverpaidOrders();
  const orders = overpaid.data ?? [];
  if (orders.length === 0) return null;
  return (
    <div role="alert" data-testid="overpaid-orders-alert" className="space-y-1 bg-amber-500 px-4 py-2 text-sm font-medium text-black">
      {orders.map((order) => (
        <p key={order.orderId} className="flex items-center gap-3">
          <TriangleAlert className="h-5 w-5 shrink-0" aria-hidden />
          <span className="min-w-0 flex-1">{overpaidText(order)}</span>
        </p>
      ))}
    </div>
  );
}
