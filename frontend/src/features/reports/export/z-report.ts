// A stored Z report as a workbook and a PDF.
import type { ConsolidatedZReport, ZReport } from '@/lib/bindings';
import { exportNames } from './catalogue';
import { salesLines, type ExportContext, type Line } from './day-end';
import { PdfReport } from './pdf';
import { creditNoteLines, invoicedReturn, invoicedSerials, paymentMoneyLines, shiftLines } from './breakdowns';
import { saveReportFile } from './save';
import { documentAmount, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

type Money = Line;

const when = (cond: boolean, line: Money): Money[] => (cond ? [line] : []);

// The sales as the printed Z lists them, each line's sign adding it to the net; the points that paid part of some bills
// are a payment, no part of that sum, and stand under the net as what it holds of them.
function zSalesLines(z: ZReport): Money[] {
  return [
    ...salesLines({
      grossSales: z.grossSales,
      subtotal: z.subtotal,
      foodSubtotal: z.foodSubtotal,
      liquorSubtotal: z.liquorSubtotal,
      serviceCharge: z.serviceChargeTotal,
      packagingCharge: z.packagingChargeTotal,
      tax: z.taxTotal,
      cgst: z.cgstTotal,
      sgst: z.sgstTotal,
      vat: z.vatTotal,
      roundOff: z.roundOffTotal,
      discounts: z.discountTotal,
      manualDiscounts: z.manualDiscountTotal,
      offerDiscounts: z.offerDiscountTotal,
      netSales: z.netSales,
    }),
    ...when(z.loyaltyRedemptionTotal > 0, ['  Paid with Points', z.loyaltyRedemptionTotal]),
  ];
}

// Expected cash with its parts, each shown when it moved the drawer and signed as it moved it, so that they add up to it.
function cashLines(z: ZReport): Money[] {
  return [
    ['Opening Cash', z.openingCash],
    ...when(z.cashSalesTotal !== 0, ['Cash Sales', z.cashSalesTotal]),
    ...when(z.cashRefundTotal > 0, ['Cash Refunds', -z.cashRefundTotal]),
    ...when(z.cashInTotal > 0, ['Cash In', z.cashInTotal]),
    ...when(z.cashOutTotal > 0, ['Cash Out', -z.cashOutTotal]),
    ...when(Boolean(z.cashBeforeFirstShift), ["In First Shift's Opening Count", -z.cashBeforeFirstShift]),
    ['Expected Cash', z.expectedCash],
    ...when(z.overpaidTotal > 0, ['Overpaid, to Refund', z.overpaidTotal]),
    ...(z.declaredCash !== null ? [['Declared Cash', z.declaredCash] as Money, ['Variance', z.cashVariance ?? 0] as Money] : []),
  ];
}

// Each method as taken, refunded and kept, closing on what they kept, as the printed Z.
const paymentRows = (z: Pick<ZReport, 'paymentBreakdown' | 'paymentRefundBreakdown'> | Pick<ConsolidatedZReport, 'paymentBreakdown' | 'paymentRefundBreakdown'>): Money[] =>
  paymentMoneyLines(z.paymentBreakdown, z.paymentRefundBreakdown).map((l): Money => [l.indent ? `  ${l.label}` : l.label, l.amount]);

const showsAggregatorTax = (z: ZReport) => z.aggregatorOrderTax > 0 || z.exemptOrderCount > 0;

export function zReportWorkbook(z: ZReport, ctx: ExportContext): Workbook {
  const rows: Row[] = [...headingBlock(ctx.heading, 'Z-Report', reportDate(z.reportDate))];
  if (z.terminalId) rows.push(['Terminal', z.terminalId]);
  rows.push([]);
  const money = (lines: Money[]): Row[] => lines.map(([l, v]) => [l, workbookAmount(v)]);
  rows.push(
    ['Order Summary'],
    ['Metric', 'Value'],
    ['Total Orders', z.totalOrders],
    ['Completed Orders', z.completedOrders],
    ['Cancelled/Full Refunds', z.cancelledOrders],
    ['Items Cancelled/Reduced', z.voidCount],
    ['Refunds', z.refundCount],
    ['Refund Amount', workbookAmount(z.refundAmount)],
    [],
    ['Sales Summary'],
    ['Metric', 'Amount'],
    ...money(zSalesLines(z)),
    [],
  );
  if (z.refundsOffSalesCount > 0) rows.push(['Credit Notes'], ['Metric', 'Amount'], ...money(creditNoteLines(z)), []);
  if (showsAggregatorTax(z)) {
    rows.push(['Aggregator Tax'], ...money([['Direct Order Tax', z.directOrderTax], ['Aggregator Order Tax', z.aggregatorOrderTax]]), ['Exempt Orders', z.exemptOrderCount], ['Exempt Amount', workbookAmount(z.exemptOrderAmount)], []);
  }
  const payments = paymentRows(z);
  if (payments.length > 0) rows.push(['Payment Breakdown'], ['Method', 'Amount'], ...money(payments), []);
  rows.push(['Cash Reconciliation'], ['Metric', 'Amount'], ...money(cashLines(z)), []);
  const shifts = shiftLines(z.shiftBreakdown);
  if (shifts.length > 0) {
    rows.push(['Shift Breakdown'], ['Staff', 'Time', 'Orders', 'Sales', 'Variance']);
    for (const s of shifts) {
      rows.push([s.staffName, `${s.startTime} - ${s.endTime}`, s.totalOrders, workbookAmount(s.totalSales), workbookAmount(s.cashVariance)]);
      for (const [method, amount] of Object.entries(s.paymentBreakdown ?? {})) {
        if (amount > 0) rows.push(['', `  ${method}`, '', workbookAmount(amount), '']);
      }
      // The refunds the shift paid back, so that the shifts add up to the payment breakdown above.
      for (const [method, amount] of Object.entries(s.refundBreakdown ?? {})) {
        if (amount > 0) rows.push(['', `  ${method} refunded`, '', workbookAmount(-amount), '']);
      }
    }
    rows.push([]);
  }
  if (z.amendmentCount > 0) rows.push(['Amendments', z.amendmentCount]);
  rows.push(['Status', z.status]);
  if (z.closedByName) rows.push(['Closed By', z.closedByName]);
  if (z.closedAt) rows.push(['Closed At', z.closedAt]);
  return new Workbook().add('Summary', rows, [22, 16]);
}

export function zReportPdf(z: ZReport, ctx: ExportContext): PdfReport {
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Z-Report', z.reportDate);
  if (z.terminalId) pdf.note(`Terminal: ${z.terminalId}`, 11, 100);
  const amount = (v: number) => documentAmount(v, ctx.money);
  const money = (lines: Money[]) => lines.map(([l, v]) => [l, amount(v)]);
  pdf.firstSection('Order Summary', ['Metric', 'Value'], [
    ['Total Orders', String(z.totalOrders)],
    ['Completed Orders', String(z.completedOrders)],
    ['Cancelled/Full Refunds', String(z.cancelledOrders)],
    ['Items Cancelled/Reduced', String(z.voidCount)],
    ['Refunds', `${z.refundCount} (${amount(z.refundAmount)})`],
  ]);
  pdf.section('Sales Summary', ['Metric', 'Amount'], money(zSalesLines(z)));
  if (z.refundsOffSalesCount > 0) pdf.section('Credit Notes', ['Metric', 'Amount'], money(creditNoteLines(z)));
  if (showsAggregatorTax(z)) {
    pdf.section('Aggregator Tax', ['Metric', 'Amount'], [
      ['Direct Order Tax', amount(z.directOrderTax)],
      ['Aggregator Order Tax', amount(z.aggregatorOrderTax)],
      ['Exempt Orders', String(z.exemptOrderCount)],
      ['Exempt Amount', amount(z.exemptOrderAmount)],
    ]);
  }
  const payments = paymentRows(z);
  if (payments.length > 0) pdf.section('Payment Breakdown', ['Method', 'Amount'], money(payments));
  pdf.section('Cash Reconciliation', ['Metric', 'Amount'], money(cashLines(z)));
  const shifts = shiftLines(z.shiftBreakdown);
  if (shifts.length > 0) {
    pdf.section(
      'Shift Breakdown',
      ['Staff', 'Time', 'Orders', 'Sales', 'Variance'],
      shifts.map((s) => [s.staffName, `${s.startTime} - ${s.endTime}`, String(s.totalOrders), amount(s.totalSales), amount(s.cashVariance)]),
    );
  }
  if (z.amendmentCount > 0) pdf.line(`Amended ${z.amendmentCount} time(s)`, 10, [180, 120, 0]);
  pdf.line(`Status: ${z.status}`);
  if (z.closedByName) pdf.line(`Closed by: ${z.closedByName}`);
  if (z.closedAt) pdf.line(`Closed at: ${z.closedAt}`);
  return pdf;
}

/** Null when the day has no Z report: no file is made. */

export async function exportZReportToExcel(z: ZReport | null, ctx: ExportContext): Promise<boolean> {
  if (!z) return false;
  return saveReportFile(exportNames.zReport(z.reportDate), 'excel', zReportWorkbook(z, ctx).bytes());
}

export async function exportZReportToPDF(z: ZReport | null, ctx: ExportContext): Promise<boolean> {
  if (!z) return false;
  return saveReportFile(exportNames.zReport(z.reportDate), 'pdf', zReportPdf(z, ctx).bytes());
}

function consolidatedSales(r: ConsolidatedZReport): Money[] {
  return salesLines({
    grossSales: r.grossSales,
    subtotal: r.subtotal,
    foodSubtotal: r.foodSubtotal,
    liquorSubtotal: r.liquorSubtotal,
    serviceCharge: r.serviceChargeTotal,
    packagingCharge: r.packagingChargeTotal,
    tax: r.taxTotal,
    cgst: r.cgstTotal,
    sgst: r.sgstTotal,
    vat: r.vatTotal,
    roundOff: r.roundOffTotal,
    discounts: r.discountTotal,
    manualDiscounts: 0,
    offerDiscounts: 0,
    netSales: r.netSales,
  });
}

// The drawers together as the Consolidated tab shows them: what they opened with, what the bills and the entries by
// hand moved, signed as they moved it, to what they are expected to hold; then what was counted against that.
function consolidatedCash(r: ConsolidatedZReport): Money[] {
  return [
    ['Total Opening Cash', r.totalOpeningCash],
    ['Cash Sales less Refunds', r.totalExpectedCash - r.totalOpeningCash - r.totalCashIn + r.totalCashOut],
    ...when(r.totalCashIn > 0, ['Total Cash In', r.totalCashIn]),
    ...when(r.totalCashOut > 0, ['Total Cash Out', -r.totalCashOut]),
    ['Total Expected Cash', r.totalExpectedCash],
    ...(r.totalDeclaredCash > 0 ? [['Total Declared Cash', r.totalDeclaredCash] as Money, ['Total Variance', r.totalCashVariance] as Money] : []),
  ];
}

const settlementLine = (r: ConsolidatedZReport) => `${r.closedTerminalsCount}/${r.terminalsCount} terminals settled`;

// The day's bills invoiced on another calendar day, in its sales and filed by their invoice date: one row per date.
const APART_HEAD = ['Invoice Date', 'Bills', 'Serials', 'Value', 'Tax', 'Return'];
const apartRows = (r: ConsolidatedZReport) =>
  r.invoicesDatedApart.map((i) => [reportDate(i.invoiceDate), i.bills, invoicedSerials(i), i.value, i.tax, invoicedReturn(i) ?? `Same month: return ${i.returnPeriod}`] as const);
const CONSOLIDATED_TITLE = 'Consolidated Z-Report (All Terminals)';

export function consolidatedZReportWorkbook(r: ConsolidatedZReport, ctx: ExportContext): Workbook {
  const money = (lines: Money[]): Row[] => lines.map(([l, v]) => [l, workbookAmount(v)]);
  const payments = paymentRows(r);
  const rows: Row[] = [
    ...headingBlock(ctx.heading, CONSOLIDATED_TITLE, reportDate(r.reportDate)),
    ['Settlement', settlementLine(r)],
    [],
    ['Order Summary'],
    ['Metric', 'Value'],
    ['Total Orders', r.totalOrders],
    ['Completed Orders', r.completedOrders],
    ['Cancelled/Full Refunds', r.cancelledOrders],
    [],
    ['Sales Summary'],
    ['Metric', 'Amount'],
    ...money(consolidatedSales(r)),
    [],
    ...(r.refundsOffSalesCount > 0 ? [['Credit Notes'], ['Metric', 'Amount'], ...money(creditNoteLines(r)), []] : []),
    ...(payments.length > 0 ? [['Payment Breakdown'], ['Method', 'Amount'], ...money(payments), []] : []),
    ['Cash Summary'],
    ['Metric', 'Amount'],
    ...money(consolidatedCash(r)),
  ];
  const book = new Workbook().add('Summary', rows, [22, 16]);
  book.add(
    'Terminals',
    [
      ['Terminal', 'Orders', 'Completed', 'Net Sales', 'Tax', 'Opening Cash', 'Expected Cash', 'Declared Cash', 'Cash Variance', 'Status', 'Closed By', 'Closed At'],
      ...r.terminalSummaries.map((t): Row => [
        t.terminalId,
        t.totalOrders,
        t.completedOrders,
        workbookAmount(t.netSales),
        workbookAmount(t.taxTotal),
        workbookAmount(t.openingCash),
        workbookAmount(t.expectedCash),
        t.declaredCash === null ? '' : workbookAmount(t.declaredCash),
        t.cashVariance === null ? '' : workbookAmount(t.cashVariance),
        t.status === 'closed' ? 'Settled' : 'Open',
        t.closedByName ?? '',
        t.closedAt ?? '',
      ]),
    ],
    [12, 10, 10, 14, 12, 14, 14, 14, 14, 10, 16, 20],
  );
  if (r.invoicesDatedApart.length > 0) {
    book.add(
      'Invoiced on Another Date',
      [APART_HEAD, ...apartRows(r).map(([d, n, serials, v, t, ret]): Row => [d, n, serials, workbookAmount(v), workbookAmount(t), ret])],
      [14, 8, 32, 14, 12, 40],
    );
  }
  return book;
}

export function consolidatedZReportPdf(r: ConsolidatedZReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const money = (lines: Money[]) => lines.map(([l, v]) => [l, amount(v)]);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, CONSOLIDATED_TITLE, r.reportDate).note(settlementLine(r), 11, 100);
  pdf.firstSection('Order Summary', ['Metric', 'Value'], [
    ['Total Orders', String(r.totalOrders)],
    ['Completed Orders', String(r.completedOrders)],
    ['Cancelled/Full Refunds', String(r.cancelledOrders)],
  ]);
  pdf.section('Sales Summary', ['Metric', 'Amount'], money(consolidatedSales(r)));
  if (r.refundsOffSalesCount > 0) pdf.section('Credit Notes', ['Metric', 'Amount'], money(creditNoteLines(r)));
  if (r.invoicesDatedApart.length > 0) {
    pdf.section('Invoiced on Another Date', APART_HEAD, apartRows(r).map(([d, n, serials, v, t, ret]) => [d, String(n), serials, amount(v), amount(t), ret]));
  }
  const payments = paymentRows(r);
  if (payments.length > 0) pdf.section('Payment Breakdown', ['Method', 'Amount'], money(payments));
  pdf.section('Cash Summary', ['Metric', 'Amount'], money(consolidatedCash(r)));
  pdf.section(
    'Per-Terminal Breakdown',
    ['Terminal', 'Orders', 'Net Sales', 'Tax', 'Cash Variance', 'Status'],
    r.terminalSummaries.map((t) => [t.terminalId, String(t.totalOrders), amount(t.netSales), amount(t.taxTotal), t.cashVariance === null ? '—' : amount(t.cashVariance), t.status === 'closed' ? 'Settled' : 'Open']),
    { newPageAbove: 200 },
  );
  return pdf;
}

export const exportConsolidatedZReportToExcel = (r: ConsolidatedZReport, ctx: ExportContext) =>
  saveReportFile(exportNames.consolidatedZReport(r.reportDate), 'excel', consolidatedZReportWorkbook(r, ctx).bytes());
export const exportConsolidatedZReportToPDF = (r: ConsolidatedZReport, ctx: ExportContext) =>
  saveReportFile(exportNames.consolidatedZReport(r.reportDate), 'pdf', consolidatedZReportPdf(r, ctx).bytes());
