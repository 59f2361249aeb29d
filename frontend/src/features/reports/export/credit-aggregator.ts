// The credit note register and the delivery platforms' orders of a range.
import type { AggregatorReport, CreditNoteReport } from '@/lib/bindings';
import { isGst, taxOnNotes } from '../credit-note-figures';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile } from './save';
import { documentAmount, localDate, pdfPeriod, period, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

export type Figure = [label: string, value: number, kind: 'count' | 'amount'];

/** The notes' tax under the name the screen gives it, with the parts that make it: GST's by name, or each component of another regime. */
function taxReversed(r: CreditNoteReport): Figure[] {
  const parts: Figure[] = isGst(r)
    ? [['  CGST', r.cgstReversed, 'amount'], ['  SGST', r.sgstReversed, 'amount'], ...(r.vatReversed > 0 ? [['  VAT', r.vatReversed, 'amount'] as Figure] : [])]
    : r.taxComponents.map((c): Figure => [`  ${c.componentName} (${c.rate}%)`, c.totalAmount, 'amount']);
  return [['Tax on Notes', taxOnNotes(r), 'amount'], ...parts];
}

function registerHead(r: CreditNoteReport, authorizer: string): string[] {
  return isGst(r)
    ? ['CN#', 'Date', 'Order#', 'Bill#', 'Type', 'Reason', 'Subtotal', 'CGST', 'SGST', 'VAT', 'Total', authorizer]
    : ['CN#', 'Date', 'Order#', 'Bill#', 'Type', 'Reason', 'Subtotal', 'Tax', 'Total', authorizer];
}

function registerRows<T>(r: CreditNoteReport, money: (v: number) => T, date: (createdAt: string) => string): (string | T)[][] {
  return r.register.map((e) => {
    // A voided note stays in the register, marked, as the screen lists it; no total counts it.
    const head = [e.creditNoteNumber, date(e.createdAt), e.originalOrderNumber, e.originalInvoiceSerial, e.status === 'voided' ? 'Voided' : e.noteType, e.reason, money(e.subtotal)];
    const tax = isGst(r) ? [money(e.cgstAmount), money(e.sgstAmount), money(e.vatAmount)] : [money(e.totalAmount - e.subtotal)];
    return [...head, ...tax, money(e.totalAmount), e.authorizedBy];
  });
}

export function creditNoteWorkbook(r: CreditNoteReport, ctx: ExportContext): Workbook {
  const figures: Figure[] = [
    ['Total Credit Notes', r.totalCreditNotes, 'count'],
    ['Total Amount', r.totalAmount, 'amount'],
    ['Voids', r.totalVoids, 'count'],
    ['Void Amount', r.voidAmount, 'amount'],
    ['Refunds', r.totalRefunds, 'count'],
    ['Refund Amount', r.refundAmount, 'amount'],
    ...taxReversed(r),
  ];
  const groups = (title: string, head: string, rows: { label: string; count: number; totalAmount: number }[]): Row[] =>
    rows.length === 0 ? [] : [[], [title], [head, 'Count', 'Amount'], ...rows.map((x): Row => [x.label, x.count, workbookAmount(x.totalAmount)])];
  const book = new Workbook().add(
    'Summary',
    [
      ...headingBlock(ctx.heading, 'Credit Note Report', period(r.startDate, r.endDate)),
      [],
      ['Summary'],
      ['Metric', 'Value'],
      ...figures.map(([l, v, k]): Row => [l, k === 'count' ? v : workbookAmount(v)]),
      ...groups('By Reason', 'Reason', r.byReason.map((x) => ({ label: x.reason, ...x }))),
      ...groups('By Refund Method', 'Method', r.byMethod.map((x) => ({ label: x.refundMethod, ...x }))),
      ...groups('By Authorizer', 'Name', r.byAuthorizer.map((x) => ({ label: x.authorizerName, ...x }))),
    ],
    [25, 15, 15],
  );
  if (r.register.length > 0) book.add('Register', [registerHead(r, 'Authorized By'), ...registerRows(r, workbookAmount, (t) => reportDate(localDate(t)))], [12, 12, 12, 16, 10, 25, 12, 10, 10, 10, 12, 18]);
  // Under GST each note by rate, as the return files it.
  if (isGst(r) && r.register.length > 0) {
    book.add(
      'Register by Rate',
      [
        ['CN#', 'Bill#', 'Bill Date', 'Tax Rate (%)', 'Taxable Value', 'CGST', 'SGST'],
        ...r.register.filter((e) => e.status !== 'voided').flatMap((e) =>
          e.items.map((i): Row => [e.creditNoteNumber, e.originalInvoiceSerial, reportDate(e.originalInvoiceDate), i.taxRate, workbookAmount(i.taxableValue), workbookAmount(i.cgst), workbookAmount(i.sgst)]),
        ),
      ],
      [12, 16, 12, 12, 14, 10, 10],
    );
  }
  if (r.dailyBreakdown.length > 1) book.add('Daily', [['Date', 'Count', 'Amount'], ...r.dailyBreakdown.map((d): Row => [reportDate(d.date), d.count, workbookAmount(d.totalAmount)])], [12, 10, 12]);
  return book;
}

export function creditNotePdf(r: CreditNoteReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('landscape', ctx.now).heading(ctx.heading, 'Credit Note Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(['Metric', 'Value'], [
    ['Total Credit Notes', String(r.totalCreditNotes)],
    ['Total Amount', amount(r.totalAmount)],
    ['Voids', `${r.totalVoids} / ${amount(r.voidAmount)}`],
    ['Refunds', `${r.totalRefunds} / ${amount(r.refundAmount)}`],
    ...taxReversed(r).map(([l, v]) => [l, amount(v)]),
  ]);
  if (r.register.length > 0) pdf.section('Credit Note Register', registerHead(r, 'Auth. By'), registerRows(r, amount, localDate), { fontSize: 8, newPageAbove: 150 });
  if (r.byReason.length > 0) pdf.section('By Reason', ['Reason', 'Count', 'Amount'], r.byReason.map((x) => [x.reason, String(x.count), amount(x.totalAmount)]), { newPageAbove: 150 });
  if (r.byMethod.length > 0) pdf.section('By Refund Method', ['Method', 'Count', 'Amount'], r.byMethod.map((x) => [x.refundMethod, String(x.count), amount(x.totalAmount)]), { newPageAbove: 150 });
  return pdf;
}

/** The platforms' report as its files and its tab show it: each table's head and its rows, the amounts in the form `money` gives. */
export const AGGREGATOR_TABLES = {
  platforms: ['Platform', 'Orders', 'Revenue', 'AOV', 'Cancelled', 'Commission', 'Net Revenue'],
  statuses: ['Status', 'Count'],
  gst: ['Platform', 'Tax-Exempt Orders', 'Exempt Value', 'Tax-Collected Orders', 'Collected Value', 'CGST', 'SGST'],
  cancellations: ['Platform', 'Cancelled Count', 'Cancelled Amount'],
  topItems: ['Platform', 'Item', 'Qty Sold', 'Revenue'],
  daily: ['Date', 'Orders', 'Revenue', 'Cancelled'],
} as const;

/** The summary's figures, each with whether it is an amount. */
export function aggregatorSummary(r: AggregatorReport): Figure[] {
  return [
    ['Total Orders', r.totalOrders, 'count'],
    ['Total Revenue', r.totalRevenue, 'amount'],
    ['Cancelled Orders', r.totalCancelled, 'count'],
    ['Avg Order Value', r.avgOrderValue, 'amount'],
  ];
}

export const aggregatorRows = {
  platforms: <T>(r: AggregatorReport, money: (v: number) => T) =>
    r.byPlatform.map((p) => [p.platform, p.orderCount, money(p.revenue), money(p.avgOrderValue), p.cancelledCount, money(p.commissionTotal), money(p.netRevenue)]),
  statuses: (r: AggregatorReport) => r.byStatus.map((s) => [s.status, s.count]),
  gst: <T>(r: AggregatorReport, money: (v: number) => T) =>
    r.gstSummary.map((g) => [g.platform, g.taxExemptOrders, money(g.taxExemptValue), g.taxCollectedOrders, money(g.taxCollectedValue), money(g.taxCollectedCgst), money(g.taxCollectedSgst)]),
  cancellations: <T>(r: AggregatorReport, money: (v: number) => T) => r.cancellations.map((c) => [c.platform, c.cancelledCount, money(c.cancelledAmount)]),
  topItems: <T>(r: AggregatorReport, money: (v: number) => T) => r.topItems.map((i) => [i.platform, i.itemName, i.quantitySold, money(i.revenue)]),
  daily: <T>(r: AggregatorReport, money: (v: number) => T, date: (d: string) => string) =>
    r.dailyBreakdown.map((d) => [date(d.date), d.orderCount, money(d.revenue), d.cancelledCount]),
};

const texts = (rows: (string | number)[][]) => rows.map((row) => row.map(String));
const head = (h: readonly string[]) => [...h];

export function aggregatorWorkbook(r: AggregatorReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add(
    'Summary',
    [
      ...headingBlock(ctx.heading, 'Aggregator Orders Report', period(r.startDate, r.endDate)),
      [],
      ['Summary'],
      ['Metric', 'Value'],
      ...aggregatorSummary(r).map(([l, v, k]): Row => [l, k === 'count' ? v : workbookAmount(v)]),
      [],
      ['Platform Breakdown'],
      head(AGGREGATOR_TABLES.platforms),
      ...aggregatorRows.platforms(r, workbookAmount),
      [],
      ['Order Status Distribution'],
      head(AGGREGATOR_TABLES.statuses),
      ...aggregatorRows.statuses(r),
    ],
    [25, 12, 12, 12, 12, 12, 14],
  );
  if (r.gstSummary.length > 0) {
    book.add('GST Section 9(5)', [['GST Section 9(5) Summary'], head(AGGREGATOR_TABLES.gst), ...aggregatorRows.gst(r, workbookAmount)], [15, 18, 14, 20, 16, 10, 10]);
  }
  if (r.topItems.length > 0) book.add('Top Items', [head(AGGREGATOR_TABLES.topItems), ...aggregatorRows.topItems(r, workbookAmount)], [15, 30, 10, 12]);
  if (r.dailyBreakdown.length > 1) {
    book.add('Daily', [head(AGGREGATOR_TABLES.daily), ...aggregatorRows.daily(r, workbookAmount, reportDate)], [12, 10, 12, 10]);
  }
  return book;
}

/** The PDF lists this many of the best sellers; the workbook lists them all. */
export const PDF_TOP_ITEMS = 30;

export function aggregatorPdf(r: AggregatorReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).newPagesAt(15).heading(ctx.heading, 'Aggregator Orders Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(['Metric', 'Value'], aggregatorSummary(r).map(([l, v, k]) => [l, k === 'count' ? String(v) : amount(v)]));
  if (r.byPlatform.length > 0) pdf.section('Platform Breakdown', head(AGGREGATOR_TABLES.platforms), texts(aggregatorRows.platforms(r, amount)), { fontSize: 8 });
  if (r.gstSummary.length > 0) pdf.section('GST Section 9(5) Summary', head(AGGREGATOR_TABLES.gst), texts(aggregatorRows.gst(r, amount)), { newPageAbove: 230 });
  if (r.cancellations.length > 0) {
    pdf.section('Cancellations by Platform', head(AGGREGATOR_TABLES.cancellations), texts(aggregatorRows.cancellations(r, amount)), { newPageAbove: 230 });
  }
  if (r.topItems.length > 0) {
    pdf.section('Top Items by Platform', head(AGGREGATOR_TABLES.topItems), texts(aggregatorRows.topItems(r, amount).slice(0, PDF_TOP_ITEMS)), { fontSize: 8, newPageAbove: 200 });
  }
  if (r.dailyBreakdown.length > 1) {
    pdf.section('Daily Breakdown', head(AGGREGATOR_TABLES.daily), texts(aggregatorRows.daily(r, amount, (d) => d)), { newPageAbove: 200 });
  }
  return pdf;
}

export const exportCreditNoteReportToExcel = (r: CreditNoteReport, ctx: ExportContext) => saveReportFile(exportNames.creditNotes(r.startDate, r.endDate), 'excel', creditNoteWorkbook(r, ctx).bytes());
export const exportCreditNoteReportToPDF = (r: CreditNoteReport, ctx: ExportContext) => saveReportFile(exportNames.creditNotes(r.startDate, r.endDate), 'pdf', creditNotePdf(r, ctx).bytes());
export const exportAggregatorReportToExcel = (r: AggregatorReport, ctx: ExportContext) => saveReportFile(exportNames.aggregator(r.startDate, r.endDate), 'excel', aggregatorWorkbook(r, ctx).bytes());
export const exportAggregatorReportToPDF = (r: AggregatorReport, ctx: ExportContext) => saveReportFile(exportNames.aggregator(r.startDate, r.endDate), 'pdf', aggregatorPdf(r, ctx).bytes());
