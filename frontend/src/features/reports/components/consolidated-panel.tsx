// The primary terminal's view of the whole restaurant's day: the consolidated Z report of
// the chosen date with trends against the last day every terminal settled, and one card per
// terminal.
import { useQuery } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useSettings } from '@/lib/settings';
import { printerApi, reportApi } from '../api';
import { exportContextFrom } from '../export/auto-export';
import { paymentLines } from '../export/breakdowns';
import { failureText, useThermalPrint, type ThermalJob } from '../hooks/use-thermal-print';
import { trend } from './day-end-panels';

function consolidatedPrintJob(date: string): ThermalJob {
  return {
    title: 'Consolidated Z-Report - Thermal Print Preview',
    preview: () => printerApi.previewConsolidatedZReport(date),
    print: () => printerApi.printConsolidatedZReport(date),
    printed: 'Consolidated Z-Report printed',
    failedWithoutCause: 'Print failed',
    callFailed: 'Print failed',
    previewFailed: (text) => text ?? 'Failed to generate preview',
  };
}

function TrendCard({ title, value, current, previous, against }: { title: string; value: string | number; current: number; previous?: number; against: string | null }) {
  const t = trend(current, previous);
  return (
    <div className="rounded-md border p-3">
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className="text-xl font-semibold tabular-nums">{value}</p>
      <p className="text-xs text-muted-foreground">
        {against ? `vs ${against}` : 'vs prev. day'}: {t ? `${t.rise ? '+' : ''}${Number.isInteger(t.change) ? t.change : t.change.toFixed(2)} (${t.percent}%)` : '--'}
      </p>
    </div>
  );
}

export function ConsolidatedZReportPanel({ date }: { date: string }) {
  const canExport = useAuthStore((s) => s.permissions.includes('report:export'));
  const settings = useSettings().data;
  const thermal = useThermalPrint();
  const report = useQuery({ queryKey: ['reports', 'consolidated', date], queryFn: () => reportApi.getConsolidatedZReport(date), staleTime: 30_000, retry: false });
  const summary = useQuery({ queryKey: ['reports', 'dayEnd', date], queryFn: () => reportApi.getDayEndSummary(date), staleTime: 30_000 }).data;
  const previousDate = useQuery({ queryKey: ['reports', 'consolidatedPrevious', date], queryFn: () => reportApi.getConsolidatedPreviousBusinessDate(date), staleTime: 300_000 }).data ?? null;
  const previous = useQuery({
    queryKey: ['reports', 'dayEnd', previousDate],
    queryFn: () => reportApi.getDayEndSummary(previousDate as string),
    enabled: Boolean(previousDate),
    staleTime: 30_000,
  }).data;
  const hourly = useQuery({ queryKey: ['reports', 'hourly', date], queryFn: () => reportApi.getHourlySales(date), staleTime: 30_000 }).data ?? [];

  if (report.isLoading) return <p className="text-muted-foreground">Loading...</p>;
  if (report.isError) return <p className="text-red-600">{failureText(report.error) ?? 'Failed to load consolidated report'}</p>;
  const r = report.data;
  if (!r) return <p className="text-muted-foreground">No data available for this date</p>;

  const ctx = () => (settings ? exportContextFrom(settings) : { money: { currency: 'INR', locale: 'en-IN' } });
  const exportFile = async (format: 'pdf' | 'excel') => {
    try {
      const files = await import('../export/z-report');
      const written = format === 'pdf' ? await files.exportConsolidatedZReportToPDF(r, ctx()) : await files.exportConsolidatedZReportToExcel(r, ctx());
      if (written) notify.success(format === 'pdf' ? 'Consolidated Z-Report PDF exported' : 'Consolidated Z-Report Excel exported');
    } catch (error) {
      notify.error(`Export failed: ${failureText(error) ?? ''}`);
    }
  };
  const avg = (net: number, completed: number) => (completed > 0 ? net / completed : 0);
  const peak = hourly.reduce<{ hour: number; amount: number } | null>((best, h) => (h.amount > (best?.amount ?? 0) ? { hour: h.hour, amount: h.amount } : best), null);
  const tax = r.taxTotal + r.vatTotal;

  return (
    <section className="space-y-3" data-testid="consolidated-z-report">
      <div className="flex flex-wrap items-center gap-2">
        <Badge variant={r.allTerminalsClosed ? 'default' : 'secondary'} className={r.allTerminalsClosed ? 'bg-green-600' : 'bg-amber-500 text-white'}>
          {r.closedTerminalsCount}/{r.terminalsCount} terminals settled
        </Badge>
        <span className="text-sm text-muted-foreground">Comparing against: {previousDate ?? 'no previous data'}</span>
        {canExport && (
          <div className="ml-auto flex gap-1">
            <Button variant="outline" className="h-11" disabled={thermal.printing} onClick={() => void thermal.start(consolidatedPrintJob(date), settings?.printPreviewEnabled ?? true)}>
              {thermal.printing ? 'Printing...' : 'Print Consolidated'}
            </Button>
            <Button variant="outline" className="h-11" onClick={() => void exportFile('pdf')}>
              PDF
            </Button>
            <Button variant="outline" className="h-11" onClick={() => void exportFile('excel')}>
              Excel
            </Button>
          </div>
        )}
      </div>
      <p className="text-xs text-muted-foreground">Trends compare against the last day ALL terminals were settled (most recent date with all Z-Reports closed).</p>
      <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
        <TrendCard title="Net Sales" value={formatCurrency(r.netSales)} current={r.netSales} previous={previous?.netSales} against={previousDate} />
        <TrendCard title="Total Orders" value={r.totalOrders} current={r.totalOrders} previous={previous?.totalOrders} against={previousDate} />
        <TrendCard
          title="Avg Order Value"
          value={formatCurrency(avg(r.netSales, r.completedOrders))}
          current={avg(r.netSales, r.completedOrders)}
          previous={previous ? avg(previous.netSales, previous.completedOrders) : undefined}
          against={previousDate}
        />
        <TrendCard title="Tax Collected" value={formatCurrency(tax)} current={tax} previous={previous ? previous.taxCollected + previous.vatCollected : undefined} against={previousDate} />
        <div className="rounded-md border p-3">
          <p className="text-xs text-muted-foreground">Gross Sales</p>
          <p className="text-xl font-semibold tabular-nums">{formatCurrency(r.grossSales)}</p>
        </div>
        <div className="rounded-md border p-3">
          <p className="text-xs text-muted-foreground">Peak Hour</p>
          <p className="text-xl font-semibold">{peak ? `${peak.hour}:00` : 'N/A'}</p>
        </div>
        <div className="rounded-md border p-3" data-testid="held-orders-card">
          <p className="text-xs text-muted-foreground">Held Orders</p>
          <p className="text-xl font-semibold tabular-nums">{summary?.heldOrders ?? 0}</p>
          <p className="text-xs text-muted-foreground">
            {r.completedOrders} completed · {r.cancelledOrders} cancelled
          </p>
        </div>
      </div>
      <div className="grid gap-3 md:grid-cols-2">
        <div className="space-y-1 rounded-md border p-3">
          <h3 className="text-sm font-semibold">Payment Breakdown</h3>
          {paymentLines(r.paymentBreakdown).length === 0 && <p className="text-sm text-muted-foreground">No payment data</p>}
          {paymentLines(r.paymentBreakdown).map(([m, a]) => (
            <div key={m} className="flex justify-between text-sm">
              <span className="capitalize">{m}</span>
              <span>{formatCurrency(a)}</span>
            </div>
          ))}
        </div>
        <div className="space-y-1 rounded-md border p-3 text-sm">
          <h3 className="font-semibold">Cash Drawer Summary</h3>
          <div className="flex justify-between"><span>Opening Cash</span><span>{formatCurrency(r.totalOpeningCash)}</span></div>
          <div className="flex justify-between"><span>Cash In</span><span>+{formatCurrency(r.totalCashIn)}</span></div>
          <div className="flex justify-between"><span>Cash Out</span><span>-{formatCurrency(r.totalCashOut)}</span></div>
          <div className="flex justify-between"><span>Expected Cash</span><span>{formatCurrency(r.totalExpectedCash)}</span></div>
          {r.totalDeclaredCash > 0 && (
            <>
              <div className="flex justify-between"><span>Declared Cash</span><span>{formatCurrency(r.totalDeclaredCash)}</span></div>
              <div className="flex justify-between"><span>Variance</span><span>{formatCurrency(r.totalCashVariance)}</span></div>
            </>
          )}
        </div>
      </div>
      <div className="space-y-2">
        <h3 className="text-sm font-semibold">Per-Terminal Breakdown</h3>
        <div className="grid gap-2 md:grid-cols-3">
          {r.terminalSummaries.map((t) => (
            <div key={t.terminalId} className="space-y-1 rounded-md border p-3 text-sm" data-testid="terminal-summary">
              <div className="flex items-center justify-between">
                <span className="font-semibold">{t.terminalId}</span>
                <span className={t.status === 'closed' ? 'text-green-600' : 'text-amber-600'}>{t.status === 'closed' ? 'Settled' : 'Open'}</span>
              </div>
              {t.closedByName && <p className="text-xs text-muted-foreground">Closed by {t.closedByName}</p>}
              <div className="flex justify-between"><span>Orders</span><span>{t.totalOrders}</span></div>
              <div className="flex justify-between"><span>Net Sales</span><span>{formatCurrency(t.netSales)}</span></div>
              <div className="flex justify-between"><span>Tax</span><span>{formatCurrency(t.taxTotal)}</span></div>
              {t.status === 'closed' && t.declaredCash !== null && (
                <div className="flex justify-between"><span>Cash Variance</span><span>{formatCurrency(t.cashVariance ?? 0)}</span></div>
              )}
            </div>
          ))}
        </div>
      </div>
      <PrintPreviewDialog open={thermal.preview.open} onClose={thermal.close} title={thermal.preview.title} content={thermal.preview.text} onPrint={thermal.print} printing={thermal.printing} keepLines />
    </section>
  );
}
