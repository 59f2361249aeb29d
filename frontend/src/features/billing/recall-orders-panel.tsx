// The side panel from which a held order, or one that still needs paying, comes back into the cart.
import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Sheet, SheetContent, SheetTitle } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { orderKeys, useHeldOrders, useNeedsRepaymentOrders } from './hooks/order-queries';
import { useCartStore } from './stores/cart-store';
import type { Order } from '@/lib/bindings';
import { formatCurrency, formatTime } from '@/lib/format';
import { heldTableOf } from '@/lib/table-holds';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { mergeClasses } from '@/lib/utils';
import { recallOrder } from './use-billing-flows';

const typeLabel = (t: string) => t.replace('_', ' ').replace(/\b\w/g, (c) => c.toUpperCase());

export function RecallOrdersPanel({ open, onClose }: { open: boolean; onClose: () => void }) {
  const queryClient = useQueryClient();
  const heldQuery = useHeldOrders();
  const repayQuery = useNeedsRepaymentOrders();
  const held = heldQuery.data ?? [];
  const repay = repayQuery.data ?? [];
  const [recalling, setRecalling] = useState<string>();
  const [pending, setPending] = useState<{ order: Order; repayment: boolean }>();
  const [error, setError] = useState<string>();
  const cartCount = useCartStore((s) => s.items.length);

  // The last recall sent, which a take-over of its table goes on with.
  const last = useRef<{ order: Order; repayment: boolean } | null>(null);
  const recall = async (order: Order, repayment: boolean) => {
    last.current = { order, repayment };
    setRecalling(order.id);
    setError(undefined);
    try {
      await recallOrder(order, repayment);
      await Promise.all([queryClient.invalidateQueries({ queryKey: orderKeys.held }), queryClient.invalidateQueries({ queryKey: orderKeys.needsRepayment })]);
      onClose();
    } catch (e) {
      console.error('Failed to recall order:', e);
      setError((typeof e === 'string' ? e : e instanceof Error ? e.message : '') || 'Failed to recall order');
    } finally {
      setRecalling(undefined);
      setPending(undefined);
    }
  };

  const choose = (order: Order, repayment: boolean) => {
    if (cartCount > 0) setPending({ order, repayment });
    else void recall(order, repayment);
  };

  const row = (order: Order, repayment: boolean) => (
    <li key={order.id}>
      <button
        type="button"
        disabled={recalling !== undefined}
        onClick={() => choose(order, repayment)}
        className="flex min-h-14 w-full items-center justify-between gap-3 rounded-md border px-3 py-2 text-left hover:bg-accent disabled:opacity-60"
      >
        <span className="min-w-0">
          <span className="flex items-center gap-2 font-semibold">
            {order.orderNumber}
            {repayment && (
              <span className="rounded bg-amber-500 px-1.5 text-xs font-bold text-black">{order.status === 'partially_paid' ? 'PARTIAL' : 'REPAY'}</span>
            )}
            <span className="text-xs font-normal text-muted-foreground">{formatTime(repayment ? order.updatedAt : order.createdAt)}</span>
          </span>
          <span className="block truncate text-sm text-muted-foreground">
            {recalling === order.id
              ? 'Recalling...'
              : `${typeLabel(order.orderType)}${order.tableNumber ? ` - Table ${order.tableNumber}` : ''}${order.customerName ? ` - ${order.customerName}` : ''}`}
          </span>
        </span>
        <span className="shrink-0 font-semibold">{formatCurrency(order.grandTotal)}</span>
      </button>
    </li>
  );

  const title = repay.length && held.length ? 'Recall Orders' : repay.length ? 'Needs Repayment' : 'Held Orders';
  return (
    <>
      <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
        <SheetContent side="right" className="flex w-[400px] max-w-full flex-col gap-3 sm:max-w-[400px]" aria-describedby={undefined}>
          <SheetTitle>{title}</SheetTitle>
          <div className="-mx-2 min-h-0 flex-1 space-y-4 overflow-y-auto px-2">
            {heldQuery.isLoading || repayQuery.isLoading ? (
              <Spinner />
            ) : held.length === 0 && repay.length === 0 ? (
              <p className="text-muted-foreground">No orders to recall</p>
            ) : (
              <>
                {repay.length > 0 && (
                  <section>
                    <h3 className="mb-2 font-semibold text-amber-600">Needs Repayment</h3>
                    <ul className="space-y-2">{repay.map((o) => row(o, true))}</ul>
                  </section>
                )}
                {held.length > 0 && (
                  <section>
                    {repay.length > 0 && <h3 className="mb-2 font-semibold">Held Orders</h3>}
                    <ul className="space-y-2">{held.map((o) => row(o, false))}</ul>
                  </section>
                )}
              </>
            )}
            {error && heldTableOf(error, last.current?.order.tableNumber ?? undefined) ? (
              <RefusalOrTakeOver
                error={error}
                tableNumber={last.current?.order.tableNumber ?? undefined}
                act="Recall"
                onTakenOver={() => (last.current ? recall(last.current.order, last.current.repayment) : undefined)}
              />
            ) : (
              error && <div className={mergeClasses('rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700 dark:bg-red-950 dark:text-red-300')}>{error}</div>
            )}
          </div>
        </SheetContent>
      </Sheet>
      <ConfirmDialog
        open={pending !== undefined}
        onOpenChange={(o) => !o && setPending(undefined)}
        title="Replace Current Cart?"
        description={`Your current cart has ${cartCount} item${cartCount === 1 ? '' : 's'}. Recalling this order will replace your current cart contents.`}
        confirmText="Replace Cart"
        onConfirm={() => pending && void recall(pending.order, pending.repayment)}
      />
    </>
  );
}
