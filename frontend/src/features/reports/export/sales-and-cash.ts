// The sales report and the cash drawer report as workbooks, PDFs and CSV files.
import type { CashDrawerReport, SalesReport } from '@/lib/bindings';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile, textBytes } from './save';
import { csvAmount, csvEscape, documentAmount, pdfPeriod, period, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

type Line = [label: string, value: number, kind: 'count' | 'amount'];

// The gross with its parts, then the tax and the discounts that come off it, so that the
// lines add up to the net; the bills' round-off is what the gross holds beyond its other parts.
function salesSummary(r: SalesReport, staff: string, offers: string): Line[] {
  const when = (cond: boolean, line: Line): Line[] => (cond ? [line] : []);
  const roundOff =
    Math.round((r.grossSales - r.subtotal - r.serviceChargeCollected - r.packagingChargeCollected - r.taxCollected - r.vatCollected) * 100) / 100;
  return [
    ['Total Orders', r.totalOrders, 'count'],
    ['Completed Orders', r.completedOrders, 'count'],
    ['Cancelled Orders', r.cancelledOrders, 'count'],
    ['Gross Sales', r.grossSales, 'amount'],
    ['  Subtotal', r.subtotal, 'amount'],
    ...when(r.serviceChargeCollected > 0, ['  Service Charge', r.serviceChargeCollected, 'amount']),
    ...when(r.packagingChargeCollected > 0, ['  Packaging Charge', r.packagingChargeCollected, 'amount']),
    ['  Tax', r.taxCollected, 'amount'],
    ...when(r.vatCollected > 0, ['  VAT', r.vatCollected, 'amount']),
    ...when(roundOff !== 0, ['  Round Off', roundOff, 'amount']),
    ['Less Tax', r.taxCollected + r.vatCollected, 'amount'],
    ['Discounts', r.discounts, 'amount'],
    ...when(r.manualDiscounts > 0, [staff, r.manualDiscounts, 'amount']),
    ...when(r.offerDiscounts > 0, [offers, r.offerDiscounts, 'amount']),
    ['Net Sales', r.netSales, 'amount'],
    ['Average Order Value', r.averageOrderValue, 'amount'],
  ];
}

export function salesWorkbook(r: SalesReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add('Summary', [
    ...headingBlock(ctx.heading, 'Sales Report', period(r.startDate, r.endDate)),
    [],
    ['Summary'],
    ['Metric', 'Value'],
    ...salesSummary(r, '  Staff/Manual', '  Offers/Promo').map(([l, v, k]): Row => [l, k === 'count' ? v : workbookAmount(v)]),
  ]);
  const sheet = (name: string, header: string[], rows: Row[], widths: number[]) => rows.length > 0 && book.add(name, [header, ...rows], widths);
  sheet('By Payment Method', ['Payment Method', 'Orders', 'Taken', 'Refunded', 'Net'], r.byPaymentMethod.map((p) => [p.method, p.count, workbookAmount(p.amount), workbookAmount(p.refunded), workbookAmount(p.net)]), [20, 10, 15, 15, 15]);
  sheet('By Order Type', ['Order Type', 'Orders', 'Amount'], r.byOrderType.map((o) => [o.orderType, o.count, workbookAmount(o.amount)]), [20, 10, 15]);
  const categories = (liquor: boolean) => r.byCategory.filter((c) => c.isLiquor === liquor).map((c): Row => [c.categoryName, c.quantitySold, workbookAmount(c.amount)]);
  sheet('Food Categories', ['Category', 'Items Sold', 'Revenue'], categories(false), [25, 15, 15]);
  sheet('Liquor Categories', ['Category', 'Items Sold', 'Revenue'], categories(true), [25, 15, 15]);
  sheet('Daily Breakdown', ['Date', 'Orders', 'Amount'], r.dailyBreakdown.map((d) => [reportDate(d.date), d.orderCount, workbookAmount(d.amount)]), [15, 10, 15]);
  return book;
}

export function salesPdf(r: SalesReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Sales Report', pdfPeriod(r.startDate, r.endDate));
  pdf.firstSection('Summary', ['Metric', 'Value'], salesSummary(r, '  Staff/Manual', '  Offers/Promo').map(([l, v, k]) => [l, k === 'count' ? String(v) : amount(v)]));
  if (r.byPaymentMethod.length > 0) pdf.section('By Payment Method', ['Method', 'Orders', 'Taken', 'Refunded', 'Net'], r.byPaymentMethod.map((p) => [p.method, String(p.count), amount(p.amount), amount(p.refunded), amount(p.net)]));
  if (r.byOrderType.length > 0) pdf.section('By Order Type', ['Type', 'Orders', 'Amount'], r.byOrderType.map((o) => [o.orderType, String(o.count), amount(o.amount)]));
  for (const [title, liquor] of [['Food Category Performance', false], ['Liquor Category Performance', true]] as const) {
    const rows = r.byCategory.filter((c) => c.isLiquor === liquor).map((c) => [c.categoryName, String(c.quantitySold), amount(c.amount)]);
    if (rows.length > 0) pdf.section(title, ['Category', 'Items Sold', 'Revenue'], rows, { newPageAbove: 220 });
  }
  return pdf;
}

export function salesCsv(r: SalesReport): string {
  const lines = [
    'Sales Report',
    `Period,${r.startDate} to ${r.endDate}`,
    '',
    'Summary',
    'Metric,Value',
    ...salesSummary(r, '  Staff/Manual Discounts', '  Offer/Promo Discounts').map(([l, v, k]) => `${l},${k === 'count' ? v : csvAmount(v)}`),
  ];
  const section = (title: string, header: string, rows: string[]) => rows.length > 0 && lines.push('', title, header, ...rows);
  section('Sales by Payment Method', 'Payment Method,Count,Amount,Refunded,Net', r.byPaymentMethod.map((p) => `${p.method},${p.count},${csvAmount(p.amount)},${csvAmount(p.refunded)},${csvAmount(p.net)}`));
  section('Sales by Order Type', 'Order Type,Count,Amount', r.byOrderType.map((o) => `${o.orderType},${o.count},${csvAmount(o.amount)}`));
  section('Sales by Category', 'Category,Quantity,Amount', r.byCategory.map((c) => `${csvEscape(c.categoryName)},${c.quantitySold},${csvAmount(c.amount)}`));
  section('Daily Breakdown', 'Date,Orders,Amount', r.dailyBreakdown.map((d) => `${d.date},${d.orderCount},${csvAmount(d.amount)}`));
  return lines.join('\n');
}

// Expected cash is the Z's: received less change and refunds, plus the floats and cash entries,
// each listed when it moved the drawer so the figure can be added up by hand.
function cashSummary(r: CashDrawerReport, varianceLabel: string): [string, number][] {
  const when = (value: number, label: string): [string, number][] => (value > 0 ? [[label, value]] : []);
  return [
    ['Total Cash Sales', r.totalCashSales],
    ['Total Cash Received', r.totalCashReceived],
    ['Total Change Given', r.totalChangeGiven],
    ...when(r.cashRefunds, 'Cash Refunds'),
    ...when(r.openingCash, 'Opening Cash'),
    ...when(r.cashIn, 'Cash In'),
    ...when(r.cashOut, 'Cash Out'),
    // In the first shifts' opening counts already, and counted once: it comes off.
    ...when(r.cashBeforeFirstShift, "In First Shift's Opening Count"),
    ['Expected Cash', r.expectedCash],
    [varianceLabel, r.varianceTotal],
  ];
}

export function cashDrawerWorkbook(r: CashDrawerReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add('Summary', [
    ...headingBlock(ctx.heading, 'Cash Drawer Report', period(r.startDate, r.endDate)),
    [],
    ['Summary'],
    ['Metric', 'Amount'],
    ...cashSummary(r, 'Variance Total').map(([l, v]): Row => [l, workbookAmount(v)]),
  ]);
  if (r.declarations.length > 0) {
    book.add(
      'Declarations',
      [['Date', 'Expected', 'Declared', 'Variance', 'Notes'], ...r.declarations.map((d): Row => [reportDate(d.date), workbookAmount(d.expectedCash), workbookAmount(d.declaredTotal), workbookAmount(d.variance), d.notes ?? ''])],
      [12, 12, 12, 12, 30],
    );
  }
  return book;
}

export function cashDrawerPdf(r: CashDrawerReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Cash Drawer Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(['Metric', 'Amount'], cashSummary(r, 'Variance Total').map(([l, v]) => [l, amount(v)]));
  if (r.declarations.length > 0) {
    pdf.section('Declarations', ['Date', 'Expected', 'Declared', 'Variance', 'Notes'], r.declarations.map((d) => [d.date, amount(d.expectedCash), amount(d.declaredTotal), amount(d.variance), d.notes ?? '']));
  }
  return pdf;
}

export function cashDrawerCsv(r: CashDrawerReport): string {
  return [
    'Cash Drawer Report',
    `Period,${r.startDate} to ${r.endDate}`,
    '',
    'Summary',
    'Metric,Amount',
    ...cashSummary(r, 'Total Variance').map(([l, v]) => `${l},${csvAmount(v)}`),
    '',
    'Cash Declarations',
    'Date,Expected,Declared,Variance,Notes',
    ...r.declarations.map((d) => `${d.date},${csvAmount(d.expectedCash)},${csvAmount(d.declaredTotal)},${csvAmount(d.variance)},${csvEscape(d.notes)}`),
  ].join('\n');
}

export const exportSalesReportToExcel = (r: SalesReport, ctx: ExportContext) => saveReportFile(exportNames.sales(r.startDate, r.endDate), 'excel', salesWorkbook(r, ctx).bytes());
export const exportSalesReportToPDF = (r: SalesReport, ctx: ExportContext) => saveReportFile(exportNames.salesPdf(r.startDate, r.endDate), 'pdf', salesPdf(r, ctx).bytes());
export const exportSalesReportToCSV = (r: SalesReport) => saveReportFile(exportNames.sales(r.startDate, r.endDate), 'csv', textBytes(salesCsv(r)));
export const exportCashDrawerReportToExcel = (r: CashDrawerReport, ctx: ExportContext) => saveReportFile(exportNames.cashDrawer(r.startDate, r.endDate), 'excel', cashDrawerWorkbook(r, ctx).bytes());
export const exportCashDrawerReportToPDF = (r: CashDrawerReport, ctx: ExportContext) => saveReportFile(exportNames.cashDrawer(r.startDate, r.endDate), 'pdf', cashDrawerPdf(r, ctx).bytes());
export const exportCashDrawerReportToCSV = (r: CashDrawerReport) => saveReportFile(exportNames.cashDrawer(r.startDate, r.endDate), 'csv', textBytes(cashDrawerCsv(r)));
