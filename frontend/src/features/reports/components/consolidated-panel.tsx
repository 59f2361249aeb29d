// The primary terminal's view of the whole restaurant's day: the consolidated Z report of
// the chosen date with trends against the last day every terminal settled, and one card per
// terminal.
import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import type { CancellationReport, ConsolidatedZReport } from '@/lib/bindings';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { useAuthStore } from '@/lib/auth/auth-store';
import { dayMonthYear } from '@/components/ui/date-field';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { formatPrinterError } from '@/lib/print-errors';
import { useSettings } from '@/lib/settings';
import { isRefundKind } from '@/lib/readable';
import { mergeClasses } from '@/lib/utils';
import { printerApi, reportApi } from '../api';
import { exportContextFrom } from '../export/auto-export';
import { creditNoteLines, invoicedReturn, invoicedSerials, paymentMoneyLines } from '../export/breakdowns';
import { failureText, useThermalPrint, type ThermalJob } from '../hooks/use-thermal-print';
import { trend, trendText } from './day-end-panels';

/** A line; a part is one of the line above it, a total closes the lines before it. */
type Amount = [label: string, value: number, kind?: 'part' | 'total'];

/** A deduction as shown: below zero, and a plain zero when there is none. */
const less = (value: number) => (value > 0 ? -value : 0);

function Lines({ rows, empty }: { rows: Amount[]; empty?: string }) {
  if (rows.length === 0 && empty) return <p className="text-sm text-muted-foreground">{empty}</p>;
  return (
    <>
      {rows.map(([label, value, kind]) => (
        <div key={label} className={mergeClasses('flex justify-between text-sm', kind === 'part' && 'pl-4 text-muted-foreground', kind === 'total' && 'border-t pt-1 font-semibold')}>
          <span>{label}</span>
          <span className="tabular-nums">{formatCurrency(value)}</span>
        </div>
      ))}
    </>
  );
}

/** A section names what its figures are of: which day, which rows, which till's counts. */
function Section({ title, basis, children }: { title: string; basis?: string; children: ReactNode }) {
  return (
    <section className="space-y-1 rounded-md border p-3" aria-label={title}>
      <h3 className="text-sm font-semibold">{title}</h3>
      {basis && <p className="text-xs text-muted-foreground">{basis}</p>}
      {children}
    </section>
  );
}

/** The parts of the gross sales worth naming, " | "-joined; a zero part says nothing. */
export function grossParts(r: ConsolidatedZReport): string {
  const parts: [string, number][] =
    r.liquorSubtotal > 0
      ? [['Food', r.foodSubtotal], ['Liquor', r.liquorSubtotal], ['GST', r.taxTotal], ['VAT', r.vatTotal], ['Round Off', r.roundOffTotal]]
      : [['Items', r.subtotal], ['Svc', r.serviceChargeTotal], ['Pkg', r.packagingChargeTotal], ['Tax', r.taxTotal], ['Round Off', r.roundOffTotal]];
  return parts.filter(([, v]) => v !== 0).map(([l, v]) => `${l}: ${formatCurrency(v)}`).join(' | ');
}

/** What the day gave back: each figure, or why it is not known here. */
export type Adjustment = { label: string; amount: number | null; allowed: boolean };

export function adjustmentTotal(rows: Adjustment[]): number {
  return rows.reduce((sum, a) => sum + (a.allowed && a.amount ? a.amount : 0), 0);
}

/**
 * The day's adjustments, each counted once: the cancellation log holds the voids and the refunds both (a refund
 * cancels what it gave back), so its total is split into the two rather than a refund figure added beside it; the
 * discounts stand apart.
 */
export function adjustmentRows(
  cancellations: Pick<CancellationReport, 'totalAmountImpact' | 'byType'> | undefined,
  discounts: number | undefined,
  allowed: boolean,
): Adjustment[] {
  const refunds = cancellations ? cancellations.byType.filter((t) => isRefundKind(t.cancelType)).reduce((sum, t) => sum + t.totalAmount, 0) : null;
  return [
    { label: 'Voids & Items Cancelled', amount: cancellations && refunds !== null ? cancellations.totalAmountImpact - refunds : null, allowed },
    { label: 'Refunds', amount: refunds, allowed },
    { label: 'Discounts', amount: discounts ?? null, allowed },
  ];
}

export function consolidatedPrintJob(date: string, failed = 'Print failed'): ThermalJob {
  return {
    title: 'Consolidated Z-Report - Thermal Print Preview',
    preview: () => printerApi.previewConsolidatedZReport(date),
    print: () => printerApi.printConsolidatedZReport(date),
    printed: 'Consolidated Z-Report printed',
    failedWithoutCause: failed,
    callFailed: failed,
    previewFailed: (text) => formatPrinterError(text ?? 'Failed to generate preview'),
  };
}

function TrendCard({ title, value, current, previous, against, detail, money = true }: { title: string; value: string | number; current: number; previous?: number; against: string | null; detail?: string; money?: boolean }) {
  const t = trend(current, previous);
  return (
    <div className="rounded-md border p-3">
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className="text-xl font-semibold tabular-nums">{value}</p>
      {detail && <p className="text-xs text-muted-foreground">{detail}</p>}
      <p className="text-xs text-muted-foreground">
        {against ? `vs ${against}` : 'vs prev. day'}: {t ? trendText(t, money) : '--'}
      </p>
    </div>
  );
}

export function ConsolidatedZReportPanel({ date }: { date: string }) {
  const permissions = useAuthStore((s) => s.permissions);
  const canExport = permissions.includes('report:export');
  const canSales = permissions.includes('report:sales');
  const canTax = permissions.includes('report:tax');
  const day = dayMonthYear(date);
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
  const orderTypes = useQuery({ queryKey: ['reports', 'orderTypes', date], queryFn: () => reportApi.getSalesByOrderType(date), staleTime: 30_000, retry: false }).data ?? [];
  const taxSummary = useQuery({ queryKey: ['reports', 'taxSummary', date], queryFn: () => reportApi.getTaxSummary(date), staleTime: 30_000, retry: false, enabled: canTax }).data;
  const cancellations = useQuery({ queryKey: ['reports', 'cancellations', date, date], queryFn: () => reportApi.getCancellationReport(date, date), staleTime: 30_000, retry: false, enabled: canSales }).data;
  const discounts = useQuery({ queryKey: ['reports', 'discounts', date, date], queryFn: () => reportApi.getDiscountReport(date, date), staleTime: 30_000, retry: false, enabled: canSales }).data;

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
  const gross = grossParts(r);
  // The gross's parts add up to it; its tax and the discounts come off it once each, down to the net.
  const salesLines: Amount[] = [
    ...(r.liquorSubtotal > 0
      ? ([['Food Subtotal', r.foodSubtotal, 'part'], ['Liquor Subtotal', r.liquorSubtotal, 'part']] as Amount[])
      : ([['Subtotal', r.subtotal, 'part']] as Amount[])),
    ...(r.serviceChargeTotal > 0 ? ([['Service Charge', r.serviceChargeTotal, 'part']] as Amount[]) : []),
    ...(r.packagingChargeTotal > 0 ? ([['Packaging Charge', r.packagingChargeTotal, 'part']] as Amount[]) : []),
    ['CGST', r.cgstTotal, 'part'],
    ['SGST', r.sgstTotal, 'part'],
    ...(r.vatTotal > 0 ? ([['VAT', r.vatTotal, 'part']] as Amount[]) : []),
    ...(r.roundOffTotal !== 0 ? ([['Round Off', r.roundOffTotal, 'part']] as Amount[]) : []),
    ['Less Tax', less(tax)],
    ['Discounts', less(r.discountTotal)],
    ['Net Sales', r.netSales, 'total'],
  ];
  const gst = taxSummary ? taxSummary.cgst + taxSummary.sgst : 0;
  const taxLines: Amount[] = taxSummary
    ? [
        ['CGST', taxSummary.cgst],
        ['SGST', taxSummary.sgst],
        ['Total GST', gst],
        ['VAT', taxSummary.vat],
        ['Less: Credit Note GST', less(taxSummary.cnTax)],
        ['Less: Credit Note VAT', less(taxSummary.cnVat)],
        ['Net Tax', gst + taxSummary.vat - taxSummary.cnTax - taxSummary.cnVat],
      ]
    : [];
  const adjustments = adjustmentRows(cancellations, discounts?.totalDiscounts, canSales);
  const adjusted = adjustmentTotal(adjustments);
  const payments = paymentMoneyLines(r.paymentBreakdown, r.paymentRefundBreakdown);
  // The notes come off the net before their tax and off the tax as tax, each down to what is left after them.
  const noteLines: Amount[] = creditNoteLines(r).map(([label, value]) => [label, value, label.endsWith('After Refunds') ? 'total' : undefined]);
  const hoursWithOrders = hourly.filter((h) => h.orderCount > 0);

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
        <TrendCard title="Total Orders" value={r.totalOrders} current={r.totalOrders} previous={previous?.totalOrders} against={previousDate} money={false} />
        <TrendCard
          title="Avg Order Value"
          value={formatCurrency(avg(r.netSales, r.completedOrders))}
          current={avg(r.netSales, r.completedOrders)}
          previous={previous ? avg(previous.netSales, previous.completedOrders) : undefined}
          against={previousDate}
        />
        <TrendCard
          title="Tax Collected"
          value={formatCurrency(tax)}
          current={tax}
          previous={previous ? previous.taxCollected + previous.vatCollected : undefined}
          against={previousDate}
          detail={`GST: ${formatCurrency(r.taxTotal)}${r.vatTotal > 0 ? ` | VAT: ${formatCurrency(r.vatTotal)}` : ''}`}
        />
        <div className="rounded-md border p-3">
          <p className="text-xs text-muted-foreground">Gross Sales</p>
          <p className="text-xl font-semibold tabular-nums">{formatCurrency(r.grossSales)}</p>
          {gross && <p className="text-xs text-muted-foreground">{gross}</p>}
        </div>
        <div className="rounded-md border p-3">
          <p className="text-xs text-muted-foreground">Peak Hour</p>
          <p className="text-xl font-semibold">{peak ? `${peak.hour}:00` : 'N/A'}</p>
        </div>
        <div className="rounded-md border p-3" data-testid="held-orders-card">
          <p className="text-xs text-muted-foreground">Held Orders</p>
          <p className="text-xl font-semibold tabular-nums">{summary?.heldOrders ?? 0}</p>
          <p className="text-xs text-muted-foreground">Open orders are not in the total</p>
        </div>
      </div>
      <div className="grid gap-3 md:grid-cols-2">
        <Section title="Sales Breakdown" basis={`Settled orders of business day ${day}, every terminal`}>
          <div className="flex justify-between text-sm font-medium">
            <span>Gross Sales</span>
            <span className="tabular-nums">{formatCurrency(r.grossSales)}</span>
          </div>
          <Lines rows={salesLines} />
        </Section>
        {r.refundsOffSalesCount > 0 && (
          <Section title="Credit Notes" basis={`Notes of business day ${day} that come off its sales; a bill refunded whole on its day is among the cancelled`}>
            <Lines rows={noteLines} />
          </Section>
        )}
        {r.invoicesDatedApart.length > 0 && (
          <Section title="Invoiced on Another Date" basis="In the sales above; the GST return files each bill by its invoice date">
            {r.invoicesDatedApart.map((i) => (
              <div key={i.invoiceDate} className="space-y-0.5 text-sm" data-testid="invoiced-apart">
                <div className="flex justify-between">
                  <span>
                    {dayMonthYear(i.invoiceDate)} ({counted(i.bills, 'bill')})
                  </span>
                  <span className="tabular-nums">{formatCurrency(i.value)}</span>
                </div>
                <div className="flex justify-between pl-4 text-muted-foreground">
                  <span>Tax</span>
                  <span className="tabular-nums">{formatCurrency(i.tax)}</span>
                </div>
                <p className="pl-4 text-xs text-muted-foreground">{invoicedSerials(i)}</p>
                {invoicedReturn(i) && <p className="pl-4 text-xs font-medium text-amber-700">{invoicedReturn(i)}</p>}
              </div>
            ))}
          </Section>
        )}
        <Section title="Payment Breakdown" basis={`Money each till took for business day ${day} by method, less what it paid back`}>
          {payments.length === 0 && <p className="text-sm text-muted-foreground">No payment data</p>}
          {payments.map((line, i) => (
            <div key={`${line.label}-${i}`} className={mergeClasses('flex justify-between text-sm', line.indent && 'pl-4 text-muted-foreground', line.label === 'Total Taken' && 'border-t pt-1', line.label === 'Net Received' && 'border-t pt-1 font-semibold')}>
              <span>{line.label}</span>
              <span className="tabular-nums">{formatCurrency(line.amount)}</span>
            </div>
          ))}
        </Section>
        <Section title="Sales by Order Type" basis={`Business day ${day} · gross: before discounts, with tax`}>
          {orderTypes.length === 0 && <p className="text-sm text-muted-foreground">No order type data</p>}
          {orderTypes.map((o) => (
            <div key={o.orderType} className="flex justify-between text-sm">
              <span className="capitalize">
                {o.orderType.replace(/_/g, ' ')} ({o.count})
              </span>
              <span className="tabular-nums">{formatCurrency(o.amount)}</span>
            </div>
          ))}
        </Section>
        <Section title="Cash Drawer Summary" basis="Each terminal's Z: its float, the cash its sales kept after their refunds, and its cash in and out">
          <div className="flex justify-between text-sm"><span>Opening Cash</span><span className="tabular-nums">{formatCurrency(r.totalOpeningCash)}</span></div>
          <div className="flex justify-between text-sm"><span>Cash Sales less Refunds</span><span className="tabular-nums">{formatCurrency(r.totalExpectedCash - r.totalOpeningCash - r.totalCashIn + r.totalCashOut + (r.totalCashBeforeFirstShift ?? 0))}</span></div>
          <div className="flex justify-between text-sm"><span>Cash In</span><span className="tabular-nums">{formatCurrency(r.totalCashIn)}</span></div>
          <div className="flex justify-between text-sm"><span>Cash Out</span><span className="tabular-nums">{formatCurrency(less(r.totalCashOut))}</span></div>
          {Boolean(r.totalCashBeforeFirstShift) && (
            // Taken before a till's first shift opened: that shift's opening count holds it, so it counts once.
            <div className="flex justify-between text-sm"><span>In First Shift's Opening Count</span><span className="tabular-nums">{formatCurrency(less(r.totalCashBeforeFirstShift))}</span></div>
          )}
          <div className="flex justify-between border-t pt-1 text-sm font-semibold"><span>Expected Cash</span><span className="tabular-nums">{formatCurrency(r.totalExpectedCash)}</span></div>
          {r.totalDeclaredCash > 0 && (
            <>
              <div className="flex justify-between text-sm"><span>Declared Cash</span><span className="tabular-nums">{formatCurrency(r.totalDeclaredCash)}</span></div>
              <div className="flex justify-between text-sm"><span>Variance</span><span className="tabular-nums">{formatCurrency(r.totalCashVariance)}</span></div>
            </>
          )}
        </Section>
        <Section title="Tax Summary" basis={`Orders and credit notes of business day ${day}; the Tax/GST tab reads invoice dates`}>
          <Lines rows={taxLines} empty="No tax data" />
        </Section>
        <Section title="Adjustments" basis={`The cancellation log and the discounts of business day ${day}: a refund is counted once`}>
          {adjustments.map((a) => (
            <div key={a.label} className="flex justify-between text-sm">
              <span>{a.label}</span>
              <span className="tabular-nums">{!a.allowed ? 'No permission' : a.amount ? formatCurrency(a.amount) : 'None'}</span>
            </div>
          ))}
          {adjusted > 0 && (
            <div className="flex justify-between border-t pt-1 text-sm font-medium">
              <span>Total Adjustments</span>
              <span className="tabular-nums">{formatCurrency(adjusted)}</span>
            </div>
          )}
        </Section>
        <Section title="Hourly Sales Distribution" basis={`Business day ${day}, by the hour each order was taken`}>
          {hoursWithOrders.length === 0 && <p className="text-sm text-muted-foreground">No hourly data</p>}
          {hoursWithOrders.map((h) => (
            <div key={h.hour} className="grid grid-cols-3 text-sm">
              <span>{h.hour}:00</span>
              <span className="text-muted-foreground">{counted(h.orderCount, 'order')}</span>
              <span className="text-right tabular-nums">{formatCurrency(h.amount)}</span>
            </div>
          ))}
        </Section>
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
