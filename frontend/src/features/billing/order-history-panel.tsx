// The day's (or every) paid order with its refunds: lines, payments, reprints, a payment
// cancelled for repayment, and the void or refund of the whole order.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { Spinner } from '@/components/ui/spinner';
import { orderApi, paymentApi } from './api';
import {
  PAYMENT_CANCEL_REASONS,
  REFUND_BADGES,
  chosenReason,
  historyEntries,
  methodName,
  orderBusinessDate,
  type HistoryEntry,
} from './order-dialog-rules';
import { useOrderPayments } from './hooks/payment-queries';
import { printerApi } from '@/lib/printer-api';
import { useSettings } from '@/lib/settings';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { Payment } from '@/lib/bindings';
import { formatCurrency, formatDate, formatTime, localDateKey } from '@/lib/format';
import { billMatches, invoiceSerial } from '@/lib/invoice-serial';
import { formatPrinterError } from '@/lib/print-errors';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { mergeClasses } from '@/lib/utils';
import { heldTableOf } from '@/lib/table-holds';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { ReasonField } from './cancel-fields';
import { CancelOrderDialog, cancelDoneText, useBusinessDate } from './cancel-order-dialog';
import { messageOf } from './payment-dialog';

const capitalise = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);
const typeText = (t: string) => t.replace('_', ' ').replace(/\b\w/g, (c) => c.toUpperCase());

async function loadHistory(): Promise<HistoryEntry[]> {
  const [paid, completed, cancelled, notes] = await Promise.all([
    orderApi.listOrders('paid', 200),
    orderApi.listOrders('completed', 200),
    orderApi.listOrders('cancelled', 200),
    orderApi.getCreditNotes().catch(() => []),
  ]);
  return historyEntries([...paid, ...completed, ...cancelled], notes);
}

export function OrderHistoryPanel({ open, onClose }: { open: boolean; onClose: () => void }) {
  const history = useQuery({ queryKey: [QUERY_ROOTS.orders, 'history'], queryFn: loadHistory, enabled: open, staleTime: 60_000, refetchOnWindowFocus: true });
  const today = useBusinessDate(open).data ?? localDateKey();
  const [scope, setScope] = useState<'today' | 'all'>('today');
  const [search, setSearch] = useState('');
  const query = useDebouncedValue(search.trim().toLowerCase(), 200);
  const [expanded, setExpanded] = useState<string>();

  const list = useMemo(
    () =>
      (history.data ?? [])
        .filter((o) => scope === 'all' || orderBusinessDate(o) === today)
        // A bill is found as its row names it: by the day's order number or by its serial.
        .filter((o) => billMatches({ ...o, businessDate: orderBusinessDate(o) }, query)),
    [history.data, scope, today, query],
  );

  return (
    <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
      <SheetContent side="right" className="flex w-full max-w-xl flex-col gap-3 sm:max-w-xl">
        <SheetTitle>Order History</SheetTitle>
        <SheetDescription className="sr-only">Paid, voided and refunded orders</SheetDescription>
        <div className="flex gap-2">
          <div className="flex rounded-md bg-muted p-1" role="tablist" aria-label="Period">
            {(['today', 'all'] as const).map((s) => (
              <button
                key={s}
                type="button"
                role="tab"
                aria-selected={scope === s}
                onClick={() => setScope(s)}
                className={mergeClasses('min-h-10 rounded px-4 text-sm font-medium', scope === s ? 'bg-background shadow' : 'text-muted-foreground')}
              >
                {s === 'today' ? 'Today' : 'All'}
              </button>
            ))}
          </div>
          <input value={search} onChange={(e) => setSearch(e.target.value)} placeholder="Search by order number or bill..." aria-label="Search orders" className="h-11 min-w-0 flex-1 rounded-md border bg-background px-3 text-sm" />
        </div>
        <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain">
          {history.isLoading && <Spinner className="h-6 w-6" />}
          {history.isSuccess && list.length === 0 && (
            <p className="p-6 text-center text-muted-foreground">{query ? 'No orders match your search' : scope === 'today' ? 'No paid orders today' : 'No paid orders found'}</p>
          )}
          {list.map((o) => (
            <HistoryRow key={o.id} order={o} showDate={scope === 'all'} expanded={expanded === o.id} onToggle={() => setExpanded(expanded === o.id ? undefined : o.id)} onCollapse={() => setExpanded(undefined)} />
          ))}
        </div>
      </SheetContent>
    </Sheet>
  );
}

function HistoryRow({ order, showDate, expanded, onToggle, onCollapse }: { order: HistoryEntry; showDate: boolean; expanded: boolean; onToggle: () => void; onCollapse: () => void }) {
  const gone = order.refundStatus === 'refunded';
  const platform = order.aggregatorPlatform;
  return (
    <div className={mergeClasses('rounded-md border', gone && 'opacity-60')} data-testid="history-row">
      <button type="button" onClick={onToggle} aria-expanded={expanded} className="flex min-h-14 w-full items-center justify-between gap-2 px-3 py-2 text-left">
        <span className="min-w-0">
          <span className="flex flex-wrap items-center gap-2 font-semibold">
            {order.orderNumber}
            {order.refundStatus && <span className="rounded bg-red-600 px-1.5 text-xs font-bold text-white">{REFUND_BADGES[order.refundStatus]}</span>}
            {order.tokenNumber != null && <span className="text-xs font-normal">Token #{order.tokenNumber}</span>}
            <span className="text-xs font-normal text-muted-foreground">
              {showDate && `${formatDate(order.createdAt)} `}
              {formatTime(order.createdAt)}
            </span>
            {/* Order numbers start again every business day; the bill's serial tells two of them apart. */}
            <span className="text-xs font-normal text-muted-foreground">Bill {invoiceSerial({ ...order, businessDate: orderBusinessDate(order) })}</span>
          </span>
          <span className="block truncate text-sm text-muted-foreground">
            {platform
              ? `${capitalise(platform)} #${order.aggregatorOrderNumber ?? ''} - ${typeText(order.orderType)}`
              : `${typeText(order.orderType)}${order.tableNumber ? ` - Table ${order.tableNumber}` : ''}${order.customerName ? ` - ${order.customerName}` : ''}`}
          </span>
        </span>
        <span className={mergeClasses('shrink-0 font-semibold', gone && 'line-through')}>{formatCurrency(order.grandTotal)}</span>
      </button>
      {expanded && <HistoryDetail order={order} onCollapse={onCollapse} />}
    </div>
  );
}

function HistoryDetail({ order, onCollapse }: { order: HistoryEntry; onCollapse: () => void }) {
  const queryClient = useQueryClient();
  const settings = useSettings().data;
  const canRefund = useAuthStore((s) => s.permissions.includes('payment:refund'));
  const items = useQuery({ queryKey: [QUERY_ROOTS.orders, 'items', order.id], queryFn: () => orderApi.getOrderItems(order.id), staleTime: 300_000 });
  const payments = useOrderPayments(order.id, 300_000);
  const [cancelling, setCancelling] = useState<Payment>();
  const [refunding, setRefunding] = useState(false);
  const [reprint, setReprint] = useState<'bill' | 'token'>();
  const [preview, setPreview] = useState<{ title: string; text: string; kind: 'bill' | 'token' }>();
  const gone = order.refundStatus === 'refunded';
  const paidOrder = order.status === 'paid' || order.status === 'completed';

  const print = async (kind: 'bill' | 'token') => {
    setReprint(kind);
    try {
      const r = (await (kind === 'bill' ? printerApi.printBill(order.id) : printerApi.printTokenSlip(order.id))) as unknown;
      if (r && typeof r === 'object' && 'success' in r && !(r as { success: boolean }).success) throw new Error((r as { error?: string }).error ?? '');
      notify.success(kind === 'bill' ? 'Bill reprinted' : 'Token slip reprinted');
    } catch (e) {
      const text = messageOf(e);
      notify.error(text ? formatPrinterError(text) : 'Print failed');
    } finally {
      setReprint(undefined);
      setPreview(undefined);
    }
  };

  const reprintOrPreview = async (kind: 'bill' | 'token') => {
    if (reprint) return;
    if (!settings?.printPreviewEnabled) return void print(kind);
    setReprint(kind);
    try {
      const text = (await (kind === 'bill' ? printerApi.previewBill(order.id) : printerApi.previewTokenSlip(order.id))) as unknown;
      setPreview({ title: kind === 'bill' ? 'Reprint Bill' : 'Reprint Token', text: String(text ?? ''), kind });
    } catch {
      notify.error(kind === 'bill' ? 'Failed to load bill preview' : 'Failed to load token slip preview');
    } finally {
      setReprint(undefined);
    }
  };

  return (
    <div className="space-y-3 border-t px-3 py-2 text-sm">
      <div>
        <div className="font-medium">Items</div>
        <ul>
          {(items.data ?? []).map((l) => (
            <li key={l.id} className="flex justify-between gap-2">
              <span>
                {l.itemName}
                {l.variantName ? ` (${l.variantName})` : ''}
                {l.quantity > 1 ? ` x${l.quantity}` : ''}
                {l.addonNames.map((name, i) => (
                  <span key={`${i}-${name}`} className="block pl-3 text-xs text-muted-foreground">
                    + {name}
                  </span>
                ))}
              </span>
              <span>{formatCurrency(l.totalPrice)}</span>
            </li>
          ))}
        </ul>
      </div>
      {(items.isLoading || payments.isLoading) && <Spinner className="h-5 w-5" />}
      {(payments.data?.length ?? 0) > 0 && (
        <div>
          <div className="font-medium">Payment</div>
          <ul>
            {(payments.data ?? []).map((p) => (
              <li key={p.id} className="flex items-center justify-between gap-2">
                <span>
                  {methodName(p.paymentMethod)} {p.status === 'cancelled' && <span className="text-xs font-bold text-red-600">CANCELLED</span>}
                </span>
                <span className="flex items-center gap-2">
                  <span className={p.status === 'cancelled' ? 'line-through' : undefined}>{formatCurrency(p.amount)}</span>
                  {canRefund && paidOrder && !gone && p.status === 'completed' && (
                    <Button variant="ghost" className="h-11 text-destructive" title="Cancel this payment" onClick={() => setCancelling(p)}>
                      Cancel
                    </Button>
                  )}
                </span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {cancelling && (
        <PaymentCancelPrompt
          payment={cancelling}
          onDone={() => {
            setCancelling(undefined);
            for (const root of [QUERY_ROOTS.payments, QUERY_ROOTS.orders, QUERY_ROOTS.tables]) void queryClient.invalidateQueries({ queryKey: [root] });
          }}
          onClose={() => setCancelling(undefined)}
        />
      )}
      <div className="flex flex-wrap gap-2">
        <Button variant="outline" className="h-11" disabled={reprint !== undefined} onClick={() => void reprintOrPreview('bill')}>
          {reprint === 'bill' ? 'Loading...' : 'Reprint Bill'}
        </Button>
        {order.tokenNumber != null && !gone && (
          <Button variant="outline" className="h-11" disabled={reprint !== undefined} onClick={() => void reprintOrPreview('token')}>
            {reprint === 'token' ? 'Loading...' : 'Reprint Token'}
          </Button>
        )}
        {canRefund && !gone && (
          <Button variant="destructive" className="h-11" onClick={() => setRefunding(true)}>
            Refund
          </Button>
        )}
      </div>
      <CancelOrderDialog
        orderId={refunding ? order.id : null}
        onClose={() => setRefunding(false)}
        onDone={(r) => {
          onCollapse();
          notify.success(cancelDoneText(r));
        }}
      />
      <PrintPreviewDialog
        open={Boolean(preview)}
        onClose={() => setPreview(undefined)}
        title={preview?.title ?? ''}
        content={preview?.text ?? ''}
        printing={reprint !== undefined}
        onPrint={() => preview && void print(preview.kind)}
      />
    </div>
  );
}

function PaymentCancelPrompt({ payment, onDone, onClose }: { payment: Payment; onDone: () => void; onClose: () => void }) {
  const [choice, setChoice] = useState(PAYMENT_CANCEL_REASONS[0]);
  const [other, setOther] = useState('');
  const [busy, setBusy] = useState(false);
  // A cancellation refused for a table someone else holds: the take-over is offered here.
  const [refused, setRefused] = useState<string>();
  const reason = chosenReason(choice, other);

  const confirm = async () => {
    setBusy(true);
    setRefused(undefined);
    try {
      await paymentApi.cancelPayment(payment.id, reason);
      // A payment taken beyond the bill (two tills took it while apart) leaves the bill paid.
      const left = await paymentApi.getPaymentSummary(payment.orderId).catch(() => undefined);
      notify.success(left?.isFullyPaid ? 'Payment cancelled — the amount paid beyond the bill is refunded' : 'Payment cancelled — order needs repayment');
      onDone();
    } catch (e) {
      const text = messageOf(e);
      if (heldTableOf(text, undefined)) setRefused(text);
      else notify.error(text || 'Failed to cancel payment');
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="space-y-2 rounded-md border border-destructive p-3" role="group" aria-label="Cancel payment">
      <p className="font-medium">
        Cancel this {methodName(payment.paymentMethod)} payment of {formatCurrency(payment.amount)}?
      </p>
      <ReasonField id={`payment-cancel-${payment.id}`} label="Reason" reasons={PAYMENT_CANCEL_REASONS} choice={choice} other={other} onChoice={setChoice} onOther={setOther} />
      <RefusalOrTakeOver error={refused} act="Cancel Payment" onTakenOver={confirm} />
      <div className="flex gap-2">
        <Button variant="outline" className="h-11 flex-1" disabled={busy} onClick={onClose}>
          No
        </Button>
        <Button variant="destructive" className="h-11 flex-1" disabled={busy || !reason} onClick={() => void confirm()}>
          {busy ? 'Cancelling...' : 'Cancel Payment'}
        </Button>
      </div>
    </div>
  );
}
