// The two lists a cashier works through after the order is taken: cash-on-delivery orders
// waiting for their money, and orders ready for the customer or rider to collect.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { orderApi } from './api';
import { orderKeys, usePendingCodOrders, useReadyForPickupOrders } from './hooks/order-queries';
import type { Order } from '@/lib/bindings';
import { formatCurrency, formatDate, formatTime, localDateKey } from '@/lib/format';
import { notify } from '@/lib/notify';
import { PaymentDialog, messageOf } from './payment-dialog';

/**
 * When an order was taken, as a row of a list says it: the time of today's, the day and time of an
 * earlier day's, since each day numbers its orders afresh (two "T1-001" of different days).
 */
export function takenAt(iso: string, now = new Date()): string {
  const at = new Date(iso);
  return localDateKey(at) === localDateKey(now) ? formatTime(at) : `${formatDate(at)}, ${formatTime(at)}`;
}

/** How long an order has waited: minutes, then hours and minutes, then days; nothing under a minute. */
export function waitedText(minutes: number): string {
  if (minutes < 1) return '';
  if (minutes < 60) return `${minutes}m ago`;
  if (minutes < 24 * 60) return `${Math.floor(minutes / 60)}h ${minutes % 60}m ago`;
  return `${Math.floor(minutes / (24 * 60))}d ago`;
}

/** A list opened from the top bar is read afresh: its count may be seconds old. */
function useRefetchWhenOpened(open: boolean, refetch: () => unknown) {
  useEffect(() => {
    if (open) void refetch();
  }, [open, refetch]);
}

function Panel({ open, onClose, title, children }: { open: boolean; onClose: () => void; title: string; children: React.ReactNode }) {
  return (
    <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
      <SheetContent side="right" className="flex w-full max-w-md flex-col gap-3">
        <SheetTitle>{title}</SheetTitle>
        <SheetDescription className="sr-only">{title}</SheetDescription>
        <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain">{children}</div>
      </SheetContent>
    </Sheet>
  );
}

export function PendingCodPanel({ open, onClose, onPaid }: { open: boolean; onClose: () => void; onPaid: () => void }) {
  const queryClient = useQueryClient();
  const query = usePendingCodOrders();
  const orders = query.data ?? [];
  const [paying, setPaying] = useState<string>();
  useRefetchWhenOpened(open, query.refetch);
  return (
    <>
      <Panel open={open && !paying} onClose={onClose} title="Pending COD Deliveries">
        {orders.length === 0 && <p className="p-6 text-center text-muted-foreground">No pending COD deliveries</p>}
        {orders.map((o) => (
          <button key={o.id} type="button" onClick={() => setPaying(o.id)} className="flex min-h-14 w-full items-center justify-between gap-2 rounded-md border px-3 py-2 text-left hover:bg-accent">
            <span className="min-w-0">
              <span className="block font-semibold">{o.orderNumber}</span>
              <span className="block whitespace-nowrap text-xs text-muted-foreground">{takenAt(o.createdAt)}</span>
              <span className="block truncate text-sm text-muted-foreground">
                {o.customerName ?? ''}
                {o.customerPhone ? ` (${o.customerPhone})` : ''}
              </span>
            </span>
            <span className="shrink-0 text-right">
              <span className="block font-semibold">{formatCurrency(o.grandTotal)}</span>
              <span className="block text-xs text-amber-700 dark:text-amber-400">COD - Awaiting Payment</span>
            </span>
          </button>
        ))}
      </Panel>
      <PaymentDialog
        orderId={paying}
        onClose={() => setPaying(undefined)}
        onFullyPaid={() => undefined}
        onFinish={() => {
          void queryClient.invalidateQueries({ queryKey: orderKeys.pendingCod });
          onPaid();
        }}
        onChangeCustomer={() => setPaying(undefined)}
      />
    </>
  );
}

const minutesSince = (iso: string) => Math.floor((Date.now() - new Date(iso).getTime()) / 60_000);

export function ReadyForPickupPanel({ open, onClose }: { open: boolean; onClose: () => void }) {
  const queryClient = useQueryClient();
  const query = useReadyForPickupOrders();
  const orders = query.data ?? [];
  const [marking, setMarking] = useState<string>();
  useRefetchWhenOpened(open, query.refetch);

  const collect = async (o: Order) => {
    setMarking(o.id);
    try {
      await orderApi.markOrderPickedUp(o.id);
      await queryClient.invalidateQueries({ queryKey: orderKeys.readyForPickup });
      notify.success(`${o.orderNumber} marked as picked up`);
    } catch (e) {
      notify.error(messageOf(e) || 'Unknown error');
    } finally {
      setMarking(undefined);
    }
  };

  return (
    <Panel open={open} onClose={onClose} title="Ready for Pickup">
      {orders.length === 0 && <p className="p-6 text-center text-muted-foreground">No orders awaiting pickup</p>}
      {orders.map((o) => {
        const waited = waitedText(minutesSince(o.createdAt));
        const who = o.aggregatorPlatform
          ? `${o.aggregatorPlatform.charAt(0).toUpperCase()}${o.aggregatorPlatform.slice(1)} #${o.aggregatorOrderNumber ?? ''}`
          : `${o.customerName ?? ''}${o.customerPhone ? ` (${o.customerPhone})` : ''}`;
        return (
          <div key={o.id} className="flex min-h-14 flex-col gap-1 rounded-md border px-3 py-2" data-testid="pickup-row">
            <div className="flex items-center justify-between gap-2">
              <span className="flex min-w-0 flex-wrap items-center gap-x-2">
                <span className="font-semibold">{o.orderNumber}</span>
                <span className="rounded bg-muted px-1.5 text-xs">{o.orderType === 'delivery' ? 'Delivery' : 'Takeaway'}</span>
              </span>
              <span className="flex shrink-0 items-center gap-2">
                <span className="font-semibold">{formatCurrency(o.grandTotal)}</span>
                <Button className="h-11" disabled={marking !== undefined} onClick={() => void collect(o)}>
                  {marking === o.id ? '...' : 'Mark Collected'}
                </Button>
              </span>
            </div>
            <span className="text-xs text-muted-foreground" data-testid="pickup-taken">
              {takenAt(o.createdAt)}
              {waited && ` · ${waited}`}
            </span>
            {who && <span className="truncate text-sm text-muted-foreground">{who}</span>}
          </div>
        );
      })}
    </Panel>
  );
}
