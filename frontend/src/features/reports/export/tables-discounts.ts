// The table performance and discount analysis files of a range.
import type { DiscountReport, TableReport } from '@/lib/bindings';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile } from './save';
import { documentAmount, pdfPeriod, percentage, period, reportDate, workbookAmount, workbookOneDecimal } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

/** No sheet at all when the range has no tables, sections or section peak hours. */
export function tableWorkbook(r: TableReport, ctx: ExportContext): Workbook {
  const book = new Workbook();
  if (r.tables.length > 0) {
    book.add(
      'Tables',
      [
        ...headingBlock(ctx.heading, 'Table Performance Report', period(r.startDate, r.endDate)),
        [],
        ['Table', 'Section', 'Orders', 'Revenue', 'Avg Order', 'Avg Covers', 'Avg Duration (mins)', 'Turnover'],
        ...r.tables.map((t): Row => [
          t.tableNumber,
          t.section,
          t.totalOrders,
          workbookAmount(t.totalRevenue),
          workbookAmount(t.averageOrderValue),
          workbookOneDecimal(t.averageCovers),
          workbookOneDecimal(t.averageDiningDurationMins),
          t.turnoverCount,
        ]),
      ],
      [10, 15, 10, 12, 12, 12, 20, 10],
    );
  }
  if (r.sections.length > 0) {
    book.add(
      'Sections',
      [
        ['Section', 'Tables', 'Orders', 'Revenue', 'Avg Order Value', 'Avg Duration (mins)', 'Revenue/Table'],
        ...r.sections.map((s): Row => [s.section, s.totalTables, s.totalOrders, workbookAmount(s.totalRevenue), workbookAmount(s.averageOrderValue), workbookOneDecimal(s.averageDiningDurationMins), workbookAmount(s.revenuePerTable)]),
      ],
      [15, 10, 10, 12, 16, 20, 14],
    );
  }
  if (r.sectionPeakHours.length > 0) {
    book.add('Peak Hours by Section', [['Section', 'Hour', 'Orders', 'Amount'], ...r.sectionPeakHours.map((p): Row => [p.section, `${p.hour}:00`, p.orderCount, workbookAmount(p.amount)])], [15, 10, 10, 12]);
  }
  return book;
}

export function tablePdf(r: TableReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('landscape', ctx.now).heading(ctx.heading, 'Table Performance Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(
    ['Table', 'Section', 'Orders', 'Revenue', 'Avg Order', 'Covers', 'Duration (min)', 'Turnover'],
    r.tables.map((t) => [t.tableNumber, t.section, String(t.totalOrders), amount(t.totalRevenue), amount(t.averageOrderValue), t.averageCovers.toFixed(1), t.averageDiningDurationMins.toFixed(1), String(t.turnoverCount)]),
    { fontSize: 9 },
  );
  if (r.sections.length > 0) {
    pdf.section(
      'Section Performance',
      ['Section', 'Tables', 'Orders', 'Revenue', 'Avg Order', 'Duration (min)', 'Rev/Table'],
      r.sections.map((s) => [s.section, String(s.totalTables), String(s.totalOrders), amount(s.totalRevenue), amount(s.averageOrderValue), s.averageDiningDurationMins.toFixed(1), amount(s.revenuePerTable)]),
      { newPageAbove: 150 },
    );
  }
  return pdf;
}

export function discountWorkbook(r: DiscountReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add(
    'Summary',
    [
      ...headingBlock(ctx.heading, 'Discount Analysis Report', period(r.startDate, r.endDate)),
      [],
      ['Summary'],
      ['Metric', 'Value'],
      ['Total Discounts', workbookAmount(r.totalDiscounts)],
      ['Discount Count', r.discountCount],
      ['Average Discount', workbookAmount(r.averageDiscount)],
      [],
      ['Impact Analysis'],
      ['Gross Sales Before Discount', workbookAmount(r.impactAnalysis.grossSalesBeforeDiscount)],
      ['Total Discounts', workbookAmount(r.impactAnalysis.totalDiscounts)],
      ['Net Impact %', percentage(r.impactAnalysis.netImpactPercentage, 2)],
    ],
    [30, 15],
  );
  if (r.byReason.length > 0) {
    book.add('By Reason', [['Reason', 'Count', 'Amount', '% of Total'], ...r.byReason.map((x): Row => [x.reasonName, x.count, workbookAmount(x.totalAmount), percentage(x.percentageOfTotal)])], [25, 10, 12, 12]);
  }
  if (r.byType.length > 0) book.add('By Type', [['Type', 'Count', 'Amount'], ...r.byType.map((x): Row => [x.discountType, x.count, workbookAmount(x.totalAmount)])], [20, 10, 12]);
  if (r.topDiscountedOrders.length > 0) {
    book.add(
      'Top Discounted Orders',
      [
        ['Order #', 'Date', 'Order Total', 'Discount', '% Off', 'Reason'],
        ...r.topDiscountedOrders.map((o): Row => [o.orderNumber, reportDate(o.orderDate), workbookAmount(o.orderTotal), workbookAmount(o.discountAmount), percentage(o.discountPercentage), o.reason ?? '']),
      ],
      [15, 12, 12, 12, 8, 25],
    );
  }
  return book;
}

export function discountPdf(r: DiscountReport, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Discount Analysis Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(['Metric', 'Value'], [
    ['Total Discounts', amount(r.totalDiscounts)],
    ['Discount Count', String(r.discountCount)],
    ['Average Discount', amount(r.averageDiscount)],
    ['Gross Sales Before Discount', amount(r.impactAnalysis.grossSalesBeforeDiscount)],
    ['Net Impact %', percentage(r.impactAnalysis.netImpactPercentage, 2)],
  ]);
  if (r.byReason.length > 0) pdf.section('By Reason', ['Reason', 'Count', 'Amount', '% of Total'], r.byReason.map((x) => [x.reasonName, String(x.count), amount(x.totalAmount), percentage(x.percentageOfTotal)]));
  if (r.byType.length > 0) pdf.section('By Type', ['Type', 'Count', 'Amount'], r.byType.map((x) => [x.discountType, String(x.count), amount(x.totalAmount)]));
  if (r.topDiscountedOrders.length > 0) {
    pdf.section(
      'Top Discounted Orders',
      ['Order #', 'Date', 'Total', 'Discount', '% Off', 'Reason'],
      r.topDiscountedOrders.map((o) => [o.orderNumber, o.orderDate, amount(o.orderTotal), amount(o.discountAmount), percentage(o.discountPercentage), o.reason ?? '']),
      { fontSize: 8, newPageAbove: 220 },
    );
  }
  return pdf;
}

/** False, and nothing saved, when the range holds nothing to put in a sheet. */
export async function exportTableReportToExcel(r: TableReport, ctx: ExportContext): Promise<boolean> {
  const book = tableWorkbook(r, ctx);
  if (book.isEmpty) return false;
  return saveReportFile(exportNames.tables(r.startDate, r.endDate), 'excel', book.bytes());
}
export const exportTableReportToPDF = (r: TableReport, ctx: ExportContext) => saveReportFile(exportNames.tables(r.startDate, r.endDate), 'pdf', tablePdf(r, ctx).bytes());
export const exportDiscountReportToExcel = (r: DiscountReport, ctx: ExportContext) => saveReportFile(exportNames.discounts(r.startDate, r.endDate), 'excel', discountWorkbook(r, ctx).bytes());
export const exportDiscountReportToPDF = (r: DiscountReport, ctx: ExportContext) => saveReportFile(exportNames.discounts(r.startDate, r.endDate), 'pdf', discountPdf(r, ctx).bytes());
