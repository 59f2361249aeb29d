// Which purchase orders the list shows: a search on the number and the supplier, and dates that
// bound only the orders already finished with (open ones always show).
import type { PurchaseOrder } from '@/lib/bindings';

const OPEN = new Set(['draft', 'submitted', 'partial']);

/** A stored "YYYY-MM-DD[ HH:MM:SS]" text as a local moment. */
const localMoment = (text: string) => new Date(text.length > 10 ? text.replace(' ', 'T') : `${text}T00:00:00`);

export function visibleOrders(orders: readonly PurchaseOrder[], search: string, from: string, to: string): PurchaseOrder[] {
  const needle = search.trim().toLowerCase();
  const start = from ? new Date(`${from}T00:00:00.000`) : null;
  const end = to ? new Date(`${to}T23:59:59.999`) : null;
  return orders.filter((po) => {
    if (needle && !po.poNumber.toLowerCase().includes(needle) && !(po.supplierName ?? '').toLowerCase().includes(needle)) return false;
    if (OPEN.has(po.status)) return true;
    const when = localMoment(po.status === 'received' && po.receivedDate ? po.receivedDate : po.orderDate);
    if (start && when < start) return false;
    if (end && when > end) return false;
    return true;
  });
}
