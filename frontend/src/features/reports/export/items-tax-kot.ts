// The item sales, tax and KOT timing reports as workbooks, PDFs and CSV files.
import type { ItemSalesEntry, ItemSalesReport, KotTimingReport, TaxReportExtended } from '@/lib/bindings';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile, textBytes } from './save';
import { csvAmount, csvEscape, documentAmount, pdfPeriod, percentage, period, reportDate, roundHalfUp, workbookAmount, workbookOneDecimal } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

const oneDecimal = (v: number) => roundHalfUp(v, 1).toFixed(1);

// ---- item sales --------------------------------------------------------------------------

const ITEM_COLUMNS = ['Item', 'Category', 'Qty', 'Revenue', 'Avg Price'];

export function itemSalesWorkbook(r: ItemSalesReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add('Summary', [
    ...headingBlock(ctx.heading, 'Item Sales Report', period(r.startDate, r.endDate)),
    [],
    ['Summary'],
    ['Metric', 'Value'],
    ['Total Items Sold', r.totalItemsSold],
    ['Total Revenue', workbookAmount(r.totalRevenue)],
  ]);
  for (const [name, liquor] of [['Non-Liquor Items', false], ['Liquor Items', true]] as const) {
    const items = r.topSellers.filter((i) => i.isLiquor === liquor);
    if (items.length === 0) continue;
    const sum = items.reduce((s, i) => s + i.revenue, 0);
    book.add(name, [ITEM_COLUMNS, ...items.map((i): Row => [i.itemName, i.categoryName, i.quantitySold, workbookAmount(i.revenue), workbookAmount(i.averagePrice)]), [null, null, null, workbookAmount(sum)]], [30, 20, 10, 15, 12]);
  }
  return book;
}

export function itemSalesPdf(r: ItemSalesReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Item Sales Report', pdfPeriod(r.startDate, r.endDate));
  pdf.firstSection('Summary', ['Metric', 'Value'], [['Total Items Sold', String(r.totalItemsSold)], ['Total Revenue', amount(r.totalRevenue)]]);
  for (const [title, liquor] of [['Non-Liquor Items', false], ['Liquor Items', true]] as const) {
    const items = r.topSellers.filter((i) => i.isLiquor === liquor);
    if (items.length === 0) continue;
    const sum = items.reduce((s, i) => s + i.revenue, 0);
    pdf.section(title, ITEM_COLUMNS, items.map((i) => [i.itemName, i.categoryName, String(i.quantitySold), amount(i.revenue), amount(i.averagePrice)]), { foot: ['', '', '', amount(sum), ''], newPageAbove: 220 });
  }
  return pdf;
}

export function itemSalesCsv(r: ItemSalesReport): string {
  const itemLine = (i: ItemSalesEntry) => `${csvEscape(i.itemName)},${csvEscape(i.categoryName)},${i.quantitySold},${csvAmount(i.revenue)},${csvAmount(i.averagePrice)}`;
  return [
    'Item Sales Report',
    `Period,${r.startDate} to ${r.endDate}`,
    `Total Items Sold,${r.totalItemsSold}`,
    '',
    'Top Sellers',
    'Item,Category,Quantity,Revenue,Avg Price',
    ...r.topSellers.map(itemLine),
    '',
    'Slow Movers',
    'Item,Category,Quantity,Revenue,Avg Price',
    ...r.slowMovers.map(itemLine),
    '',
    'Category Performance',
    'Category,Items Sold,Revenue,% of Total',
    ...r.categoryPerformance.map((c) => `${csvEscape(c.categoryName)},${c.itemsSold},${csvAmount(c.revenue)},${percentage(c.percentageOfTotal)}`),
  ].join('\n');
}

// ---- tax ---------------------------------------------------------------------------------

type Money = [string, number];

function taxSummary(r: TaxReportExtended, csv: boolean): Money[] {
  if (r.taxRegime !== 'india_gst') {
    const reversed = r.cnTax + r.cnVat;
    return [
      ['Total Taxable Amount', r.totalTaxableAmount],
      ['Total Tax', r.totalTax],
      ...r.taxComponents.map((c): Money => [`${c.componentName} (${c.rate}%)`, c.totalAmount]),
      ...(reversed > 0 ? ([['Less: Credit Note Tax Reversed', -reversed], ['Net Tax', r.totalTax - reversed]] as Money[]) : []),
    ];
  }
  const lines: Money[] = [['Total Taxable Amount', r.totalTaxableAmount], ['Total Tax', r.totalTax], ['CGST', r.totalCgst], ['SGST', r.totalSgst]];
  if (r.totalVat > 0) lines.push(['VAT (Liquor)', r.totalVat]);
  if (r.cnTax > 0 || r.cnVat > 0) {
    lines.push([csv ? 'Less: Credit Note Adjustments' : 'Less: Credit Note Adj.', -(r.cnTax + r.cnVat)], ['Net Tax (GST)', r.totalTax - r.cnTax]);
    if (r.cnVat > 0) lines.push(['Net VAT', r.totalVat - r.cnVat]);
  }
  return lines;
}

export function taxWorkbook(r: TaxReportExtended, ctx: ExportContext): Workbook {
  const gst = r.taxRegime === 'india_gst';
  const book = new Workbook().add(
    'Summary',
    [...headingBlock(ctx.heading, gst ? 'Tax/GST Report' : 'Tax Report', period(r.startDate, r.endDate)), [], ['Summary'], ['Metric', 'Amount'], ...taxSummary(r, false).map(([l, v]): Row => [l, workbookAmount(v)])],
    gst ? [25, 15] : [30, 15],
  );
  if (gst && r.byTaxRate.length > 0) {
    book.add('By Tax Rate', [
      ['Tax Rate', 'Taxable Amount', 'CGST', 'SGST', 'Total Tax', 'Order Count'],
      ...r.byTaxRate.map((t): Row => [`${t.taxRate}%`, workbookAmount(t.taxableAmount), workbookAmount(t.cgst), workbookAmount(t.sgst), workbookAmount(t.totalTax), t.orderCount]),
    ], [12, 15, 12, 12, 12, 12]);
  }
  if (r.dailyBreakdown.length > 0) {
    const vat = gst && r.totalVat > 0;
    book.add('Daily Breakdown', [
      ['Date', 'Taxable Amount', 'Tax Collected', ...(vat ? ['VAT Collected'] : [])],
      ...r.dailyBreakdown.map((d): Row => [reportDate(d.date), workbookAmount(d.taxableAmount), workbookAmount(d.taxCollected), ...(vat ? [workbookAmount(d.vatCollected)] : [])]),
    ], [15, 15, 15, 15]);
  }
  return book;
}

export function taxPdf(r: TaxReportExtended, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const gstForm = { ...r, taxRegime: 'india_gst' };
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Tax/GST Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(['Metric', 'Amount'], taxSummary(gstForm, false).map(([l, v]) => [l, amount(v)]));
  if (r.byTaxRate.length > 0) {
    pdf.section('By Tax Rate', ['Tax Rate', 'Taxable Amt', 'CGST', 'SGST', 'Total Tax', 'Orders'], r.byTaxRate.map((t) => [`${t.taxRate}%`, amount(t.taxableAmount), amount(t.cgst), amount(t.sgst), amount(t.totalTax), String(t.orderCount)]));
  }
  if (r.dailyBreakdown.length > 0) {
    const vat = r.totalVat > 0;
    pdf.section(
      'Daily Breakdown',
      ['Date', 'Taxable Amount', 'Tax Collected', ...(vat ? ['VAT Collected'] : [])],
      r.dailyBreakdown.map((d) => [d.date, amount(d.taxableAmount), amount(d.taxCollected), ...(vat ? [amount(d.vatCollected)] : [])]),
      { newPageAbove: 220 },
    );
  }
  return pdf;
}

export function taxCsv(r: TaxReportExtended): string {
  const gst = r.taxRegime === 'india_gst';
  const vat = gst && r.totalVat > 0;
  const lines = [gst ? 'Tax Report (GST)' : 'Tax Report', `Period,${r.startDate} to ${r.endDate}`, '', 'Summary', 'Metric,Amount', ...taxSummary(r, true).map(([l, v]) => `${l},${csvAmount(v)}`)];
  if (gst) {
    lines.push('', 'Breakdown by Tax Rate', 'Tax Rate,Taxable Amount,CGST,SGST,Total Tax,Order Count');
    lines.push(...r.byTaxRate.map((t) => `${t.taxRate}%,${csvAmount(t.taxableAmount)},${csvAmount(t.cgst)},${csvAmount(t.sgst)},${csvAmount(t.totalTax)},${t.orderCount}`));
  }
  lines.push('', 'Daily Breakdown', `Date,Taxable Amount,Tax Collected${vat ? ',VAT Collected' : ''}`);
  lines.push(...r.dailyBreakdown.map((d) => `${d.date},${csvAmount(d.taxableAmount)},${csvAmount(d.taxCollected)}${vat ? `,${csvAmount(d.vatCollected)}` : ''}`));
  return lines.join('\n');
}

// ---- KOT timing --------------------------------------------------------------------------

const KOT_COLUMNS = ['Station', 'Total KOTs', 'Completed', 'Rate %', 'Avg Ack (min)', 'Avg Prep (min)', 'Avg Total (min)', 'Max (min)', 'Min (min)'];

export function kotTimingWorkbook(r: KotTimingReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add(
    'Stations',
    [
      ...headingBlock(ctx.heading, 'KOT Timing Report', period(r.startDate, r.endDate)),
      [],
      KOT_COLUMNS,
      ...r.stations.map((s): Row => [s.station, s.totalKots, s.completedKots, ...[s.completionRate, s.avgAcknowledgeMins, s.avgPrepMins, s.avgTotalMins, s.maxTotalMins, s.minTotalMins].map(workbookOneDecimal)]),
      [],
      ['Overall', r.totalKots, r.totalCompleted, workbookOneDecimal(r.overallCompletionRate), null, null, workbookOneDecimal(r.overallAvgTotalMins), null, null],
    ],
    [18, 12, 12, 10, 14, 14, 14, 10, 10],
  );
  if (r.heatmap.length > 0) {
    const stations = [...new Set(r.heatmap.map((h) => h.station))].sort();
    const hours = [...new Set(r.heatmap.map((h) => h.hour))].sort((a, b) => a - b);
    const cell = (hour: number, station: string) => r.heatmap.find((h) => h.hour === hour && h.station === station);
    book.add('Heatmap', [
      ['KOT Timing Heatmap (Avg Minutes)'],
      [period(r.startDate, r.endDate)],
      [],
      ['Hour', ...stations],
      ...hours.map((h): Row => [`${String(h).padStart(2, '0')}:00`, ...stations.map((s) => (cell(h, s) ? workbookOneDecimal(cell(h, s)?.avgTotalMins) : null))]),
    ], [10, ...stations.map(() => 14)]);
  }
  return book;
}

export function kotTimingPdf(r: KotTimingReport, ctx: ExportContext): PdfReport {
  const pdf = new PdfReport('landscape', ctx.now).heading(ctx.heading, 'KOT Timing Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(
    KOT_COLUMNS,
    [
      ...r.stations.map((s) => [s.station, String(s.totalKots), String(s.completedKots), percentage(s.completionRate), ...[s.avgAcknowledgeMins, s.avgPrepMins, s.avgTotalMins, s.maxTotalMins, s.minTotalMins].map(oneDecimal)]),
      ['Overall', String(r.totalKots), String(r.totalCompleted), percentage(r.overallCompletionRate), '', '', oneDecimal(r.overallAvgTotalMins), '', ''],
    ],
    { fontSize: 9 },
  );
  return pdf;
}

export function kotTimingCsv(r: KotTimingReport): string {
  return [
    'KOT Timing Report',
    `Period,${r.startDate} to ${r.endDate}`,
    '',
    'Station Summary',
    KOT_COLUMNS.join(','),
    ...r.stations.map((s) => [csvEscape(s.station), s.totalKots, s.completedKots, ...[s.completionRate, s.avgAcknowledgeMins, s.avgPrepMins, s.avgTotalMins, s.maxTotalMins, s.minTotalMins].map(oneDecimal)].join(',')),
    '',
    'Overall',
    `Total KOTs,${r.totalKots}`,
    `Total Completed,${r.totalCompleted}`,
    `Overall Completion Rate,${oneDecimal(r.overallCompletionRate)}%`,
    `Overall Avg Total (min),${oneDecimal(r.overallAvgTotalMins)}`,
  ].join('\n');
}

export const exportItemSalesReportToExcel = (r: ItemSalesReport, ctx: ExportContext) => saveReportFile(exportNames.itemSales(r.startDate, r.endDate), 'excel', itemSalesWorkbook(r, ctx).bytes());
export const exportItemSalesReportToPDF = (r: ItemSalesReport, ctx: ExportContext) => saveReportFile(exportNames.itemSalesPdf(r.startDate, r.endDate), 'pdf', itemSalesPdf(r, ctx).bytes());
export const exportItemSalesReportToCSV = (r: ItemSalesReport) => saveReportFile(exportNames.itemSales(r.startDate, r.endDate), 'csv', textBytes(itemSalesCsv(r)));
export const exportTaxReportToExcel = (r: TaxReportExtended, ctx: ExportContext) => saveReportFile(exportNames.tax(r.startDate, r.endDate), 'excel', taxWorkbook(r, ctx).bytes());
export const exportTaxReportToPDF = (r: TaxReportExtended, ctx: ExportContext) => saveReportFile(exportNames.tax(r.startDate, r.endDate), 'pdf', taxPdf(r, ctx).bytes());
export const exportTaxReportToCSV = (r: TaxReportExtended) => saveReportFile(exportNames.tax(r.startDate, r.endDate), 'csv', textBytes(taxCsv(r)));
export const exportKotTimingReportToExcel = (r: KotTimingReport, ctx: ExportContext) => saveReportFile(exportNames.kotTiming(r.startDate, r.endDate), 'excel', kotTimingWorkbook(r, ctx).bytes());
export const exportKotTimingReportToPDF = (r: KotTimingReport, ctx: ExportContext) => saveReportFile(exportNames.kotTiming(r.startDate, r.endDate), 'pdf', kotTimingPdf(r, ctx).bytes());
export const exportKotTimingToCSV = (r: KotTimingReport) => saveReportFile(exportNames.kotTiming(r.startDate, r.endDate), 'csv', textBytes(kotTimingCsv(r)));
