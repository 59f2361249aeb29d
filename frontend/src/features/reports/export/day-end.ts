// The day-end summary as a workbook, a PDF and a CSV file.
import type { DayEndSummary } from '@/lib/bindings';
import { exportNames } from './catalogue';
import { PdfReport } from './pdf';
import { saveReportFile, textBytes } from './save';
import { csvAmount, documentAmount, reportDate, workbookAmount, type MoneyStyle } from './values';
import { headingBlock, Workbook, type RestaurantHeading, type Row } from './workbook';

export interface ExportContext {
  heading?: RestaurantHeading;
  money: MoneyStyle;
  now?: Date;
}

type Line = [label: string, value: number];

function orderLines(s: DayEndSummary): Line[] {
  return [
    ['Total Orders', s.totalOrders],
    ['Completed Orders', s.completedOrders],
    ['Cancelled Orders', s.cancelledOrders],
    ['Held Orders', s.heldOrders],
  ];
}

function charges(s: DayEndSummary, indent: string): Line[] {
  return [
    ...(s.serviceChargeCollected > 0 ? [[`${indent}Service Charge`, s.serviceChargeCollected] as Line] : []),
    ...(s.packagingChargeCollected > 0 ? [[`${indent}Packaging Charge`, s.packagingChargeCollected] as Line] : []),
  ];
}

function discountLines(s: DayEndSummary, staff: string, offers: string): Line[] {
  return [
    ['Discounts', s.discounts],
    ...(s.manualDiscounts > 0 ? [[staff, s.manualDiscounts] as Line] : []),
    ...(s.offerDiscounts > 0 ? [[offers, s.offerDiscounts] as Line] : []),
    ['Net Sales', s.netSales],
  ];
}

/** The financial rows of the PDF and CSV: food and drink blocks once liquor was sold. */
export function dayEndFinancialLines(s: DayEndSummary, staff = '  Staff/Manual', offers = '  Offers/Promo'): Line[] {
  const top: Line[] =
    s.liquorSubtotal > 0
      ? [
          ['Gross Sales', s.grossSales],
          ['  Food & Beverages', s.foodSubtotal + s.taxCollected],
          ['    Subtotal', s.foodSubtotal],
          ['    CGST', s.cgst],
          ['    SGST', s.sgst],
          ['  Alcoholic Drinks', s.liquorSubtotal + s.vatCollected],
          ['    Subtotal', s.liquorSubtotal],
          ['    VAT', s.vatCollected],
          ...charges(s, '  '),
        ]
      : [['Gross Sales', s.grossSales], ['  Subtotal', s.subtotal], ...charges(s, '  '), ['  Tax', s.taxCollected], ['    CGST', s.cgst], ['    SGST', s.sgst]];
  return [...top, ...discountLines(s, staff, offers)];
}

/** The workbook's rows: under another tax regime the tax reads by component. */
function workbookFinancialLines(s: DayEndSummary): Line[] {
  if ((s.taxRegime ?? 'india_gst') === 'india_gst') return dayEndFinancialLines(s);
  return [
    ['Gross Sales', s.grossSales],
    ['  Subtotal', s.subtotal],
    ...charges(s, '  '),
    ['  Tax', s.taxCollected],
    ...s.taxComponents.map((c): Line => [`    ${c.componentName} (${c.rate}%)`, c.totalAmount]),
    ...discountLines(s, '  Staff/Manual', '  Offers/Promo'),
  ];
}

export function dayEndWorkbook(s: DayEndSummary, ctx: ExportContext): Workbook {
  const rows: Row[] = [
    ...headingBlock(ctx.heading, 'Day End Report', reportDate(s.date)),
    [],
    ['Order Summary'],
    ['Metric', 'Value'],
    ...orderLines(s),
    [],
    ['Financial Summary'],
    ['Metric', 'Amount'],
    ...workbookFinancialLines(s).map(([label, v]): Row => [label, workbookAmount(v)]),
  ];
  return new Workbook().add('Summary', rows);
}

export function dayEndPdf(s: DayEndSummary, ctx: ExportContext): PdfReport {
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Day End Report', s.date);
  pdf.firstSection('Order Summary', ['Metric', 'Value'], orderLines(s).map(([l, v]) => [l, String(v)]));
  pdf.section('Financial Summary', ['Metric', 'Amount'], dayEndFinancialLines(s).map(([l, v]) => [l, documentAmount(v, ctx.money)]));
  return pdf;
}

export function dayEndCsv(s: DayEndSummary): string {
  const lines = [
    'Day End Report',
    `Date,${s.date}`,
    '',
    'Order Summary',
    'Metric,Value',
    ...orderLines(s).map(([l, v]) => `${l},${v}`),
    '',
    'Financial Summary',
    'Metric,Amount',
    ...dayEndFinancialLines(s, '  Staff/Manual Discounts', '  Offer/Promo Discounts').map(([l, v]) => `${l},${csvAmount(v)}`),
  ];
  return lines.join('\n');
}

export const exportDayEndToExcel = (s: DayEndSummary, ctx: ExportContext) => saveReportFile(exportNames.dayEnd(s.date), 'excel', dayEndWorkbook(s, ctx).bytes());
export const exportDayEndToPDF = (s: DayEndSummary, ctx: ExportContext) => saveReportFile(exportNames.dayEnd(s.date), 'pdf', dayEndPdf(s, ctx).bytes());
export const exportDayEndToCSV = (s: DayEndSummary) => saveReportFile(exportNames.dayEnd(s.date), 'csv', textBytes(dayEndCsv(s)));
