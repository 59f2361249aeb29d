// Closing a business day on this terminal: review the Z report, count the drawer, close the
// day (then the backup, the automatic export and the automatic print run by themselves), and
// for a closed day amend the declared cash or print the report again.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { dayMonthYear, dayMonthYearTime } from '@/components/ui/date-field';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import type { ZReport } from '@/lib/bindings';
import { useGuardedEvent } from '@/lib/events';
import { counted, formatContext, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { formatPrinterError } from '@/lib/print-errors';
import { settingsApi, useSettings } from '@/lib/settings';
import { mergeClasses } from '@/lib/utils';
import { dayCloseApi, printerApi, reportApi, reportKeys } from '../api';
import { runAutoExport } from '../export/auto-export';
import { creditKept, paymentMoneyLines } from '../export/breakdowns';
import { failureText, useThermalPrint, type ThermalJob } from '../hooks/use-thermal-print';
import { breakdownPairs, CashCountRows, declaredTotal, denominationBreakdown, MAX_DECLARED_CASH, VarianceLine, type Counts } from './cash-count';

type Step = 'review' | 'count' | 'done' | 'amend';

export interface DayEndSettlementDialogProps {
  open: boolean;
  onClose: () => void;
  /** The date to settle; the business date when absent. */
  date?: string;
  /** Opens the Reports panel, where past days are settled. */
  onOpenReports?: () => void;
}

export function zReportPrintJob(date: string): ThermalJob {
  return {
    title: 'Z-Report - Thermal Print Preview',
    preview: () => printerApi.previewZReport(date),
    print: () => printerApi.printZReport(date),
    printed: 'Z-Report printed',
    failedWithoutCause: 'Unknown error',
    callFailed: 'Unknown error',
    previewFailed: (text) => (text ? text : 'Failed to generate preview'),
  };
}

function Row({ label, value, className }: { label: ReactNode; value: ReactNode; className?: string }) {
  return (
    <div className={mergeClasses('flex justify-between gap-4 text-sm', className)}>
      <span>{label}</span>
      <span className="tabular-nums">{value}</span>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-1 rounded-md border p-3">
      <h3 className="text-sm font-semibold">{title}</h3>
      {children}
    </section>
  );
}

const negative = (v: number) => (v > 0 ? `-${formatCurrency(v)}` : formatCurrency(v));

// The words the printed Z and the day end use for the same counts.
export const CANCELLED_LABEL = 'Cancelled/Full Refunds';
export const ITEMS_CANCELLED_LABEL = 'Items Cancelled/Reduced';

/**
 * The day's refunds in the parts that reconcile them with the sections below, as the printed Z splits them:
 * none while every note comes off the sales (the Credit Notes section shows them all). Each part counts
 * notes, as the refunds above do: a bill refunded line by line and then whole is one full refund of
 * several notes.
 */
export function refundParts(z: Pick<ZReport, 'refundCount' | 'refundAmount' | 'refundsOffSalesCount' | 'refundsOffSalesAmount'>) {
  const full = z.refundCount - z.refundsOffSalesCount;
  if (full <= 0) return [];
  const parts = [{ label: `In Full Refunds (${full})`, amount: z.refundAmount - z.refundsOffSalesAmount }];
  if (z.refundsOffSalesCount > 0) parts.push({ label: `Off Sales (${z.refundsOffSalesCount})`, amount: z.refundsOffSalesAmount });
  return parts;
}

/** A variance larger than this share of expected cash is confirmed before the day closes. */
export const VARIANCE_CONFIRM_SHARE = 0.1;

/** Whether a count this far from expected cash must be confirmed before it closes the day. */
export function varianceNeedsConfirmation(declared: number, expected: number): boolean {
  const variance = Math.abs(declared - expected);
  return variance >= 0.005 && variance > VARIANCE_CONFIRM_SHARE * Math.abs(expected);
}

/** Cash taken before the day's first shift opened: that shift's opening count already holds it, so it counts once. */
function BeforeFirstShift({ report }: { report: ZReport }) {
  if (!report.cashBeforeFirstShift) return null;
  return (
    <>
      <Row label="- In First Shift's Opening Count" value={formatCurrency(report.cashBeforeFirstShift)} />
      <p className="text-xs text-muted-foreground" data-testid="before-first-shift-note">
        Cash taken before the first shift opened is already in its opening count, so it is counted once.
      </p>
    </>
  );
}

/** How expected cash is made up, so that the drawer can be checked by hand. */
function ExpectedCashMakeUp({ report }: { report: ZReport }) {
  return (
    <div className="space-y-0.5 text-xs text-muted-foreground" data-testid="expected-cash-make-up">
      <Row label="Opening Cash" value={formatCurrency(report.openingCash)} />
      <Row label="+ Cash Sales" value={formatCurrency(report.cashSalesTotal)} />
      {report.cashRefundTotal > 0 && <Row label="- Cash Refunds" value={formatCurrency(report.cashRefundTotal)} />}
      {report.cashInTotal > 0 && <Row label="+ Cash In" value={formatCurrency(report.cashInTotal)} />}
      {report.cashOutTotal > 0 && <Row label="- Cash Out" value={formatCurrency(report.cashOutTotal)} />}
      <BeforeFirstShift report={report} />
    </div>
  );
}

function CashReconciliation({ report, amended }: { report: ZReport; amended?: boolean }) {
  return (
    <Section title={amended && report.amendmentCount > 0 ? `Cash Reconciliation (Amended ${report.amendmentCount}x)` : 'Cash Reconciliation'}>
      {report.openingCash > 0 && <Row label="Opening Cash" value={formatCurrency(report.openingCash)} />}
      {report.cashSalesTotal !== 0 && <Row label="+ Cash Sales" value={formatCurrency(report.cashSalesTotal)} />}
      {report.cashRefundTotal > 0 && <Row label="- Cash Refunds" value={formatCurrency(report.cashRefundTotal)} />}
      {report.cashInTotal > 0 && <Row label="+ Cash In" value={formatCurrency(report.cashInTotal)} />}
      {report.cashOutTotal > 0 && <Row label="- Cash Out" value={formatCurrency(report.cashOutTotal)} />}
      <BeforeFirstShift report={report} />
      <Row label="Expected Cash" value={formatCurrency(report.expectedCash)} />
      {report.overpaidTotal > 0 && <Row label="Overpaid, to Refund" value={formatCurrency(report.overpaidTotal)} className="text-destructive" />}
      <Row label="Declared Cash" value={formatCurrency(report.declaredCash ?? 0)} />
      <VarianceLine label="Variance" variance={report.cashVariance ?? 0} />
    </Section>
  );
}

function Review({ report, date, historical, onOpenReports }: { report: ZReport; date: string; historical: boolean; onOpenReports?: () => void }) {
  const closed = report.status === 'closed';
  const unsettled = useQuery({ queryKey: reportKeys.unsettledOrders(date), queryFn: () => reportApi.getUnsettledOrdersCount(date), staleTime: 10_000, enabled: !closed });
  const pastDays = useQuery({ queryKey: reportKeys.unsettledDates, queryFn: () => reportApi.getUnsettledDates(), staleTime: 60_000, enabled: !closed && !historical });
  const prior = useQuery({ queryKey: reportKeys.priorPeriod(date), queryFn: () => reportApi.getPriorPeriodAdjustments(date), staleTime: 30_000 });
  const amendments = useQuery({
    queryKey: reportKeys.amendments(date),
    queryFn: () => reportApi.getZReportAmendments(date),
    enabled: closed && report.amendmentCount > 0,
  });
  const payments = paymentMoneyLines(report.paymentBreakdown, report.paymentRefundBreakdown);
  // A part of the net received, and so net of the same refunds: what stayed on accounts.
  const credit = creditKept(report.paymentBreakdown, report.paymentRefundBreakdown);
  const waiting = unsettled.data?.totalUnsettled ?? 0;
  const days = pastDays.data ?? [];
  return (
    <div className="space-y-3">
      {closed && (
        <div className="rounded-md border border-green-600 bg-green-50 p-3 text-sm dark:bg-green-950">
          <p className="font-semibold">Day already closed</p>
          <p>
            by {report.closedByName} at {report.closedAt ? dayMonthYearTime(report.closedAt) : ''}
          </p>
        </div>
      )}
      {!closed && waiting > 0 && (
        <div className="rounded-md border border-amber-500 p-3 text-sm">
          <p className="font-semibold">Warning: {waiting} unsettled order(s)</p>
          <p>
            {unsettled.data?.activeCount ?? 0} active, {unsettled.data?.heldCount ?? 0} held: these orders will not be included in the settlement.
          </p>
        </div>
      )}
      {report.totalOrders === 0 && (
        <div className="rounded-md border p-3 text-sm">
          <p className="font-semibold">Nil Business Activity</p>
          <p>No orders were placed on this day.</p>
        </div>
      )}
      {!closed && historical && (
        <div className="rounded-md border border-amber-500 p-3 text-sm">
          <p className="font-semibold">Unclosed report</p>
          <p>This day was not settled. You can close it now with a cash declaration.</p>
        </div>
      )}
      {!closed && !historical && days.length > 0 && (
        <div className="rounded-md border border-amber-500 p-3 text-sm">
          <p className="font-semibold">{days.length} previous day(s) not settled</p>
          {days.slice(0, 5).map((d) => (
            <Row key={d.date} label={dayMonthYear(d.date)} value={`${counted(d.orderCount, 'order')} · ${formatCurrency(d.grossSales)}`} />
          ))}
          {days.length > 5 && <p>...and {days.length - 5} more</p>}
          {onOpenReports ? (
            <button type="button" className="text-left text-primary underline" onClick={onOpenReports}>
              Go to Z-Report History to settle past days →
            </button>
          ) : (
            <p>Settle past days from Reports → Z-Report History.</p>
          )}
        </div>
      )}
      {report.noShiftOpened && (
        <div className="rounded-md border p-3 text-sm">
          <p className="font-semibold">No shift opened</p>
          <p>Opening cash is {formatContext.displaySymbol}0 because no shift was started.</p>
        </div>
      )}
      <Section title="Order Summary">
        <Row label="Total Orders" value={report.totalOrders} />
        <Row label="Completed" value={report.completedOrders} />
        {/* An order refunded in full on its own day is cancelled with its refund: it counts here, and says so. */}
        <Row label={CANCELLED_LABEL} value={report.cancelledOrders} />
        {report.voidCount > 0 && <Row label={ITEMS_CANCELLED_LABEL} value={report.voidCount} />}
        {report.refundCount > 0 && <Row label="Refunds" value={report.refundCount} />}
        {report.refundCount > 0 && <Row label="Refund Amount" value={formatCurrency(report.refundAmount)} />}
        {/* The refunds in their two parts: the full refunds of the day, out of the sales with their cancelled orders,
            and the notes that come off the sales under Credit Notes and Refunds. */}
        {refundParts(report).map((part) => (
          <Row key={part.label} label={part.label} value={formatCurrency(part.amount)} className="pl-3 text-muted-foreground" />
        ))}
        {report.unsettledOrders > 0 && <Row label="Open (not in total)" value={report.unsettledOrders} />}
      </Section>
      {/* Each section's lines add up, by their signs, to the line that closes it; an indented line is a part of the one above. */}
      <Section title="Sales Summary">
        <Row label="Gross Sales" value={formatCurrency(report.grossSales)} />
        <Row label="Subtotal" value={formatCurrency(report.subtotal)} className="pl-3" />
        {report.serviceChargeTotal > 0 && <Row label="Service Charge" value={formatCurrency(report.serviceChargeTotal)} className="pl-3" />}
        {report.packagingChargeTotal > 0 && <Row label="Packaging Charge" value={formatCurrency(report.packagingChargeTotal)} className="pl-3" />}
        <Row label="Tax (CGST + SGST)" value={formatCurrency(report.taxTotal)} className="pl-3" />
        {(report.aggregatorOrderTax > 0 || report.exemptOrderCount > 0) && (
          <>
            <Row label="Direct Orders" value={formatCurrency(report.directOrderTax)} className="pl-6 text-muted-foreground" />
            <Row label="Aggregator (Dine-in)" value={formatCurrency(report.aggregatorOrderTax)} className="pl-6 text-muted-foreground" />
          </>
        )}
        {report.exemptOrderCount > 0 && <Row label="9(5) Exempt" value={`${report.exemptOrderCount} · ${formatCurrency(report.exemptOrderAmount)}`} className="pl-6 text-muted-foreground" />}
        {report.vatTotal > 0 && <Row label="VAT (Liquor)" value={formatCurrency(report.vatTotal)} className="pl-3" />}
        {report.roundOffTotal !== 0 && <Row label="Round Off" value={formatCurrency(report.roundOffTotal)} className="pl-3" />}
        <Row label="Less Tax" value={negative(report.taxTotal + report.vatTotal)} />
        <Row label="Discounts" value={negative(report.discountTotal)} />
        {report.manualDiscountTotal > 0 && <Row label="Staff/Manual" value={negative(report.manualDiscountTotal)} className="pl-3" />}
        {report.offerDiscountTotal > 0 && <Row label="Offers/Promo" value={negative(report.offerDiscountTotal)} className="pl-3" />}
        <Row label="Net Sales" value={formatCurrency(report.netSales)} className="border-t pt-1 font-semibold" />
        {/* Points paid part of some bills: a payment, no part of the sum above. */}
        {report.loyaltyRedemptionTotal > 0 && <Row label="Paid with Points" value={formatCurrency(report.loyaltyRedemptionTotal)} className="pl-3 text-muted-foreground" />}
      </Section>
      {/* The notes that came off the net: a whole refund of the day is a cancelled order, outside the sales already. A note holds its tax, which comes off the tax, not the net. */}
      {report.refundsOffSalesCount > 0 && (
        <Section title="Credit Notes and Refunds">
          <Row label="Net Sales" value={formatCurrency(report.netSales)} />
          {/* The notes' value as the tax return files it; a bill refunded whole gave its round-off back too, on a line of its own. */}
          <Row label={`Notes Before Tax (${report.refundsOffSalesCount})`} value={negative(report.refundsOffSalesAmount - report.refundTaxTotal - report.refundsOffSalesRoundOff)} />
          {Math.abs(report.refundsOffSalesRoundOff) > 0.005 && <Row label="Notes' Round Off" value={formatCurrency(-report.refundsOffSalesRoundOff)} />}
          <Row label="Net After Refunds" value={formatCurrency(report.netAfterRefunds)} className="border-t pt-1 font-semibold" />
          <Row label="Tax" value={formatCurrency(report.taxTotal + report.vatTotal)} className="pt-2" />
          <Row label="Tax Reversed" value={negative(report.refundTaxTotal)} />
          <Row label="Tax After Refunds" value={formatCurrency(report.taxAfterRefunds)} className="border-t pt-1 font-semibold" />
        </Section>
      )}
      {payments.length > 0 && (
        <Section title="Payment Breakdown">
          {payments.map((line, i) => (
            <Row key={`${line.label}-${i}`} label={line.label} value={formatCurrency(line.amount)} className={mergeClasses(line.indent && 'pl-3', line.total && 'font-semibold')} />
          ))}
          {credit > 0 && (
            <>
              <Row label="of which Credit (Khata)" value={formatCurrency(credit)} />
              <p className="text-xs text-muted-foreground">Deferred revenue — not collected at time of sale</p>
            </>
          )}
        </Section>
      )}
      {(prior.data?.totalCount ?? 0) > 0 && (
        <Section title="Prior Period Adjustments">
          {prior.data?.adjustments.map((a) => (
            <Row key={a.creditNoteNumber} label={`${a.creditNoteNumber} (${a.originalOrderNumber}, ${a.originalInvoiceDate})`} value={negative(a.totalAmount)} />
          ))}
        </Section>
      )}
      <div className="rounded-md bg-muted p-3">
        <Row label="Expected Cash in Drawer" value={formatCurrency(report.expectedCash)} className="font-semibold" />
        <ExpectedCashMakeUp report={report} />
      </div>
      {closed && report.declaredCash !== null && <CashReconciliation report={report} amended />}
      {closed && (amendments.data?.length ?? 0) > 0 && (
        <Section title="Amendment History">
          {amendments.data?.map((a) => (
            <div key={a.id} className="space-y-0.5 border-t pt-1 text-sm first:border-t-0" data-testid="amendment">
              <p className="font-medium">
                Amendment #{a.amendmentNumber} · {dayMonthYearTime(a.createdAt)}
              </p>
              <p>
                {formatCurrency(a.oldDeclaredCash)} → {formatCurrency(a.newDeclaredCash)}
              </p>
              <p>Variance: {formatCurrency(a.newCashVariance)}</p>
              <p>
                {a.reason} — {a.amendedByName}
              </p>
              {breakdownPairs(a.denominationBreakdown).length > 0 && (
                <p className="text-xs text-muted-foreground">
                  {breakdownPairs(a.denominationBreakdown)
                    .map(([value, count]) => `${count}×${formatContext.displaySymbol}${value}`)
                    .join(', ')}
                </p>
              )}
            </div>
          ))}
        </Section>
      )}
    </div>
  );
}

export function DayEndSettlementDialog({ open, onClose, date: givenDate, onOpenReports }: DayEndSettlementDialogProps) {
  const client = useQueryClient();
  const settings = useSettings().data;
  const businessDate = useQuery({ queryKey: reportKeys.businessDate, queryFn: () => settingsApi.getBusinessDate(), staleTime: 60_000, enabled: open });
  // The day being settled stays the one the dialog opened on: a close moves the
  // business date on, and the dialog must still show the day it closed.
  const [openedOn, setOpenedOn] = useState<string | null>(null);
  useEffect(() => {
    if (!open) setOpenedOn(null);
    else if (!openedOn && businessDate.data) setOpenedOn(businessDate.data);
  }, [open, openedOn, businessDate.data]);
  const date = givenDate ?? openedOn ?? businessDate.data ?? '';
  const historical = Boolean(givenDate) && Boolean(businessDate.data) && date !== businessDate.data;
  const [step, setStep] = useState<Step>('review');
  const [counts, setCounts] = useState<Counts>({});
  const [notes, setNotes] = useState('');
  const [reason, setReason] = useState('');
  const [held, setHeld] = useState<ZReport | null>(null);
  const [generated, setGenerated] = useState<ZReport | null>(null);
  const [confirmingVariance, setConfirmingVariance] = useState(false);
  const thermal = useThermalPrint();
  const stored = useQuery({ queryKey: reportKeys.zReport(date), queryFn: () => reportApi.getZReport(date), enabled: open && Boolean(date), staleTime: 5_000 });
  const generatedFor = useRef<string | null>(null);

  const generate = useMutation({ mutationFn: () => reportApi.generateZReport(date), onSuccess: setGenerated });

  useEffect(() => {
    if (!open) {
      generatedFor.current = null;
      return;
    }
    setStep('review');
    setCounts({});
    setNotes('');
    setReason('');
    setHeld(null);
    setGenerated(null);
    setConfirmingVariance(false);
  }, [open, date]);

  useEffect(() => {
    if (!open || !date || !stored.isSuccess || generatedFor.current === date) return;
    generatedFor.current = date;
    if (stored.data?.status !== 'closed') generate.mutate();
  }, [open, date, stored.isSuccess, stored.data, generate]);

  // A report generated here is newer than the one stored when the dialog opened.
  const report = held ?? generated ?? stored.data ?? null;
  const closed = report?.status === 'closed';
  useEffect(() => {
    if (closed && step === 'count') setStep('review');
  }, [closed, step]);

  // Every payment, refund or cash entry moves the day's figures: the open report
  // is generated again, so that the count is always against the present figure.
  const regenerate = () => {
    if (open && date && report && report.status !== 'closed' && (step === 'review' || step === 'count') && !generate.isPending) generate.mutate();
  };
  useGuardedEvent('day:figures_changed', regenerate, [open, date, report?.status, step]);
  useGuardedEvent('sync:payment-created', regenerate, [open, date, report?.status, step]);
  useGuardedEvent('sync:payment-cancelled', regenerate, [open, date, report?.status, step]);

  const denominations = formatContext.denominations;
  const total = declaredTotal(counts, denominations);
  const overLimit = total > MAX_DECLARED_CASH;
  useEffect(() => setConfirmingVariance(false), [counts]);
  const refresh = () => client.invalidateQueries({ queryKey: reportKeys.all });

  const proceed = useMutation({
    mutationFn: () => reportApi.generateZReport(date),
    onSuccess: (fresh) => {
      setGenerated(fresh);
      setStep('count');
    },
    onError: (e) => notify.error(`Failed to refresh data: ${failureText(e) ?? ''}`),
  });

  const afterClose = (closedReport: ZReport) => {
    const s = settings;
    if (!s) return;
    if (s.backupEnabled && s.backupFolderPath) {
      dayCloseApi
        .createDatabaseBackup()
        .then((b) => notify.success(`Database backup created: ${b.filename}`))
        .catch((e) => notify.error(`Auto-backup failed: ${failureText(e) ?? ''}`));
    }
    if (s.autoExportEnabled && s.autoExportPath) {
      void runAutoExport(closedReport.reportDate).then(({ exported, errors }) => {
        if (exported.length > 0) notify.success(`Auto-exported ${exported.length} report(s)`);
        if (errors.length > 0) notify.warning(`Auto-export: ${errors.length} error(s)`, { description: errors.join('\n') });
      });
    }
    if (s.autoPrintZReport) {
      printerApi
        .printZReport(closedReport.reportDate)
        .then((r) => (r.success ? notify.success('Z-Report auto-printed') : notify.error(r.error ? formatPrinterError(r.error) : 'Auto-print failed')))
        .catch(() => undefined);
    }
  };

  const close = useMutation({
    mutationFn: async () => {
      // The figures again just before the close: a sale since the count moves expected cash.
      const fresh = await reportApi.generateZReport(date);
      if (report && Math.abs(fresh.expectedCash - report.expectedCash) > 0.005) {
        setGenerated(fresh);
        throw new Error(`Expected cash is now ${formatCurrency(fresh.expectedCash)} after recent transactions. Check the count and close again.`);
      }
      setGenerated(fresh);
      const breakdown = denominationBreakdown(counts, denominations);
      return reportApi.closeZReport(date, {
        declaredCash: total,
        ...(notes.trim() ? { notes: notes.trim() } : {}),
        ...(breakdown ? { denominationBreakdown: breakdown } : {}),
      });
    },
    onSuccess: (closedReport) => {
      setHeld(closedReport);
      setStep('done');
      notify.success('Day closed successfully');
      void refresh();
      afterClose(closedReport);
    },
    onError: (e) => notify.error(`Failed to close day: ${failureText(e) ?? ''}`),
  });

  const amend = useMutation({
    mutationFn: () => reportApi.amendZReport(date, { declaredCash: total, reason: reason.trim(), denominationBreakdown: denominationBreakdown(counts, denominations) ?? null }),
    onSuccess: (amended) => {
      setHeld(amended);
      setCounts({});
      setReason('');
      setStep('review');
      notify.success('Cash declaration amended successfully');
      void refresh();
    },
    onError: (e) => notify.error(`Amendment failed: ${failureText(e) ?? ''}`),
  });

  const closeDay = () => {
    if (!report || overLimit) return;
    if (!confirmingVariance && varianceNeedsConfirmation(total, report.expectedCash)) {
      setConfirmingVariance(true);
      return;
    }
    close.mutate();
  };

  const submitAmendment = () => {
    if (overLimit) return;
    if (!reason.trim()) {
      notify.error('Amendment reason is required');
      return;
    }
    amend.mutate();
  };

  const printZ = () => void thermal.start(zReportPrintJob(date), settings?.printPreviewEnabled ?? true);
  const steps: [Step, string][] = [
    ['review', 'Review'],
    ['count', 'Cash Count'],
    ['done', 'Done'],
  ];

  let body: ReactNode;
  if (!report) body = <p className="py-8 text-center text-muted-foreground">{generate.isPending || stored.isLoading ? 'Generating Z-Report...' : 'No report data available.'}</p>;
  else if (step === 'review') body = <Review report={report} date={date} historical={historical} onOpenReports={onOpenReports} />;
  else if (step === 'count' || step === 'amend')
    body = (
      <div className="space-y-3">
        {step === 'amend' && <Row label="Current Declared Cash" value={formatCurrency(report.declaredCash ?? 0)} />}
        <div className="rounded-md bg-muted p-3">
          <Row label={step === 'amend' ? 'Expected Cash' : 'Expected Cash in Drawer'} value={formatCurrency(report.expectedCash)} className="font-semibold" />
        </div>
        <h3 className="text-sm font-semibold">{step === 'amend' ? 'Recount cash by denomination' : 'Count cash by denomination'}</h3>
        <CashCountRows counts={counts} onChange={setCounts} />
        {step === 'count' ? (
          <label className="block space-y-1 text-sm">
            <span>Notes (optional)</span>
            <textarea value={notes} onChange={(e) => setNotes(e.target.value)} placeholder="Any notes about the cash count..." className="min-h-16 w-full rounded-md border bg-background p-2" />
          </label>
        ) : (
          <label className="block space-y-1 text-sm">
            <span>
              Reason for amendment <span className="text-red-600">*</span>
            </span>
            <input value={reason} onChange={(e) => setReason(e.target.value)} placeholder={`e.g. Miscounted ${formatContext.displaySymbol}500 notes...`} className="h-11 w-full rounded-md border bg-background px-2" />
          </label>
        )}
        <div className="space-y-1 rounded-md border p-3" data-testid="cash-totals">
          <Row label={step === 'amend' ? 'New Declared Total' : 'Declared Total'} value={formatCurrency(total)} className="font-semibold" />
          <Row label="Expected Cash" value={formatCurrency(report.expectedCash)} />
          <VarianceLine label={step === 'amend' ? 'New Variance' : 'Variance'} variance={total - report.expectedCash} />
        </div>
        {overLimit && (
          <p role="alert" className="text-sm text-red-600">
            Declared total cannot be above {formatCurrency(MAX_DECLARED_CASH)}. Check the counts.
          </p>
        )}
        {confirmingVariance && (
          <div role="alert" className="rounded-md border border-amber-500 p-3 text-sm">
            <p className="font-semibold">Large variance</p>
            <p>
              The variance of {formatCurrency(total - report.expectedCash)} is more than {VARIANCE_CONFIRM_SHARE * 100}% of expected cash. Recount the drawer, or close the day with
              this count.
            </p>
          </div>
        )}
      </div>
    );
  else
    body = (
      <div className="space-y-3">
        <div className="text-center">
          <p className="text-lg font-semibold text-green-600">Day Closed Successfully</p>
          <p className="text-sm text-muted-foreground">Settlement complete for {dayMonthYear(report.reportDate)}</p>
        </div>
        <CashReconciliation report={report} />
        <div className="grid grid-cols-3 gap-2 text-center text-sm">
          <div className="rounded-md border p-2">
            <p className="text-muted-foreground">Orders</p>
            <p className="font-semibold">{report.completedOrders}</p>
          </div>
          {/* With refunds the day's figures are those the review closed on, after its credit notes. */}
          <div className="rounded-md border p-2">
            <p className="text-muted-foreground">{report.refundCount > 0 ? 'Net After Refunds' : 'Net Sales'}</p>
            <p className="font-semibold">{formatCurrency(report.refundCount > 0 ? report.netAfterRefunds : report.netSales)}</p>
          </div>
          <div className="rounded-md border p-2">
            <p className="text-muted-foreground">{report.refundCount > 0 ? 'Tax After Refunds' : 'Tax Collected'}</p>
            <p className="font-semibold">{formatCurrency(report.refundCount > 0 ? report.taxAfterRefunds : report.taxTotal)}</p>
          </div>
        </div>
        <p className="text-center text-sm text-muted-foreground">
          Closed by {report.closedByName} at {report.closedAt ? dayMonthYearTime(report.closedAt) : ''}
        </p>
      </div>
    );

  const printButton = (
    <Button variant="outline" onClick={printZ} disabled={thermal.printing}>
      {thermal.printing ? 'Printing...' : 'Print Z-Report'}
    </Button>
  );
  let footer: ReactNode;
  if (step === 'review' && !closed)
    footer = (
      <>
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button onClick={() => proceed.mutate()} disabled={!report || generate.isPending || proceed.isPending}>
          {proceed.isPending ? 'Refreshing...' : 'Proceed to Cash Count'}
        </Button>
      </>
    );
  else if (step === 'review')
    footer = (
      <>
        <Button variant="outline" onClick={onClose}>
          Close
        </Button>
        <Button
          variant="outline"
          onClick={() => {
            setCounts({});
            setReason('');
            setStep('amend');
          }}
        >
          Amend Cash Declaration
        </Button>
        {printButton}
      </>
    );
  else if (step === 'count')
    footer = (
      <>
        <Button variant="outline" onClick={() => setStep('review')}>
          Back
        </Button>
        <Button onClick={closeDay} disabled={close.isPending || overLimit}>
          {close.isPending ? 'Closing...' : confirmingVariance ? 'Close Day Anyway' : 'Close Day'}
        </Button>
      </>
    );
  else if (step === 'amend')
    footer = (
      <>
        <Button variant="outline" onClick={() => setStep('review')}>
          Back
        </Button>
        <Button onClick={submitAmendment} disabled={amend.isPending || reason === '' || overLimit}>
          {amend.isPending ? 'Submitting...' : 'Submit Amendment'}
        </Button>
      </>
    );
  else
    footer = (
      <>
        <Button onClick={onClose}>Done</Button>
        {printButton}
      </>
    );

  return (
    <>
      <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
        <DialogContent className="flex max-h-[90vh] max-w-2xl flex-col">
          <DialogHeader>
            <DialogTitle>Day-End Settlement — {dayMonthYear(date)}</DialogTitle>
          </DialogHeader>
          {step !== 'amend' && (
            <ol className="flex gap-2 text-xs" aria-label="Steps">
              {steps.map(([s, label], i) => (
                <li key={s} aria-current={step === s ? 'step' : undefined} className={mergeClasses('rounded-full px-3 py-1', step === s ? 'bg-primary text-primary-foreground' : 'bg-muted')}>
                  {i + 1} {label}
                </li>
              ))}
            </ol>
          )}
          <div className="min-h-0 flex-1 overflow-y-auto pr-1">{body}</div>
          <DialogFooter className="flex-row flex-wrap gap-2">{footer}</DialogFooter>
        </DialogContent>
      </Dialog>
      <PrintPreviewDialog open={thermal.preview.open} onClose={thermal.close} title={thermal.preview.title} content={thermal.preview.text} onPrint={thermal.print} printing={thermal.printing} keepLines />
    </>
  );
}
