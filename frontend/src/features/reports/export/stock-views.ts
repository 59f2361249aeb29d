// The files of the Stock tab's views that are not the full inventory: the food cost of a range,
// the stock alerts as they stand, and the suppliers' record over a range. Each holds what its
// view shows, so that a saved file matches the screen it was saved from.
import type { SupplierPerformanceReport } from '@/lib/bindings';
import { foodCostModeLabel } from '../report-kinds';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile } from './save';
import { expiryPdfSection, expirySheetRows, EXPIRY_WIDTHS, foodCostPdfSections, foodCostSheetRows, FOOD_COST_WIDTHS, lowStockPdfSection, lowStockSheetRows, LOW_STOCK_WIDTHS } from './stock';
import type { ExpiryAlert, FoodCostReport, LowStockAlert } from './stock-records';
import { calendarDate, documentAmount, pdfPeriod, percentage, period, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

const money = (ctx: ExportContext) => (v: number) => documentAmount(v, ctx.money);
const generated = (ctx: ExportContext) => `Generated: ${reportDate(calendarDate(ctx.now ?? new Date()))}`;

// ---- food cost ------------------------------------------------------------------------

export function foodCostWorkbook(f: FoodCostReport, start: string, end: string, ctx: ExportContext): Workbook {
  const [, , blank, ...rows] = foodCostSheetRows(f, start, end);
  const book = new Workbook().add('Food Cost', [...headingBlock(ctx.heading, 'Food Cost Report', period(start, end)), blank, ['Cost Mode', foodCostModeLabel(f.costMode)], ...rows], FOOD_COST_WIDTHS);
  if (f.missingRecipes.length > 0) {
    book.add(
      'Without Recipes',
      [['Items Without Recipes'], [period(start, end)], [], ['Item', 'Orders', 'Revenue'], ...f.missingRecipes.map((m): Row => [m.menuItemName, m.orderCount, workbookAmount(m.revenue)])],
      [30, 10, 12],
    );
  }
  return book;
}

export function foodCostPdf(f: FoodCostReport, start: string, end: string, ctx: ExportContext): PdfReport {
  const amount = money(ctx);
  const heading = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Food Cost Report', pdfPeriod(start, end)).line(`Cost Mode: ${foodCostModeLabel(f.costMode)}`);
  const pdf = foodCostPdfSections(heading, f, amount);
  const options = { fontSize: 9, newPageAbove: 220 };
  if (f.byItem.length > 0) {
    pdf.section(
      'Food Cost by Item',
      ['Item', 'Category', 'Qty Sold', 'Revenue', 'Food Cost', 'Cost %', 'Margin %'],
      f.byItem.map((i) => [i.itemName, i.categoryName, String(i.quantitySold), amount(i.revenue), amount(i.foodCost), percentage(i.costPercent), percentage(i.marginPercent)]),
      options,
    );
  }
  if (f.missingRecipes.length > 0) {
    pdf.section('Items Without Recipes', ['Item', 'Orders', 'Revenue'], f.missingRecipes.map((m) => [m.menuItemName, String(m.orderCount), amount(m.revenue)]), options);
  }
  return pdf;
}

// ---- stock alerts ---------------------------------------------------------------------

export interface StockAlertsData {
  lowStock: LowStockAlert[];
  expiry: ExpiryAlert[];
}

/** Both sheets always: an empty one says so, as the view does. */
export function stockAlertsWorkbook(d: StockAlertsData, ctx: ExportContext): Workbook {
  const low = d.lowStock.length > 0 ? lowStockSheetRows(d.lowStock) : [['Low Stock Alert Report'], [], ['All items are adequately stocked']];
  const expiry = d.expiry.length > 0 ? expirySheetRows(d.expiry) : [['Expiry Alert Report'], [], ['No items expiring soon']];
  return new Workbook().add('Low Stock', [...headingBlock(ctx.heading, 'Stock Alerts Report', generated(ctx)), [], ...low], LOW_STOCK_WIDTHS).add('Expiry Alerts', expiry, EXPIRY_WIDTHS);
}

export function stockAlertsPdf(d: StockAlertsData, ctx: ExportContext): PdfReport {
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Stock Alerts Report', generated(ctx));
  if (d.lowStock.length > 0) lowStockPdfSection(pdf, d.lowStock);
  else pdf.firstSection('Low Stock Alerts', ['Item'], [['All items are adequately stocked']]);
  if (d.expiry.length > 0) expiryPdfSection(pdf.newPage(), d.expiry, money(ctx));
  else pdf.section('Expiry Alerts', ['Item'], [['No items expiring soon']]);
  return pdf;
}

// ---- supplier performance -------------------------------------------------------------

const SUPPLIER_COLUMNS = ['Supplier', 'POs', 'Spend', 'On-Time %', 'Avg Lead (days)'];

export function supplierPerformanceWorkbook(r: SupplierPerformanceReport, start: string, end: string, ctx: ExportContext): Workbook {
  return new Workbook().add(
    'Supplier Performance',
    [
      ...headingBlock(ctx.heading, 'Supplier Performance Report', period(start, end)),
      [],
      ['Suppliers', r.totalSuppliers],
      ['Total Spend', workbookAmount(r.totalSpend)],
      ['Avg On-Time %', percentage(r.avgOnTimePercent)],
      [],
      SUPPLIER_COLUMNS,
      ...(r.suppliers.length > 0
        ? r.suppliers.map((s): Row => [s.supplierName, s.poCount, workbookAmount(s.totalSpend), percentage(s.onTimePercent), Number(s.avgLeadDays.toFixed(1))])
        : [['No supplier data for this period']]),
    ],
    [28, 8, 14, 12, 16],
  );
}

export function supplierPerformancePdf(r: SupplierPerformanceReport, start: string, end: string, ctx: ExportContext): PdfReport {
  const amount = money(ctx);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Supplier Performance Report', pdfPeriod(start, end));
  pdf.firstSection('Summary', ['Metric', 'Value'], [
    ['Suppliers', String(r.totalSuppliers)],
    ['Total Spend', amount(r.totalSpend)],
    ['Avg On-Time %', percentage(r.avgOnTimePercent)],
  ]);
  const rows = r.suppliers.map((s) => [s.supplierName, String(s.poCount), amount(s.totalSpend), percentage(s.onTimePercent), s.avgLeadDays.toFixed(1)]);
  return pdf.section('Suppliers', SUPPLIER_COLUMNS, rows.length > 0 ? rows : [['No supplier data for this period', '', '', '', '']], { fontSize: 9, newPageAbove: 220 });
}

export const exportFoodCostToExcel = (f: FoodCostReport, start: string, end: string, ctx: ExportContext) => saveReportFile(exportNames.foodCost(start, end), 'excel', foodCostWorkbook(f, start, end, ctx).bytes());
export const exportFoodCostToPDF = (f: FoodCostReport, start: string, end: string, ctx: ExportContext) => saveReportFile(exportNames.foodCost(start, end), 'pdf', foodCostPdf(f, start, end, ctx).bytes());
export const exportStockAlertsToExcel = (d: StockAlertsData, ctx: ExportContext) => saveReportFile(exportNames.stockAlerts(), 'excel', stockAlertsWorkbook(d, ctx).bytes());
export const exportStockAlertsToPDF = (d: StockAlertsData, ctx: ExportContext) => saveReportFile(exportNames.stockAlerts(), 'pdf', stockAlertsPdf(d, ctx).bytes());
export const exportSupplierPerformanceToExcel = (r: SupplierPerformanceReport, start: string, end: string, ctx: ExportContext) =>
  saveReportFile(exportNames.supplierPerformance(start, end), 'excel', supplierPerformanceWorkbook(r, start, end, ctx).bytes());
export const exportSupplierPerformanceToPDF = (r: SupplierPerformanceReport, start: string, end: string, ctx: ExportContext) =>
  saveReportFile(exportNames.supplierPerformance(start, end), 'pdf', supplierPerformancePdf(r, start, end, ctx).bytes());
