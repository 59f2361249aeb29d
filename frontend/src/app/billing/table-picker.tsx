// Choosing the dine-in table: a free table becomes the cart's, an occupied one brings its open
// order back into the cart.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { Spinner } from '@/components/ui/spinner';
import { orderApi } from '@/features/orders/api';
import { useCartStore } from '@/features/orders/stores/cart-store';
import { tableApi } from '@/features/tables/api';
import type { TableStatusView } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { mergeClasses } from '@/lib/utils';
import { messageOf } from './payment-dialog';
import { loadOrderIntoCart } from './use-billing-flows';

const STATUS_CLASSES: Record<string, string> = {
  available: 'border-green-600 bg-green-50 dark:bg-green-950',
  occupied: 'border-orange-500 bg-orange-50 dark:bg-orange-950',
};

export function useTables(enabled: boolean) {
  return useQuery({ queryKey: [QUERY_ROOTS.tables, 'list'], queryFn: () => tableApi.getTables(), enabled, staleTime: 5_000, refetchOnWindowFocus: true });
}

export function TablePicker({ open, onClose, onChosen }: { open: boolean; onClose: () => void; onChosen: () => void }) {
  const tables = useTables(open);
  const current = useCartStore((s) => s.tableNumber);
  const [loading, setLoading] = useState<string>();
  const [error, setError] = useState<string>();

  const choose = async (t: TableStatusView) => {
    setError(undefined);
    if (t.status === 'occupied' && t.currentOrderId) {
      setLoading(t.id);
      try {
        await loadOrderIntoCart(await orderApi.getOrder(t.currentOrderId));
        onClose();
      } catch (e) {
        setError(messageOf(e) || 'Failed to load table order');
      } finally {
        setLoading(undefined);
      }
      return;
    }
    useCartStore.getState().setTableNumber(t.tableNumber);
    onChosen();
    onClose();
  };

  const sections = new Map<string, TableStatusView[]>();
  for (const t of tables.data ?? []) sections.set(t.section, [...(sections.get(t.section) ?? []), t]);

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !loading && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogTitle>Select Table</DialogTitle>
        <DialogDescription>Choose a free table for a new order, or an occupied one to continue its order.</DialogDescription>
        {tables.isLoading && <Spinner className="h-6 w-6" />}
        {tables.isError && <ErrorBox>{messageOf(tables.error) || 'Failed to load tables'}</ErrorBox>}
        {tables.isSuccess && tables.data.length === 0 && <p className="text-sm text-muted-foreground">No tables set up</p>}
        {[...sections].map(([section, list]) => (
          <section key={section} className="space-y-2">
            <h3 className="text-sm font-semibold capitalize text-muted-foreground">{section}</h3>
            <div className="grid grid-cols-3 gap-2 sm:grid-cols-4">
              {list.map((t) => {
                const usable = t.status === 'available' || (t.status === 'occupied' && Boolean(t.currentOrderId));
                return (
                  <button
                    key={t.id}
                    type="button"
                    disabled={!usable || loading !== undefined}
                    aria-pressed={current === t.tableNumber}
                    onClick={() => void choose(t)}
                    className={mergeClasses(
                      'flex min-h-20 flex-col items-center justify-center rounded-md border-2 p-2 text-sm disabled:opacity-50',
                      STATUS_CLASSES[t.status] ?? 'border-muted',
                      current === t.tableNumber && 'ring-2 ring-primary',
                    )}
                  >
                    <span className="text-lg font-bold">{t.tableNumber}</span>
                    <span className="capitalize text-muted-foreground">{loading === t.id ? 'Loading...' : t.status}</span>
                    {t.orderNumber && (
                      <span className="text-xs">
                        {t.orderNumber}
                        {t.orderTotal != null && ` · ${formatCurrency(t.orderTotal)}`}
                      </span>
                    )}
                  </button>
                );
              })}
            </div>
          </section>
        ))}
        {error && <ErrorBox>{error}</ErrorBox>}
      </DialogContent>
    </Dialog>
  );
}
