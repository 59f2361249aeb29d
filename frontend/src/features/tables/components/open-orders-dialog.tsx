// A table that holds more than one open order (tills cut off from each other each opened one
// there): every one of them, the one the table runs first, each opened with a tap, so that
// none is left where no floor shows it.
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import type { TableStatusView } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';

export function OpenOrdersDialog({
  table,
  busy,
  onOpen,
  onClose,
}: {
  table: TableStatusView | null;
  busy: boolean;
  onOpen: (orderId: string, tableNumber: string) => void;
  onClose: () => void;
}) {
  const orders = table?.openOrders ?? [];
  return (
    <Dialog open={table !== null} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="open-orders-dialog">
        <DialogTitle>{table ? `Table ${table.tableNumber} holds ${orders.length} open orders` : 'Open orders'}</DialogTitle>
        <DialogDescription className="text-base text-foreground">Open the order to go on with. Each stays open on its own bill until it is settled.</DialogDescription>
        <div className="flex flex-col gap-2">
          {orders.map((o) => (
            <Button key={o.id} type="button" variant="outline" className="min-h-12 justify-between text-base" disabled={busy} onClick={() => table && onOpen(o.id, table.tableNumber)}>
              <span>Open #{o.orderNumber}</span>
              <span>{formatCurrency(o.orderTotal)}</span>
            </Button>
          ))}
        </div>
        <div className="flex justify-end">
          <Button type="button" variant="ghost" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
