// The "Alerts" tab: the stock-alert inbox by unread, all and resolved, with a low-stock scan,
// marking read, resolving and clearing out old alerts. Every action reloads the list and the
// unread badges together.
import { useState } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { CalendarClock, Check, CheckCheck, RefreshCw, ShoppingCart, TrendingDown, TriangleAlert, Trash2 } from '@/components/ui/icons';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { StockAlert } from '@/lib/bindings';
import { counted, formatDateTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { codeLabel } from '@/lib/stock-text';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { purchasingKeys, stockAlertApi, stockAlertQueries } from '../api';

type Tab = 'unread' | 'all' | 'resolved';
const FILTERS: Record<Tab, [boolean | undefined, boolean | undefined]> = { unread: [false, false], all: [undefined, undefined], resolved: [undefined, true] };
const EMPTY: Record<Tab, string> = { unread: 'No unread alerts. Your inventory looks good!', all: 'No alerts found.', resolved: 'No resolved alerts.' };

const TYPES: Record<string, { label: string; tone: string; Icon: typeof TriangleAlert }> = {
  low_stock: { label: 'Low Stock', tone: 'text-orange-500', Icon: TriangleAlert },
  low_stock_location: { label: codeLabel('low_stock_location'), tone: 'text-orange-500', Icon: TriangleAlert },
  expiry_warning: { label: 'Expiry Warning', tone: 'text-orange-700', Icon: CalendarClock },
  stock_drift: { label: 'Stock Drift', tone: 'text-purple-600', Icon: TrendingDown },
  auto_reorder: { label: 'Auto Reorder', tone: 'text-blue-600', Icon: ShoppingCart },
};
const typeOf = (t: string) => TYPES[t] ?? { label: codeLabel(t), tone: 'text-blue-600', Icon: TriangleAlert };

/** A back-end refusal arrives as plain text: that text, or the fallback when there is none. */
const because = (e: unknown) => ({ description: errorMessage(e) || 'Unknown error' });

/** One action of the tab: its toast, then every alert query (list and badges) read again. */
function useAlertAction<V, R>(call: (v: V) => Promise<R>, done: (r: R) => void, failure: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: call,
    onSuccess: (r) => {
      done(r);
      return queryClient.invalidateQueries({ queryKey: purchasingKeys.alerts });
    },
    onError: (e) => notify.error(failure, because(e)),
  });
}

function AlertCard({ alert, busy, onRead, onResolve }: { alert: StockAlert; busy: { read: boolean; resolve: boolean }; onRead: () => void; onResolve: () => void }) {
  const { label, tone, Icon } = typeOf(alert.alertType);
  const unreadTint = alert.alertType === 'auto_reorder' ? 'border-blue-400 bg-blue-50 dark:bg-blue-900/20' : 'border-orange-400 bg-orange-50 dark:bg-orange-900/20';
  return (
    <li className={mergeClasses('flex flex-wrap items-start gap-3 rounded-lg border p-3', !alert.isRead && unreadTint, alert.isResolved && 'opacity-60')} data-testid="alert-card">
      <Icon className={mergeClasses('mt-1 h-5 w-5 shrink-0', tone)} />
      <div className="min-w-0 flex-1 space-y-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className={mergeClasses('text-sm font-medium', tone)}>{label}</span>
          <span className="font-semibold">{alert.stockItemName ?? 'Unknown Item'}</span>
          {!alert.isRead && <Badge className="bg-orange-500">New</Badge>}
          {alert.isResolved && <Badge variant="secondary">Resolved</Badge>}
        </div>
        <p className="text-sm">{alert.message}</p>
        <div className="flex flex-wrap gap-x-4 text-xs text-muted-foreground">
          <span>Created: {formatDateTime(alert.createdAt.replace(' ', 'T'))}</span>
          {alert.currentValue != null && alert.thresholdValue != null && (
            <span>
              Current: {alert.currentValue.toFixed(2)} / Min: {alert.thresholdValue.toFixed(2)}
            </span>
          )}
          {alert.resolvedAt && alert.resolvedBy && <span>Resolved by: {alert.resolvedBy}</span>}
        </div>
      </div>
      <div className="flex gap-1">
        {!alert.isRead && (
          <Button variant="ghost" size="icon" className="h-11 w-11" aria-label="Mark as read" title="Mark as read" disabled={busy.read} onClick={onRead}>
            <Check className="h-4 w-4" />
          </Button>
        )}
        {!alert.isResolved && (
          <Button variant="outline" className="h-11" disabled={busy.resolve} onClick={onResolve}>
            Resolve
          </Button>
        )}
      </div>
    </li>
  );
}

export function StockAlertsTab() {
  const [tab, setTab] = useState<Tab>('unread');
  const token = useAuthStore((s) => s.token);
  const [isRead, isResolved] = FILTERS[tab];
  const list = useQuery({ ...stockAlertQueries.list(isRead, isResolved), enabled: Boolean(token) });
  const check = useAlertAction(() => stockAlertApi.checkLowStockAlerts(), (n) => (n === 0 ? notify.info('No new low stock alerts') : notify.success(`Created ${n} new low stock alert${n > 1 ? 's' : ''}`)), 'Failed to check low stock');
  const readAll = useAlertAction(() => stockAlertApi.markAllAlertsRead(), () => notify.success('All alerts marked as read'), 'Failed to mark all alerts as read');
  const cleanup = useAlertAction(() => stockAlertApi.cleanupOldAlerts(30), (n) => notify.success(`Cleaned up ${counted(n, 'old alert')}`), 'Failed to cleanup alerts');
  const read = useAlertAction((id: string) => stockAlertApi.markAlertRead(id), () => undefined, 'Failed to mark alert as read');
  const resolve = useAlertAction((id: string) => stockAlertApi.resolveAlert(id), () => notify.success('Alert resolved'), 'Failed to resolve alert');
  const alerts = list.data ?? [];
  const unread = alerts.filter((a) => !a.isRead).length;

  return (
    <div className="space-y-3 p-4" data-testid="alerts-tab">
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex gap-1" role="group" aria-label="Alert filter">
          {(['unread', 'all', 'resolved'] as const).map((t) => (
            <Button key={t} variant={tab === t ? 'default' : 'outline'} className="h-11" aria-pressed={tab === t} onClick={() => setTab(t)}>
              {t === 'unread' ? 'Unread' : t === 'all' ? 'All' : 'Resolved'}
            </Button>
          ))}
        </div>
        <div className="ml-auto flex flex-wrap gap-2">
          <Button variant="outline" className="h-11" disabled={check.isPending} onClick={() => check.mutate(undefined)}>
            <RefreshCw className={mergeClasses('h-4 w-4', check.isPending && 'animate-spin')} /> Check Stock
          </Button>
          {unread > 0 && (
            <Button variant="outline" className="h-11" disabled={readAll.isPending} onClick={() => readAll.mutate(undefined)}>
              <CheckCheck className="h-4 w-4" /> Mark All Read
            </Button>
          )}
          <Button variant="outline" className="h-11" disabled={cleanup.isPending} onClick={() => cleanup.mutate(undefined)}>
            <Trash2 className="h-4 w-4" /> Cleanup
          </Button>
        </div>
      </div>
      <p className="text-sm text-muted-foreground" data-testid="alert-count">
        {alerts.length} alerts{unread > 0 && <span className="text-orange-600"> · {unread} unread</span>}
      </p>
      {list.isLoading ? (
        <p className="text-muted-foreground">Loading alerts...</p>
      ) : list.isError ? (
        <p className="text-destructive">Failed to load alerts: {errorMessage(list.error)}</p>
      ) : alerts.length === 0 ? (
        <p className="py-8 text-center text-muted-foreground">{EMPTY[tab]}</p>
      ) : (
        <ul className="space-y-2">
          {alerts.map((a) => (
            <AlertCard key={a.id} alert={a} busy={{ read: read.isPending, resolve: resolve.isPending }} onRead={() => read.mutate(a.id)} onResolve={() => resolve.mutate(a.id)} />
          ))}
        </ul>
      )}
    </div>
  );
}
