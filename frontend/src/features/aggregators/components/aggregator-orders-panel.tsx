// Today's platform orders beside the till: filtered by platform and status, accepted or
// refused from their cards, each marked with what failed on it (a notice its platform never
// got, lines the kitchen never got) and the button that mends it, and the way into
// recording an order off a platform's tablet.
// The panel stays mounted with the till, so its list keeps polling while it is closed.
import { useEffect, useRef, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { ArrowLeft, Bike, Check, Clock, MapPin, Phone, Plus, RefreshCw, TriangleAlert, User, X } from '@/components/ui/icons';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { usePermissions } from '@/lib/auth/permissions';
import type { AggregatorMetadata } from '@/lib/till-shapes';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { notify } from '@/lib/notify';
import type { AggregatorOrder, AggregatorOrderAlert } from '../api';
import { useAggregatorOrderAlerts, useAggregatorOrders, useRetryAggregatorEvent, useSendAggregatorOrderToKitchen } from '../hooks/aggregator-queries';
import { aggregatorStatusColors, aggregatorStatusLabels, alertText, platformColors, platformLabel, shortNumber, timeSince } from '../order-rules';
import { AcceptAggregatorOrderDialog, RejectAggregatorOrderDialog } from './order-decision-dialogs';
import { RecordAggregatorOrderDialog } from './record-aggregator-order-dialog';

const PANEL_LIMIT = 50;
const FOCUS_AFTER_OPEN_MS = 150;

const PLATFORM_TABS = [
  { value: 'all', label: 'All' },
  { value: 'zomato', label: 'Zomato' },
  { value: 'swiggy', label: 'Swiggy' },
] as const;
const STATUS_FILTERS = ['received', 'accepted', 'preparing', 'ready'] as const;

type Decision = 'accept' | 'reject' | null;

function Dot({ className }: { className?: string }) {
  return <span aria-hidden className={mergeClasses('inline-block h-2.5 w-2.5 shrink-0 rounded-full', className)} />;
}

/** What failed on one order, each line with the action that mends it where there is one. */
function OrderAlerts({ order, alerts }: { order: AggregatorOrder; alerts: AggregatorOrderAlert[] }) {
  const retry = useRetryAggregatorEvent();
  const toKitchen = useSendAggregatorOrderToKitchen();
  if (alerts.length === 0) return null;
  const act = (alert: AggregatorOrderAlert) => {
    if (alert.kind === 'kitchen') {
      toKitchen.mutate(order.orderId, {
        onSuccess: () => notify.success('Sent to the kitchen'),
        onError: (e) => notify.error(`Failed to send to the kitchen: ${errorMessage(e)}`),
      });
    } else if (alert.eventId !== null) {
      retry.mutate(alert.eventId, {
        onSuccess: () => notify.success('Notice queued again'),
        onError: (e) => notify.error(`Failed to send again: ${errorMessage(e)}`),
      });
    }
  };
  return (
    <ul className="space-y-1" aria-label="Problems">
      {alerts.map((alert) => {
        const { text, action } = alertText(alert, order.platform);
        return (
          <li
            key={`${alert.kind}-${alert.eventId ?? ''}`}
            className="flex items-center gap-2 rounded-md border border-red-300 bg-red-50 p-2 text-sm text-red-700 dark:border-red-800 dark:bg-red-950 dark:text-red-300"
            data-testid="aggregator-order-alert"
          >
            <TriangleAlert className="h-4 w-4 shrink-0" aria-hidden />
            <span className="flex-1">{text}</span>
            {action && (
              <Button variant="outline" className="h-11 shrink-0" disabled={retry.isPending || toKitchen.isPending} onClick={() => act(alert)}>
                {action === 'kitchen' ? 'Send to Kitchen' : 'Send Again'}
              </Button>
            )}
          </li>
        );
      })}
    </ul>
  );
}

export function AggregatorOrderCard({
  order,
  alerts = [],
  onAccept,
  onReject,
}: {
  order: AggregatorOrder;
  alerts?: AggregatorOrderAlert[];
  onAccept: () => void;
  onReject: () => void;
}) {
  const number = shortNumber(order);
  return (
    <li className="space-y-2 rounded-lg border p-3" data-testid="aggregator-order-card" aria-label={`${platformLabel(order.platform)} #${number}`}>
      <div className="flex items-center gap-2">
        <Dot className={platformColors[order.platform]} />
        <span className="font-semibold">{platformLabel(order.platform)}</span>
        <span className="font-mono text-sm">#{number}</span>
        <Badge className={mergeClasses('ml-auto border-transparent text-white', aggregatorStatusColors[order.status] ?? 'bg-muted-foreground')}>
          {aggregatorStatusLabels[order.status] ?? order.status}
        </Badge>
      </div>
      <div className="space-y-1 text-sm text-muted-foreground">
        {order.customerName && (
          <p className="flex items-center gap-2">
            <User className="h-4 w-4 shrink-0" aria-hidden />
            {order.customerName}
          </p>
        )}
        {order.customerPhone && (
          <p className="flex items-center gap-2">
            <Phone className="h-4 w-4 shrink-0" aria-hidden />
            {order.customerPhone}
          </p>
        )}
        {order.deliveryAddress && (
          <p className="flex items-start gap-2">
            <MapPin className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
            <span className="line-clamp-2">{order.deliveryAddress}</span>
          </p>
        )}
        {order.riderName && (
          <p className="flex items-center gap-2">
            <Bike className="h-4 w-4 shrink-0" aria-hidden />
            {order.riderName}
            {order.riderStatus ? ` (${order.riderStatus})` : ''}
          </p>
        )}
      </div>
      <OrderAlerts order={order} alerts={alerts} />
      <div className="flex items-center gap-2">
        <span className="flex items-center gap-1 text-xs text-muted-foreground">
          <Clock className="h-3.5 w-3.5" aria-hidden />
          {timeSince(order.createdAt)}
        </span>
        {order.status === 'received' && (
          <span className="ml-auto flex gap-2">
            <Button variant="outline" className="h-11 gap-1 border-red-300 text-red-600 hover:bg-red-50 hover:text-red-700 dark:border-red-800 dark:text-red-400" onClick={onReject}>
              <X className="h-4 w-4" aria-hidden />
              Reject
            </Button>
            <Button className="h-11 gap-1" onClick={onAccept}>
              <Check className="h-4 w-4" aria-hidden />
              Accept
            </Button>
          </span>
        )}
      </div>
    </li>
  );
}

export interface AggregatorOrdersPanelProps {
  open: boolean;
  onClose: () => void;
  onStartAggregatorOrder: (metadata: AggregatorMetadata) => void;
}

export function AggregatorOrdersPanel({ open, onClose, onStartAggregatorOrder }: AggregatorOrdersPanelProps) {
  const { hasPermission } = usePermissions();
  const allowed = hasPermission('screen:aggregators');
  const [platform, setPlatform] = useState<string>('all');
  const [status, setStatus] = useState<string>('all');
  const [selected, setSelected] = useState<AggregatorOrder | null>(null);
  const [decision, setDecision] = useState<Decision>(null);
  const [recording, setRecording] = useState(false);
  const manualEntry = useRef<HTMLButtonElement>(null);
  const query = useAggregatorOrders(platform === 'all' ? undefined : platform, status === 'all' ? undefined : status, PANEL_LIMIT);
  const orders = query.data ?? [];
  const { refetch } = query;
  const alerts = useAggregatorOrderAlerts().data ?? [];
  const alertsOf = (o: AggregatorOrder) => alerts.filter((a) => a.aggregatorOrderId === o.id);

  useEffect(() => {
    if (open && !allowed) onClose();
  }, [open, allowed, onClose]);

  useEffect(() => {
    if (!open || !allowed) return;
    const t = setTimeout(() => manualEntry.current?.focus(), FOCUS_AFTER_OPEN_MS);
    return () => clearTimeout(t);
  }, [open, allowed]);

  const busy = decision !== null || recording;
  useEffect(() => {
    if (!open || !allowed || busy) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && (e.key === 'n' || e.key === 'N')) {
        e.preventDefault();
        setRecording(true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, allowed, busy]);

  const decide = (order: AggregatorOrder, d: Decision) => {
    setSelected(order);
    setDecision(d);
  };
  const decided = () => {
    setSelected(null);
    setDecision(null);
    void refetch();
  };

  const count = (p: string) => (p === 'all' ? orders.length : orders.filter((o) => o.platform === p).length);

  return (
    <>
      <Sheet open={open && allowed} onOpenChange={(o) => !o && onClose()}>
        <SheetContent side="right" hideCloseButton className="flex w-full flex-col gap-4 sm:max-w-lg" onOpenAutoFocus={(e) => e.preventDefault()}>
          <SheetHeader className="flex-row items-center gap-2 space-y-0">
            <Button variant="ghost" size="icon" className="h-11 w-11" aria-label="Back" onClick={onClose}>
              <ArrowLeft className="h-4 w-4" aria-hidden />
            </Button>
            <SheetTitle className="flex-1 whitespace-nowrap">Aggregator Orders</SheetTitle>
            <SheetDescription className="sr-only">Today&apos;s orders from the delivery platforms</SheetDescription>
            <Button ref={manualEntry} className="h-11 gap-1 bg-green-600 text-white hover:bg-green-700" onClick={() => setRecording(true)}>
              <Plus className="h-4 w-4" aria-hidden />
              Manual Entry
            </Button>
            <Button variant="outline" size="icon" className="h-11 w-11" aria-label="Refresh" disabled={query.isFetching} onClick={() => void refetch()}>
              <RefreshCw className={mergeClasses('h-4 w-4', query.isFetching && 'animate-spin')} aria-hidden />
            </Button>
          </SheetHeader>
          <div role="tablist" aria-label="Platform" className="grid grid-cols-3 gap-1 rounded-md bg-muted p-1">
            {PLATFORM_TABS.map((t) => {
              const n = count(t.value);
              return (
                <button
                  key={t.value}
                  type="button"
                  role="tab"
                  aria-selected={platform === t.value}
                  className={mergeClasses(
                    'flex min-h-11 items-center justify-center gap-1.5 rounded text-sm font-medium',
                    platform === t.value ? 'bg-background shadow' : 'text-muted-foreground hover:text-foreground',
                  )}
                  onClick={() => setPlatform(t.value)}
                >
                  {t.value !== 'all' && <Dot className={platformColors[t.value]} />}
                  {t.label}
                  {n > 0 && (
                    <span className="rounded-full bg-primary px-1.5 text-xs font-semibold text-primary-foreground" data-testid={`tab-count-${t.value}`}>
                      {n}
                    </span>
                  )}
                </button>
              );
            })}
          </div>
          <Select value={status} onValueChange={setStatus}>
            <SelectTrigger className="h-11" aria-label="Filter by status">
              <SelectValue placeholder="Filter by status" />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value="all" className="min-h-11">
                All Statuses
              </SelectItem>
              {STATUS_FILTERS.map((s) => (
                <SelectItem key={s} value={s} className="min-h-11">
                  <span className="flex items-center gap-2">
                    <Dot className={aggregatorStatusColors[s]} />
                    {aggregatorStatusLabels[s]}
                  </span>
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <div className="min-h-0 flex-1 overflow-y-auto">
            {query.isLoading ? (
              <p className="py-8 text-center text-sm text-muted-foreground">Loading orders...</p>
            ) : query.isError ? null : orders.length === 0 ? (
              <div className="py-8 text-center">
                <p className="font-medium">No orders found</p>
                <p className="text-sm text-muted-foreground">{status !== 'all' ? 'Try changing the status filter' : 'Orders will appear here when received'}</p>
              </div>
            ) : (
              <ul className="space-y-3" aria-label="Aggregator orders">
                {orders.map((o) => (
                  <AggregatorOrderCard key={o.id} order={o} alerts={alertsOf(o)} onAccept={() => decide(o, 'accept')} onReject={() => decide(o, 'reject')} />
                ))}
              </ul>
            )}
          </div>
        </SheetContent>
      </Sheet>
      {selected && decision === 'accept' && <AcceptAggregatorOrderDialog open onClose={decided} order={selected} />}
      {selected && decision === 'reject' && <RejectAggregatorOrderDialog open onClose={decided} order={selected} />}
      <RecordAggregatorOrderDialog
        open={recording}
        onClose={() => {
          setRecording(false);
          void refetch();
        }}
        onStartAggregatorOrder={(metadata) => {
          setRecording(false);
          onClose();
          onStartAggregatorOrder(metadata);
        }}
      />
    </>
  );
}
