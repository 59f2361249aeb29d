// A stored Z report as a workbook and a PDF.
import type { ConsolidatedZReport, ZReport } from '@/lib/bindings';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { paymentLines, paymentMoneyLines, shiftLines } from './breakdowns';
import { saveReportFile } from './save';
import { documentAmount, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

type Money = [label: string, value: number];

function salesLines(z: ZReport, pdf: boolean): Money[] {
  const when = (cond: boolean, line: Money): Money[] => (cond ? [line] : []);
  return [
    ['Gross Sales', z.grossSales],
    ...when(z.liquorSubtotal > 0, ['  Food Subtotal', z.foodSubtotal]),
    ...when(z.liquorSubtotal > 0, ['  Liquor Subtotal', z.liquorSubtotal]),
    ['Subtotal', z.subtotal],
    ...when(z.serviceChargeTotal > 0, ['Service Charge', z.serviceChargeTotal]),
    ...when(z.packagingChargeTotal > 0, ['Packaging Charge', z.packagingChargeTotal]),
    ['CGST', z.cgstTotal],
    ['SGST', z.sgstTotal],
    ...when(z.vatTotal > 0, ['VAT (Liquor)', z.vatTotal]),
    ['Discounts', z.discountTotal],
    ...when(z.manualDiscountTotal > 0, ['  Staff/Manual', z.manualDiscountTotal]),
    ...when(z.offerDiscountTotal > 0, ['  Offers/Promo', z.offerDiscountTotal]),
    ...when(z.loyaltyRedemptionTotal > 0, ['Loyalty Redeemed', z.loyaltyRedemptionTotal]),
    ...when(pdf || z.roundOffTotal !== 0, ['Round Off', z.roundOffTotal]),
    ['Net Sales', z.netSales],
  ];
}

// What the day's credit notes took back, so that net sales and tax read as the tax return has them: only the notes
// that came off the net, a whole refund of the day being a cancelled order outside the sales already.
function creditNoteLines(z: ZReport): Money[] {
  return [
    [`Credit Notes (${z.refundsOffSalesCount})`, z.refundsOffSalesAmount],
    ['  Tax Reversed', z.refundTaxTotal],
    ['Net After Refunds', z.netAfterRefunds],
    ['Tax After Refunds', z.taxAfterRefunds],
  ];
}

// Expected cash with its parts, each shown when it moved the drawer, so the owner can add it up by hand.
function cashLines(z: ZReport): Money[] {
  const when = (cond: boolean, line: Money): Money[] => (cond ? [line] : []);
  return [
    ['Opening Cash', z.openingCash],
    ...when(z.cashSalesTotal !== 0, ['Cash Sales', z.cashSalesTotal]),
    ...when(z.cashRefundTotal > 0, ['Cash Refunds', z.cashRefundTotal]),
    ...when(z.cashInTotal > 0, ['Cash In', z.cashInTotal]),
    ...when(z.cashOutTotal > 0, ['Cash Out', z.cashOutTotal]),
    ['Expected Cash', z.expectedCash],
    ...when(z.overpaidTotal > 0, ['Overpaid, to Refund', z.overpaidTotal]),
    ...(z.declaredCash !== null ? [['Declared Cash', z.declaredCash] as Money, ['Variance', z.cashVariance ?? 0] as Money] : []),
  ];
}

// Each method as taken, refunded and kept, closing on what they kept, as the printed Z.
const paymentRows = (z: ZReport): Money[] =>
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
    ['Cancelled Orders', z.cancelledOrders],
    ['Voids', z.voidCount],
    ['Refunds', z.refundCount],
    ['Refund Amount', workbookAmount(z.refundAmount)],
    [],
    ['Sales Summary'],
    ['Metric', 'Amount'],
    ...money(salesLines(z, false)),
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
    ['Cancelled Orders', String(z.cancelledOrders)],
    ['Voids', String(z.voidCount)],
    ['Refunds', `${z.refundCount} (${amount(z.refundAmount)})`],
  ]);
  pdf.section('Sales Summary', ['Metric', 'Amount'], money(salesLines(z, true)));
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
  const when = (cond: boolean, line: Money): Money[] => (cond ? [line] : []);
  return [
    ['Gross Sales', r.grossSales],
    ...when(r.liquorSubtotal > 0, ['  Food Subtotal', r.foodSubtotal]),
    ...when(r.liquorSubtotal > 0, ['  Liquor Subtotal', r.liquorSubtotal]),
    ['Subtotal', r.subtotal],
    ...when(r.serviceChargeTotal > 0, ['Service Charge', r.serviceChargeTotal]),
    ...when(r.packagingChargeTotal > 0, ['Packaging Charge', r.packagingChargeTotal]),
    ['CGST', r.cgstTotal],
    ['SGST', r.sgstTotal],
    ...when(r.vatTotal > 0, ['VAT (Liquor)', r.vatTotal]),
    ['Discounts', r.discountTotal],
    ...when(r.roundOffTotal !== 0, ['Round Off', r.roundOffTotal]),
    ['Net Sales', r.netSales],
  ];
}

function consolidatedCash(r: ConsolidatedZReport): Money[] {
  return [
    ['Total Opening Cash', r.totalOpeningCash],
    ...(r.totalCashIn > 0 ? [['Total Cash In', r.totalCashIn] as Money] : []),
    ...(r.totalCashOut > 0 ? [['Total Cash Out', r.totalCashOut] as Money] : []),
    ['Total Expected Cash', r.totalExpectedCash],
    ...(r.totalDeclaredCash > 0 ? [['Total Declared Cash', r.totalDeclaredCash] as Money, ['Total Variance', r.totalCashVariance] as Money] : []),
  ];
}

const settlementLine = (r: ConsolidatedZReport) => `${r.closedTerminalsCount}/${r.terminalsCount} terminals settled`;
const CONSOLIDATED_TITLE = 'Consolidated Z-Report (All Terminals)';

export function consolidatedZReportWorkbook(r: ConsolidatedZReport, ctx: ExportContext): Workbook {
  const money = (lines: Money[]): Row[] => lines.map(([l, v]) => [l, workbookAmount(v)]);
  const payments = paymentLines(r.paymentBreakdown);
  const rows: Row[] = [
    ...headingBlock(ctx.heading, CONSOLIDATED_TITLE, reportDate(r.reportDate)),
    ['Settlement', settlementLine(r)],
    [],
    ['Order Summary'],
    ['Metric', 'Value'],
    ['Total Orders', r.totalOrders],
    ['Completed Orders', r.completedOrders],
    ['Cancelled Orders', r.cancelledOrders],
    [],
    ['Sales Summary'],
    ['Metric', 'Amount'],
    ...money(consolidatedSales(r)),
    [],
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
  return book;
}

export function consolidatedZReportPdf(r: ConsolidatedZReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const money = (lines: Money[]) => lines.map(([l, v]) => [l, amount(v)]);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, CONSOLIDATED_TITLE, r.reportDate).note(settlementLine(r), 11, 100);
  pdf.firstSection('Order Summary', ['Metric', 'Value'], [
    ['Total Orders', String(r.totalOrders)],
    ['Completed Orders', String(r.completedOrders)],
    ['Cancelled Orders', String(r.cancelledOrders)],
  ]);
  pdf.section('Sales Summary', ['Metric', 'Amount'], money(consolidatedSales(r)));
  const payments = paymentLines(r.paymentBreakdown);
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
