// The Reports panel's Day End tab on this terminal: the day's summary against the last
// settled day, and the Z report history with the unsettled days to settle.
import { useQuery } from '@tanstack/react-query';
import { useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { DateField, dayMonthYear } from '@/components/ui/date-field';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { DayEndSummary } from '@/lib/bindings';
import { counted, formatContext, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useSettings } from '@/lib/settings';
import { mergeClasses } from '@/lib/utils';
import { reportApi, reportKeys } from '../api';
import { exportContextFrom } from '../export/auto-export';
import { failureText, useThermalPrint } from '../hooks/use-thermal-print';
import { DayEndSettlementDialog, zReportPrintJob } from './day-end-settlement-dialog';

/** Change against the comparison figure; none when there is nothing to compare with. */
export function trend(current: number, previous: number | undefined): { change: number; percent: number; rise: boolean } | null {
  if (previous === undefined || previous === 0) return null;
  const change = current - previous;
  return { change, percent: Math.round((Math.abs(change) / previous) * 1000) / 10, rise: change >= 0 };
}

/**
 * A change as a person reads it: the sign, then the amount in the currency (or the count) with its grouping,
 * and the percentage with the same sign: "-₹8,764.10 (-97.3%)", "+3 (+25.0%)".
 */
export function trendText(t: { change: number; percent: number }, money: boolean) {
  const sign = t.change > 0 ? '+' : t.change < 0 ? '-' : '';
  const size = money ? formatCurrency(Math.abs(t.change)) : Math.abs(t.change).toLocaleString(formatContext.locale);
  return `${sign}${size} (${sign}${t.percent.toFixed(1)}%)`;
}

function Card({ title, value, current, previous, money = false, children }: { title: string; value: ReactNode; current?: number; previous?: number; money?: boolean; children?: ReactNode }) {
  const t = current === undefined ? null : trend(current, previous);
  return (
    <div className="rounded-md border p-3">
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className="text-xl font-semibold tabular-nums">{value}</p>
      {t && <p className={mergeClasses('text-xs tabular-nums', t.rise ? 'text-green-600' : 'text-red-600')}>{trendText(t, money)}</p>}
      {children}
    </div>
  );
}

const avg = (s: DayEndSummary | undefined) => (s && s.completedOrders > 0 ? s.netSales / s.completedOrders : 0);

export function DayEndSummaryPanel({ date }: { date: string }) {
  const summary = useQuery({ queryKey: ['reports', 'dayEnd', date], queryFn: () => reportApi.getDayEndSummary(date), staleTime: 30_000 });
  const previousDate = useQuery({ queryKey: ['reports', 'previousDate', date], queryFn: () => reportApi.getPreviousBusinessDate(date), staleTime: 300_000 });
  const prev = useQuery({
    queryKey: ['reports', 'dayEnd', previousDate.data],
    queryFn: () => reportApi.getDayEndSummary(previousDate.data as string),
    enabled: Boolean(previousDate.data),
    staleTime: 30_000,
  }).data;
  const cash = useQuery({ queryKey: ['reports', 'cashSummary', date], queryFn: () => reportApi.getCashSummary(date), staleTime: 30_000 }).data;
  const s = summary.data;
  if (summary.isLoading) return null;
  if (!s) return <p className="text-muted-foreground">No data available for this date</p>;
  const tax = s.taxCollected + s.vatCollected;
  // Each section's lines add up, by their signs, to the line that closes it;
  // an indented line is a part of the line above it.
  const line = (label: string, value: number, cond = true, kind: 'part' | 'total' | 'line' = 'line') =>
    cond && (
      <div className={mergeClasses('flex justify-between text-sm', kind === 'part' && 'pl-4 text-muted-foreground', kind === 'total' && 'border-t pt-1 font-semibold')} key={label}>
        <span>{label}</span>
        <span className="tabular-nums">{formatCurrency(value)}</span>
      </div>
    );
  return (
    <section className="space-y-3" data-testid="day-end-summary">
      <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
        <Card title="Net Sales" value={formatCurrency(s.netSales)} current={s.netSales} previous={prev?.netSales} money />
        <Card title="Total Orders" value={s.totalOrders} current={s.totalOrders} previous={prev?.totalOrders}>
          {/* The total counts the orders that finished; those still open are named beside it. */}
          {/* An order refunded in full on its own day is cancelled with its refund, and counts as one. */}
          <p className="text-xs text-muted-foreground">
            {s.completedOrders} completed + {s.cancelledOrders} cancelled/full {s.cancelledOrders === 1 ? 'refund' : 'refunds'}
          </p>
          {s.heldOrders + s.activeOrders > 0 && (
            <p className="text-xs text-muted-foreground">{s.heldOrders + s.activeOrders} open, not in total</p>
          )}
        </Card>
        <Card title="Avg Order Value" value={formatCurrency(avg(s))} current={avg(s)} previous={prev ? avg(prev) : undefined} money />
        <Card title="Tax Collected" value={formatCurrency(tax)} current={tax} previous={prev ? prev.taxCollected + prev.vatCollected : undefined} money>
          {s.taxRegime === 'india_gst' && s.vatCollected > 0 && (
            <p className="text-xs text-muted-foreground">
              GST: {formatCurrency(s.taxCollected)} | VAT: {formatCurrency(s.vatCollected)}
            </p>
          )}
        </Card>
        <Card title="Gross Sales" value={formatCurrency(s.grossSales)} />
        <Card title="Held Orders" value={s.heldOrders}>
          <p className="text-xs text-muted-foreground">
            {s.activeOrders} active · open orders are not in the total
          </p>
        </Card>
      </div>
      <div className="grid gap-3 md:grid-cols-2">
        <div className="space-y-1 rounded-md border p-3" data-testid="sales-breakdown">
          <h3 className="text-sm font-semibold">Sales Breakdown</h3>
          {line('Gross Sales', s.grossSales, true)}
          {line('Subtotal', s.subtotal, true, 'part')}
          {line('Service Charge', s.serviceChargeCollected, s.serviceChargeCollected > 0, 'part')}
          {line('Packaging Charge', s.packagingChargeCollected, s.packagingChargeCollected > 0, 'part')}
          {line('Tax', tax, true, 'part')}
          {line('Round Off', s.roundOffTotal, s.roundOffTotal !== 0, 'part')}
          {line('Less Tax', -tax)}
          {line('Discounts', -s.discounts, s.discounts > 0)}
          {line('Net Sales', s.netSales, true, 'total')}
        </div>
        {cash && (
          <div className="space-y-1 rounded-md border p-3" data-testid="cash-drawer-summary">
            <h3 className="text-sm font-semibold">Cash Drawer Summary</h3>
            {/* What the sales left, made of its parts, then what else moved the drawer: the lines add up, by their signs, to the Z's expected cash. */}
            {line('Net Cash Sales', cash.netCash)}
            {line('Cash Received', cash.totalCashReceived, true, 'part')}
            {line('Change Given', -cash.totalChangeGiven, cash.totalChangeGiven > 0, 'part')}
            {line('Cash Refunds', -cash.cashRefunds, cash.cashRefunds > 0, 'part')}
            {line('Opening Cash', cash.openingCash, cash.openingCash > 0)}
            {line('Cash In', cash.cashIn, cash.cashIn > 0)}
            {line('Cash Out', -cash.cashOut, cash.cashOut > 0)}
            {/* Taken before the first shift opened: that shift's opening count holds it, so it counts once. */}
            {line("In First Shift's Opening Count", -cash.cashBeforeFirstShift, Boolean(cash.cashBeforeFirstShift))}
            {line('Expected Cash in Drawer', cash.expectedCash, true, 'total')}
          </div>
        )}
      </div>
    </section>
  );
}

export function daysBefore(date: string, days: number): string {
  const d = new Date(`${date}T12:00:00`);
  d.setDate(d.getDate() - days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** A history's title with the range it lists; an emptied field keeps the date it had. */
export function HistoryHeading({ title, start, end, onStart, onEnd }: { title: string; start: string; end: string; onStart: (d: string) => void; onEnd: (d: string) => void }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <h2 className="text-lg font-semibold">{title}</h2>
      <label className="ml-auto flex items-center gap-1 text-sm">
        History from
        <DateField label="History from" value={start} max={end} onChange={onStart} />
      </label>
      <label className="flex items-center gap-1 text-sm">
        History to
        <DateField label="History to" value={end} min={start} onChange={onEnd} />
      </label>
    </div>
  );
}

export function ZReportHistoryPanel({ businessDate }: { businessDate: string }) {
  const [start, setStart] = useState(daysBefore(businessDate, 7));
  const [end, setEnd] = useState(businessDate);
  const [settling, setSettling] = useState<string | null>(null);
  const canExport = useAuthStore((s) => s.permissions.includes('report:export'));
  const settings = useSettings().data;
  const thermal = useThermalPrint();
  const history = useQuery({ queryKey: reportKeys.zHistory(start, end), queryFn: () => reportApi.getZReportHistory(undefined, start, end), staleTime: 30_000 });
  const unsettled = useQuery({ queryKey: reportKeys.unsettledDates, queryFn: () => reportApi.getUnsettledDates(), staleTime: 60_000 });
  const closed = (history.data ?? []).filter((z) => z.status === 'closed');
  const days = unsettled.data ?? [];

  const exportZ = async (date: string, format: 'pdf' | 'excel') => {
    try {
      const z = await reportApi.getZReport(date);
      if (!z) {
        notify.error('No Z-Report found for this date');
        return;
      }
      const ctx = settings ? exportContextFrom(settings) : { money: { currency: 'INR', locale: 'en-IN' } };
      const files = await import('../export/z-report');
      const written = format === 'pdf' ? await files.exportZReportToPDF(z, ctx) : await files.exportZReportToExcel(z, ctx);
      if (written) notify.success(format === 'pdf' ? 'Z-Report PDF exported' : 'Z-Report Excel exported');
    } catch (error) {
      notify.error(`Export failed: ${failureText(error) ?? ''}`);
    }
  };

  if (closed.length === 0 && days.length === 0) return null;
  return (
    <section className="space-y-2 rounded-md border p-3" data-testid="z-report-history">
      <HistoryHeading title="Z-Report History" start={start} end={end} onStart={setStart} onEnd={setEnd} />
      {days.length > 0 && (
        <div className="space-y-1">
          <p className="text-sm font-medium text-amber-700">{days.length} unsettled day(s)</p>
          {days.map((d) => (
            <div key={d.date} className="flex items-center gap-3 text-sm" data-testid="unsettled-day">
              <span className="font-medium">{dayMonthYear(d.date)}</span>
              <span>
                {counted(d.orderCount, 'order')} · {formatCurrency(d.grossSales)}
              </span>
              <Button size="sm" className="ml-auto h-11" onClick={() => setSettling(d.date)}>
                Settle
              </Button>
            </div>
          ))}
        </div>
      )}
      {closed.map((z) => (
        <div key={z.id} className="flex flex-wrap items-center gap-3 border-t pt-2 text-sm" data-testid="closed-z-report">
          <span className="font-medium">{dayMonthYear(z.reportDate)}</span>
          <span>Net: {formatCurrency(z.netSales)}</span>
          {z.declaredCash !== null && (
            <span className={mergeClasses((z.cashVariance ?? 0) > 0 ? 'text-green-600' : (z.cashVariance ?? 0) < 0 ? 'text-red-600' : 'text-muted-foreground')}>
              Variance: {formatCurrency(z.cashVariance ?? 0)}
            </span>
          )}
          {z.amendmentCount > 0 && <span className="text-amber-700">Amended {z.amendmentCount}x</span>}
          <div className="ml-auto flex gap-1">
            <Button size="sm" variant="outline" className="h-11" disabled={thermal.printing} onClick={() => void thermal.start(zReportPrintJob(z.reportDate), settings?.printPreviewEnabled ?? true)}>
              Print
            </Button>
            {canExport && (
              <>
                <Button size="sm" variant="outline" className="h-11" onClick={() => void exportZ(z.reportDate, 'pdf')}>
                  PDF
                </Button>
                <Button size="sm" variant="outline" className="h-11" onClick={() => void exportZ(z.reportDate, 'excel')}>
                  Excel
                </Button>
              </>
            )}
            <Button size="sm" className="h-11" onClick={() => setSettling(z.reportDate)}>
              View / Amend
            </Button>
          </div>
        </div>
      ))}
      <DayEndSettlementDialog open={settling !== null} date={settling ?? undefined} onClose={() => setSettling(null)} />
      <PrintPreviewDialog open={thermal.preview.open} onClose={thermal.close} title={thermal.preview.title} content={thermal.preview.text} onPrint={thermal.print} printing={thermal.printing} keepLines />
    </section>
  );
}
