// The day-end summary as a workbook, a PDF and a CSV file, and the sales lines it shares with the Z report's files.
import type { CashSummary, DayEndSummary } from '@/lib/bindings';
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

export type Line = [label: string, value: number];

/** What a day's sales lines are made of; the Z report and the day end each hold these under names of their own. */
export interface SalesFigures {
  grossSales: number;
  subtotal: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  serviceCharge: number;
  packagingCharge: number;
  /** GST, or another regime's whole tax; the VAT on liquor stands apart. */
  tax: number;
  cgst: number;
  sgst: number;
  vat: number;
  roundOff: number;
  discounts: number;
  manualDiscounts: number;
  offerDiscounts: number;
  netSales: number;
  /** Another regime's tax by component; none under GST. */
  components?: { componentName: string; rate: number; totalAmount: number }[];
}

const when = (cond: boolean, ...lines: Line[]): Line[] => (cond ? lines : []);

/**
 * The gross with the parts that make it, then its tax and the discounts taken off it on lines of their own, down to the
 * net, as on paper: the lines' signs add up to the line that closes them, an indented line being a part of the one above.
 */
export function salesLines(f: SalesFigures, staff = '  Staff/Manual', offers = '  Offers/Promo'): Line[] {
  const charges = [...when(f.serviceCharge > 0, ['  Service Charge', f.serviceCharge]), ...when(f.packagingCharge > 0, ['  Packaging Charge', f.packagingCharge])];
  const gst = when(f.cgst + f.sgst > 0, ['    CGST', f.cgst], ['    SGST', f.sgst]);
  let parts: Line[];
  if (f.components) {
    parts = [['  Subtotal', f.subtotal], ...charges, ['  Tax', f.tax + f.vat], ...f.components.map((c): Line => [`    ${c.componentName} (${c.rate}%)`, c.totalAmount])];
  } else if (f.liquorSubtotal > 0) {
    parts = [
      ['  Food & Beverages', f.foodSubtotal + f.tax],
      ['    Subtotal', f.foodSubtotal],
      ...gst,
      ['  Alcoholic Drinks', f.liquorSubtotal + f.vat],
      ['    Subtotal', f.liquorSubtotal],
      ['    VAT', f.vat],
      ...charges,
    ];
  } else {
    parts = [['  Subtotal', f.subtotal], ...charges, ['  Tax', f.tax], ...gst];
  }
  return [
    ['Gross Sales', f.grossSales],
    ...parts,
    ...when(f.roundOff !== 0, ['  Round Off', f.roundOff]),
    ['Less Tax', -(f.tax + f.vat)],
    ['Discounts', -f.discounts],
    ...when(f.manualDiscounts > 0, [staff, -f.manualDiscounts]),
    ...when(f.offerDiscounts > 0, [offers, -f.offerDiscounts]),
    ['Net Sales', f.netSales],
  ];
}

function orderLines(s: DayEndSummary): Line[] {
  return [
    ['Total Orders', s.totalOrders],
    ['Completed Orders', s.completedOrders],
    ['Cancelled/Full Refunds', s.cancelledOrders],
    ['Held Orders', s.heldOrders],
  ];
}

/** The day end's financial lines: food and drink blocks once liquor was sold, another regime's tax by component. */
export function dayEndFinancialLines(s: DayEndSummary, staff?: string, offers?: string): Line[] {
  return salesLines(
    {
      grossSales: s.grossSales,
      subtotal: s.subtotal,
      foodSubtotal: s.foodSubtotal,
      liquorSubtotal: s.liquorSubtotal,
      serviceCharge: s.serviceChargeCollected,
      packagingCharge: s.packagingChargeCollected,
      tax: s.taxCollected,
      cgst: s.cgst,
      sgst: s.sgst,
      vat: s.vatCollected,
      roundOff: s.roundOffTotal,
      discounts: s.discounts,
      manualDiscounts: s.manualDiscounts,
      offerDiscounts: s.offerDiscounts,
      netSales: s.netSales,
      components: (s.taxRegime ?? 'india_gst') === 'india_gst' ? undefined : s.taxComponents,
    },
    staff,
    offers,
  );
}

/**
 * The drawer's cash as the Day End tab shows it: what the sales left (received, less the change and the refunds, as
 * its parts), then the float and the cash put in and taken out, to the Z's expected cash.
 */
export function cashDrawerLines(c: CashSummary): Line[] {
  return [
    ['Net Cash Sales', c.netCash],
    ['  Cash Received', c.totalCashReceived],
    ...when(c.totalChangeGiven > 0, ['  Change Given', -c.totalChangeGiven]),
    ...when(c.cashRefunds > 0, ['  Cash Refunds', -c.cashRefunds]),
    ...when(c.openingCash > 0, ['Opening Cash', c.openingCash]),
    ...when(c.cashIn > 0, ['Cash In', c.cashIn]),
    ...when(c.cashOut > 0, ['Cash Out', -c.cashOut]),
    // Taken before the first shift opened: in its opening count already, so counted once.
    ...when(Boolean(c.cashBeforeFirstShift), ["In First Shift's Opening Count", -c.cashBeforeFirstShift]),
    ['Expected Cash in Drawer', c.expectedCash],
  ];
}

export function dayEndWorkbook(s: DayEndSummary, ctx: ExportContext, cash?: CashSummary): Workbook {
  const money = (lines: Line[]): Row[] => lines.map(([label, v]): Row => [label, workbookAmount(v)]);
  const rows: Row[] = [
    ...headingBlock(ctx.heading, 'Day End Report', reportDate(s.date)),
    [],
    ['Order Summary'],
    ['Metric', 'Value'],
    ...orderLines(s),
    [],
    ['Financial Summary'],
    ['Metric', 'Amount'],
    ...money(dayEndFinancialLines(s)),
    ...(cash ? [[], ['Cash Drawer Summary'], ['Metric', 'Amount'], ...money(cashDrawerLines(cash))] : []),
  ];
  return new Workbook().add('Summary', rows);
}

export function dayEndPdf(s: DayEndSummary, ctx: ExportContext, cash?: CashSummary): PdfReport {
  const money = (lines: Line[]) => lines.map(([l, v]) => [l, documentAmount(v, ctx.money)]);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Day End Report', s.date);
  pdf.firstSection('Order Summary', ['Metric', 'Value'], orderLines(s).map(([l, v]) => [l, String(v)]));
  pdf.section('Financial Summary', ['Metric', 'Amount'], money(dayEndFinancialLines(s)));
  if (cash) pdf.section('Cash Drawer Summary', ['Metric', 'Amount'], money(cashDrawerLines(cash)));
  return pdf;
}

export function dayEndCsv(s: DayEndSummary, cash?: CashSummary): string {
  const money = (lines: Line[]) => lines.map(([l, v]) => `${l},${csvAmount(v)}`);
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
    ...money(dayEndFinancialLines(s, '  Staff/Manual Discounts', '  Offer/Promo Discounts')),
    ...(cash ? ['', 'Cash Drawer Summary', 'Metric,Amount', ...money(cashDrawerLines(cash))] : []),
  ];
  return lines.join('\n');
}

export const exportDayEndToExcel = (s: DayEndSummary, ctx: ExportContext, cash?: CashSummary) => saveReportFile(exportNames.dayEnd(s.date), 'excel', dayEndWorkbook(s, ctx, cash).bytes());
export const exportDayEndToPDF = (s: DayEndSummary, ctx: ExportContext, cash?: CashSummary) => saveReportFile(exportNames.dayEnd(s.date), 'pdf', dayEndPdf(s, ctx, cash).bytes());
export const exportDayEndToCSV = (s: DayEndSummary, cash?: CashSummary) => saveReportFile(exportNames.dayEnd(s.date), 'csv', textBytes(dayEndCsv(s, cash)));
