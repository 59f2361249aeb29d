// The dashboard's own panels: today's figures, the comparisons with earlier days, the best
// sellers, sales by hour and the open alerts. The summary is asked again every 30 seconds,
// also while the window is in the background.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import type { ComparisonMetric, DashboardSummary } from '@/lib/bindings';
import { formatCurrency, formatTime } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { dashboardApi } from '../api';

export const dashboardKeys = { all: ['dashboard'] as const, summary: ['dashboard', 'summary'] as const };

const FLAT: ComparisonMetric = { value: 0, changePercent: 0, trend: 'flat' };
const EMPTY: DashboardSummary = {
  today: { totalOrders: 0, completedOrders: 0, cancelledOrders: 0, activeOrders: 0, netSales: 0, grossSales: 0, discountAmount: 0, taxCollected: 0, averageOrderValue: 0, totalItemsSold: 0, pendingKots: 0, refunds: 0, itemsRefunded: 0, netAfterRefunds: 0, taxAfterRefunds: 0 },
  comparisons: { vsYesterday: FLAT, vsLastWeek: FLAT, vsLastMonth: FLAT },
  topSellers: [],
  hourlySales: [],
  alerts: [],
  lastUpdated: '',
};

/** The hours the chart shows: from 6 to the hour after now, at most 23. */
export function chartHours(now: Date = new Date()): number[] {
  const last = Math.min(23, now.getHours() + 1);
  const hours: number[] = [];
  for (let h = 6; h <= last; h += 1) hours.push(h);
  return hours;
}

export function useDashboardSummary() {
  const [fetchedAt, setFetchedAt] = useState<Date | null>(null);
  const query = useQuery({
    queryKey: dashboardKeys.summary,
    queryFn: async () => {
      const summary = await dashboardApi.getDashboardSummary();
      setFetchedAt(new Date());
      return summary;
    },
    staleTime: 30_000,
    refetchInterval: 30_000,
    refetchIntervalInBackground: true,
  });
  return { summary: query.data ?? EMPTY, fetchedAt };
}

function Metric({ label, value, note }: { label: string; value: string | number; note?: string }) {
  return (
    <div className="rounded-md border p-3" role="group" aria-label={label}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="text-xl font-semibold tabular-nums">{value}</p>
      {note && <p className="text-xs text-muted-foreground tabular-nums">{note}</p>}
    </div>
  );
}

function Comparison({ label, today, metric }: { label: string; today: number; metric: ComparisonMetric }) {
  const tone = metric.trend === 'up' ? 'text-green-600' : metric.trend === 'down' ? 'text-red-600' : 'text-muted-foreground';
  return (
    <div className="flex justify-between gap-3 text-sm" data-testid="comparison">
      <span>{label}</span>
      <span className="tabular-nums">
        {formatCurrency(today)} vs {formatCurrency(metric.value)} <span className={tone}>{comparisonChange(today, metric)}</span>
      </span>
    </div>
  );
}

/** The change as a person reads it: a percentage with its sign, or, from nothing, no percentage at all. */
export function comparisonChange(today: number, metric: Pick<ComparisonMetric, 'value' | 'changePercent'>) {
  if (metric.value === 0) return today === 0 ? 'no change' : 'nothing to compare';
  const p = metric.changePercent;
  return `${p > 0 ? '+' : p < 0 ? '-' : ''}${Math.abs(p).toFixed(1)}%`;
}

export function DashboardPanels() {
  const client = useQueryClient();
  const { summary, fetchedAt } = useDashboardSummary();
  const t = summary.today;
  const hours = chartHours();
  const byHour = new Map(summary.hourlySales.map((h) => [h.hour, h]));
  const peak = Math.max(1, ...hours.map((h) => byHour.get(h)?.amount ?? 0));
  return (
    <div className="w-full space-y-4">
      <div className="flex items-center gap-2">
        <span className="text-sm text-muted-foreground">{fetchedAt ? `Updated: ${formatTime(fetchedAt)}` : ''}</span>
        <Button variant="outline" className="ml-auto h-11" onClick={() => void client.invalidateQueries({ queryKey: dashboardKeys.all })}>
          Refresh
        </Button>
      </div>
      {/* The day's net as the Z has it: the bills' net, the refunds that came off it, what is left. */}
      <div className="grid grid-cols-2 gap-2 lg:grid-cols-5" data-testid="dashboard-today">
        <Metric label="Net Sales" value={formatCurrency(t.netSales)} />
        {/* The Z's "Notes Before Tax": the notes that come off the sales; a whole refund of the day is a cancelled order. */}
        <Metric label="Notes Before Tax" value={formatCurrency(t.refunds > 0 ? -t.refunds : 0)} note="Refunds off the sales; full refunds of the day are cancelled orders" />
        <Metric label="Net After Refunds" value={formatCurrency(t.netAfterRefunds)} />
        <Metric label="Tax After Refunds" value={formatCurrency(t.taxAfterRefunds)} />
        <Metric label="Orders" value={t.totalOrders} />
        <Metric label="Avg Order Value" value={formatCurrency(t.averageOrderValue)} />
        <Metric label="Items Sold (after refunds)" value={t.totalItemsSold - t.itemsRefunded} note={t.itemsRefunded > 0 ? `${t.totalItemsSold} sold, ${t.itemsRefunded} refunded` : undefined} />
        <Metric label="Completed" value={t.completedOrders} />
        <Metric label="Active Orders" value={t.activeOrders} />
        <Metric label="Pending KOTs" value={t.pendingKots} />
      </div>
      <div className="grid gap-3 md:grid-cols-2">
        <section className="space-y-1 rounded-md border p-3">
          <h2 className="font-semibold">Sales Comparison</h2>
          <p className="text-xs text-muted-foreground">Net sales, before refunds</p>
          <Comparison label="vs Yesterday" today={t.netSales} metric={summary.comparisons.vsYesterday} />
          <Comparison label="vs Last Week" today={t.netSales} metric={summary.comparisons.vsLastWeek} />
          <Comparison label="vs Last Month" today={t.netSales} metric={summary.comparisons.vsLastMonth} />
        </section>
        <section className="space-y-1 rounded-md border p-3">
          <h2 className="font-semibold">Top Sellers</h2>
          {summary.topSellers.length === 0 && <p className="text-sm text-muted-foreground">No sales yet today</p>}
          {summary.topSellers.map((s) => (
            <div key={s.itemId} className="flex justify-between text-sm">
              <span>{s.itemName}</span>
              <span className="tabular-nums">
                {s.quantity} · {formatCurrency(s.revenue)}
              </span>
            </div>
          ))}
        </section>
        <section className="space-y-1 rounded-md border p-3">
          <h2 className="font-semibold">Hourly Sales</h2>
          <div className="flex h-32 items-end gap-1" aria-label="Hourly Sales">
            {hours.map((h) => {
              const amount = byHour.get(h)?.amount ?? 0;
              return (
                <div key={h} className="flex flex-1 flex-col items-center gap-1" title={`${h}:00 ${formatCurrency(amount)}`}>
                  <div className="w-full rounded-t bg-primary" style={{ height: `${(amount / peak) * 100}%`, minHeight: amount > 0 ? 2 : 0 }} />
                  <span className="text-[10px] text-muted-foreground">{h}</span>
                </div>
              );
            })}
          </div>
        </section>
        <section className="space-y-1 rounded-md border p-3">
          <h2 className="font-semibold">Active Alerts</h2>
          {summary.alerts.length === 0 && <p className="text-sm text-muted-foreground">No active alerts</p>}
          {summary.alerts.map((a) => (
            <p key={a.id} className={mergeClasses('rounded px-2 py-1 text-sm', a.severity === 'critical' ? 'bg-red-100 text-red-800 dark:bg-red-950 dark:text-red-200' : 'bg-muted')}>
              {a.message}
            </p>
          ))}
        </section>
      </div>
    </div>
  );
}
