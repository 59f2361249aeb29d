// Cancelling or refunding a whole order, and the partial refund it leads to. A paid order is
// refunded, on its own business day or after it, always with a manager, since money goes
// back; an unpaid one is cancelled, with a manager once the kitchen has started on it.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { dayMonthYear } from '@/components/ui/date-field';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Minus, Plus } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { orderApi, paymentApi, tillApi } from './api';
import { CANCEL_REASONS, PARTIAL_REASONS, cancelPlan, orderBusinessDate, type CancelMode } from './order-dialog-rules';
import { reportApi } from '@/lib/report-api';
import { settingsApi } from '@/lib/settings';
import type { Order, OrderItemView, RefundPreviewInput } from '@/lib/bindings';
import { formatCurrency, localDateKey } from '@/lib/format';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { ReasonField, RefundMethodField, useApprovalForm } from './cancel-fields';
import { partialRefundAmount, refundOutcome, refundPromiseText, refundedWhole, type CancelOutcome } from './refund-rules';

export type { CancelOutcome } from './refund-rules';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '') || 'The refund cannot be worked out';
export { cancelDoneText } from './refund-rules';

/** The current business date, else today's local date where the day's date cannot be read. */
export function useBusinessDate(enabled = true) {
  return useQuery({
    enabled,
    queryKey: [QUERY_ROOTS.settings, 'business-date'],
    queryFn: async () => {
      try {
        const d = await settingsApi.getBusinessDate();
        return typeof d === 'string' && d ? d : localDateKey();
      } catch {
        return localDateKey();
      }
    },
    staleTime: 60_000,
    refetchInterval: 60_000,
  });
}

/** Whether the Z report of a business date is closed; false while that is unknown or cannot be read. */
export function useZReportClosed(date: string, enabled: boolean): boolean {
  return (
    useQuery({
      queryKey: [QUERY_ROOTS.reports, 'z-closed', date],
      queryFn: async () => {
        try {
          return (await reportApi.checkZReportClosed(date)).isClosed;
        } catch {
          return false;
        }
      },
      enabled,
    }).data ?? false
  );
}

/** The banner of a refund into a day whose Z report is closed; nothing when that is unknown. */
function ClosedDayBanner({ date, enabled }: { date: string; enabled: boolean }) {
  if (!useZReportClosed(date, enabled)) return null;
  return (
    <div className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
      <p className="font-semibold">Z-report for {dayMonthYear(date)} is already closed</p>
      <p>This refund will appear as a prior-period adjustment in today&apos;s Z-report.</p>
    </div>
  );
}

/**
 * What the refund asked for would give back (`input`: a partial refund's lines and charges, none for
 * the whole of what is left), as the back end rehearses the refund itself: its shares, her account's
 * part and its cash rounded as the drawer pays it. Read again whenever the choice changes.
 */
function useRefundPreview(orderId: string | undefined, input: RefundPreviewInput, enabled: boolean) {
  return useQuery({
    // A key of its own: the refund it previews invalidates the refunds, and a refunded order has nothing left to preview.
    queryKey: ['refund-preview', orderId, input],
    gcTime: 0,
    queryFn: () => orderApi.previewRefund(orderId as string, input),
    enabled: enabled && Boolean(orderId),
    staleTime: 0,
    refetchOnWindowFocus: false,
    retry: false,
  });
}

/** Where the money goes back, method by method, shown before the PIN is asked for: what the refund then pays. */
function RefundPromise({ preview, order }: { preview: ReturnType<typeof useRefundPreview>; order: Order }) {
  const noteClass = 'rounded-md border border-sky-300 bg-sky-50 p-3 text-sm text-sky-900 dark:border-sky-800 dark:bg-sky-950 dark:text-sky-100';
  if (preview.isError) return <ErrorBox>{messageOf(preview.error)}</ErrorBox>;
  if (!preview.data) {
    return (
      <p role="note" aria-busy className={noteClass}>
        Working out what goes back...
      </p>
    );
  }
  return (
    <p role="note" className={noteClass} data-testid="refund-promise">
      {refundPromiseText(refundOutcome(preview.data.refundAmount, preview.data.paymentRefunds, order.customerName))}
    </p>
  );
}

function invalidateAfterCancel(queryClient: ReturnType<typeof useQueryClient>, refund: boolean) {
  const roots = [QUERY_ROOTS.orders, QUERY_ROOTS.kots, QUERY_ROOTS.tables, QUERY_ROOTS.payments, ...(refund ? [QUERY_ROOTS.refunds] : [])];
  for (const root of roots) void queryClient.invalidateQueries({ queryKey: [root] });
}

export function CancelOrderDialog({ orderId, onClose, onDone }: { orderId: string | null; onClose: () => void; onDone: (r: CancelOutcome) => void }) {
  const queryClient = useQueryClient();
  const businessDate = useBusinessDate(Boolean(orderId));
  const today = businessDate.data ?? localDateKey();
  const [loading, setLoading] = useState(false);
  const [order, setOrder] = useState<Order | null>(null);
  const [plan, setPlan] = useState<{ mode: CancelMode; needsPin: boolean }>({ mode: 'cancel', needsPin: false });
  const form = useApprovalForm(CANCEL_REASONS);
  const { pin, setPin, pinRef, error, busy } = form;
  const [refundMethod, setRefundMethod] = useState('');
  const [partial, setPartial] = useState(false);
  // A paid bill that partial refunds have given back whole: nothing is left to refund.
  const [whole, setWhole] = useState(false);

  useEffect(() => {
    if (!orderId || businessDate.isLoading) return;
    form.reset();
    setRefundMethod('');
    setPartial(false);
    setWhole(false);
    setLoading(true);
    let live = true;
    // A payment taken (or cancelled and not yet given back) makes the back end ask a
    // manager; a list that cannot be read asks for one too.
    const payments = paymentApi.getPayments(orderId).then(
      (list) => list.length,
      () => 1,
    );
    // The notes of a paid order, from its day on, say whether its refunds have given back the whole bill.
    const refundedInFull = (o: Order) =>
      o.status === 'paid' || o.status === 'completed'
        ? orderApi.getCreditNotes(orderBusinessDate(o) < today ? orderBusinessDate(o) : today, today).then(
            (notes) => refundedWhole([o], notes).has(o.id),
            () => false,
          )
        : false;
    Promise.all([orderApi.getOrder(orderId), tillApi.getKots(orderId), payments])
      .then(async ([o, kots, paid]) => {
        const inFull = await refundedInFull(o);
        if (!live) return;
        setOrder(o);
        setPlan(cancelPlan(o, kots, today, paid > 0));
        setWhole(inFull);
      })
      .catch(() => {
        if (!live) return;
        setOrder(null);
        setPlan(cancelPlan(null, null, today));
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [orderId, today, businessDate.isLoading]); // eslint-disable-line react-hooks/exhaustive-deps

  // What the whole refund would pay back, said before the PIN; the partial refund asks its own.
  const wholePreview = useRefundPreview(orderId ?? undefined, { items: [], refundMethod: refundMethod || undefined }, !loading && Boolean(order) && plan.mode !== 'cancel' && !whole && !partial);
  if (!orderId) return null;
  const { mode, needsPin } = plan;
  const refundMode = mode !== 'cancel';
  const title = mode === 'refund' ? 'Refund Order' : 'Cancel Order';
  const reasonLabel = mode === 'refund' ? 'Refund Reason' : 'Cancel Reason';

  const confirm = () =>
    form.submit(
      needsPin,
      async (reason) => {
        if (refundMode) {
          const r = await orderApi.refundOrder(orderId, { reason, managerPin: pin, refundMethod: refundMethod || undefined });
          invalidateAfterCancel(queryClient, true);
          onDone(refundOutcome(r.refundAmount, r.paymentRefunds, r.order.customerName));
        } else {
          const r = await orderApi.cancelOrder(orderId, { reason, managerPin: needsPin ? pin : undefined });
          invalidateAfterCancel(queryClient, false);
          const refunded = r.paymentRefunds.reduce((sum, p) => sum + p.amount, 0) || r.creditNote?.totalAmount;
          onDone(refundOutcome(refunded || undefined, r.paymentRefunds, r.order.customerName));
        }
        onClose();
      },
      mode === 'refund' ? 'Failed to refund order' : 'Failed to cancel order',
    );

  const running = mode === 'refund' ? 'Refunding...' : 'Cancelling...';
  const action = mode === 'refund' ? 'Full Refund' : 'Cancel Order';

  return (
    <>
      <Dialog open={!partial} onOpenChange={(o) => !o && !busy && onClose()}>
        <DialogContent className="max-h-[95vh] max-w-md overflow-y-auto">
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription className="sr-only">{order?.orderNumber ?? ''}</DialogDescription>
          {loading ? (
            <div className="flex items-center gap-2 text-sm text-muted-foreground">
              <Spinner className="h-4 w-4" /> Checking order status...
            </div>
          ) : (
            <>
              <div className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
                {refundMode && whole ? (
                  <>
                    <p className="font-semibold">Refunded in full</p>
                    <p>Partial refunds have already given back this whole bill. Nothing is left to refund.</p>
                  </>
                ) : refundMode ? (
                  <>
                    <p className="font-semibold">Refund paid order</p>
                    <p>This will cancel all payments and refund the full amount. Manager approval is required.</p>
                  </>
                ) : needsPin ? (
                  <>
                    <p className="font-semibold">Items are being prepared</p>
                    <p>This order has items in the kitchen. Cancelling will record wastage. Manager approval required.</p>
                  </>
                ) : (
                  <>
                    <p className="font-semibold">Cancel this order?</p>
                    <p>All items and KOTs will be cancelled. This action cannot be undone.</p>
                  </>
                )}
              </div>
              {refundMode && order && <ClosedDayBanner date={orderBusinessDate(order)} enabled />}
              {refundMode && !whole && <RefundMethodField id="cancel-order-refund-method" value={refundMethod} onChange={setRefundMethod} />}
              {refundMode && !whole && order && <RefundPromise preview={wholePreview} order={order} />}
              {!(refundMode && whole) && needsPin && <ManagerPinField ref={pinRef} id="cancel-order-pin" label="Manager PIN" value={pin} onChange={setPin} />}
              {!(refundMode && whole) && <ReasonField id="cancel-order-reason" label={reasonLabel} {...form.reasonProps} />}
              <RefusalOrTakeOver error={error} tableNumber={order?.tableNumber ?? undefined} act={action} pin={needsPin ? pin : undefined} onTakenOver={confirm} />
            </>
          )}
          <DialogFooter className="flex-row flex-wrap gap-2">
            {refundMode && !whole && (
              <Button variant="outline" size="lg" className="flex-1" disabled={busy || loading} onClick={() => setPartial(true)}>
                Partial Refund
              </Button>
            )}
            <Button variant="outline" size="lg" className="flex-1" disabled={busy} onClick={onClose}>
              Keep Order
            </Button>
            {!(refundMode && whole) && (
              <Button variant="destructive" size="lg" className="flex-1" disabled={busy || loading || (needsPin && pin.length < 4)} onClick={() => void confirm()}>
                {busy ? running : action}
              </Button>
            )}
          </DialogFooter>
        </DialogContent>
      </Dialog>
      {partial && order && refundMode && (
        <PartialRefundDialog
          order={order}
          onClose={() => setPartial(false)}
          onDone={(r) => {
            onDone(r);
            onClose();
          }}
        />
      )}
    </>
  );
}

function PartialRefundDialog({ order, onClose, onDone }: { order: Order; onClose: () => void; onDone: (r: CancelOutcome) => void }) {
  const queryClient = useQueryClient();
  const word = 'refund';
  const lines = useQuery({ queryKey: [QUERY_ROOTS.orders, 'items', order.id], queryFn: () => orderApi.getOrderItems(order.id) });
  const [chosen, setChosen] = useState<Record<string, number>>({});
  const [service, setService] = useState(false);
  const [packaging, setPackaging] = useState(false);
  const form = useApprovalForm(PARTIAL_REASONS);
  const { pin, setPin, error, busy } = form;
  const [refundMethod, setRefundMethod] = useState('');

  const available = (l: OrderItemView) => l.quantity - l.refundedQty;
  const items = lines.data ?? [];
  const hasCharges = order.serviceCharge > 0 || order.packagingCharge > 0;
  const anything = Object.values(chosen).some((q) => q > 0) || service || packaging;
  const chosenItems = Object.entries(chosen)
    .filter(([, q]) => q > 0)
    .map(([orderItemId, quantity]) => ({ orderItemId, quantity }));
  const preview = useRefundPreview(
    order.id,
    { items: chosenItems, refundServiceCharge: service || undefined, refundPackagingCharge: packaging || undefined, refundMethod: refundMethod || undefined },
    anything,
  );
  // The refund's value as the back end will issue it once the preview has it; the lines' worth until then.
  const amount = preview.data?.refundAmount ?? partialRefundAmount(order, items, chosen, { service, packaging });

  const toggle = (l: OrderItemView) => setChosen((c) => ({ ...c, [l.id]: c[l.id] ? 0 : available(l) }));
  const step = (l: OrderItemView, by: number) => setChosen((c) => ({ ...c, [l.id]: Math.min(available(l), Math.max(1, (c[l.id] ?? 0) + by)) }));

  const confirm = () =>
    form.submit(
      true,
      async (reason) => {
        const r = await orderApi.partialRefundOrder(order.id, {
          reason,
          managerPin: pin,
          items: chosenItems,
          refundServiceCharge: service || undefined,
          refundPackagingCharge: packaging || undefined,
          refundMethod: refundMethod || undefined,
        });
        invalidateAfterCancel(queryClient, true);
        onDone(refundOutcome(r.refundAmount, r.paymentRefunds, r.order.customerName));
      },
      `Failed to process partial ${word}`,
      anything ? null : `Please select at least one item or charge to ${word}`,
    );

  const charge = (label: string, value: number, refunded: boolean, on: boolean, set: (v: boolean) => void) =>
    value > 0 && (
      <button type="button" disabled={refunded} aria-pressed={on} onClick={() => set(!on)} className="flex min-h-11 w-full items-center justify-between rounded-md border px-3 text-sm disabled:opacity-60">
        <span>{label}</span>
        <span>{refunded ? 'Already refunded' : `${formatCurrency(value)} + GST`}</span>
        {on && <span className="text-xs font-semibold text-primary">Selected</span>}
      </button>
    );

  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-lg overflow-y-auto">
        <DialogTitle>Partial Refund</DialogTitle>
        <DialogDescription className="sr-only">{order.orderNumber}</DialogDescription>
        {lines.isLoading ? (
          <p className="text-sm text-muted-foreground">Loading order items...</p>
        ) : lines.isError ? (
          <ErrorBox>Failed to load order items</ErrorBox>
        ) : (
          <>
            <div className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
              <p className="font-semibold">Refund specific items</p>
              <p>
                Select items{hasCharges ? ' or charges' : ''} to {word}. The order will remain active.
              </p>
            </div>
            <ClosedDayBanner date={orderBusinessDate(order)} enabled />
            <ul className="space-y-2">
              {items.map((l) => {
                const left = available(l);
                const q = chosen[l.id] ?? 0;
                return (
                  <li key={l.id} className="flex items-center gap-2 rounded-md border p-2">
                    <button type="button" disabled={left <= 0} aria-pressed={q > 0} onClick={() => toggle(l)} className="min-h-11 flex-1 text-left disabled:opacity-60">
                      <div className="font-medium">
                        {l.itemName}
                        {l.variantName ? ` (${l.variantName})` : ''}
                      </div>
                      <div className="text-xs text-muted-foreground">
                        {left > 0 ? `${left} of ${l.quantity} available · ${formatCurrency(l.unitPrice)} each` : 'Fully refunded'}
                      </div>
                    </button>
                    {q > 0 && (
                      <div className="flex items-center gap-1">
                        <Button variant="outline" size="icon" className="h-11 w-11" aria-label={`Fewer ${l.itemName}`} onClick={() => step(l, -1)}>
                          <Minus className="h-4 w-4" />
                        </Button>
                        <span className="w-6 text-center">{q}</span>
                        <Button variant="outline" size="icon" className="h-11 w-11" aria-label={`More ${l.itemName}`} onClick={() => step(l, 1)}>
                          <Plus className="h-4 w-4" />
                        </Button>
                      </div>
                    )}
                  </li>
                );
              })}
            </ul>
            {hasCharges && (
              <div className="space-y-2">
                <div className="text-sm font-medium">Charges</div>
                {charge('Service Charge', order.serviceCharge, order.scRefunded, service, setService)}
                {charge('Packaging Charge', order.packagingCharge, order.pkgRefunded, packaging, setPackaging)}
              </div>
            )}
            <div className="flex justify-between font-semibold">
              <span>Refund Amount</span>
              <span>{formatCurrency(amount)}</span>
            </div>
            {(service || packaging) && <p className="text-xs text-muted-foreground">+ GST on charges (calculated at confirm)</p>}
            <RefundMethodField id="partial-refund-method" value={refundMethod} onChange={setRefundMethod} />
            {anything && <RefundPromise preview={preview} order={order} />}
            <ManagerPinField ref={form.pinRef} id="partial-refund-pin" label="Manager PIN" value={pin} onChange={setPin} />
            <ReasonField id="partial-refund-reason" label="Refund Reason" {...form.reasonProps} />
            <RefusalOrTakeOver error={error} tableNumber={order.tableNumber ?? undefined} act={`Refund ${formatCurrency(amount)}`} pin={pin} onTakenOver={confirm} />
          </>
        )}
        <DialogFooter className="flex-row gap-2">
          <Button variant="outline" size="lg" className="flex-1" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" size="lg" className="flex-1" disabled={busy || !anything || pin.length < 4 || preview.isFetching} onClick={() => void confirm()}>
            {busy ? 'Processing...' : `Refund ${formatCurrency(amount)}`}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
