// The bar's files: the liquor stock of a range, the excise daily stock register of a day and
// the history of stock transfers synced from the bar's outside system.
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile } from './save';
import type { BarSyncHistory, ExciseRegister, ExciseRegisterRow, LiquorStockReport } from './stock-records';
import { barSales, bottlesAndMl, bottlesPlusMl, bulkLitres, documentAmount, generatedStamp, litres, pdfPeriod, period, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';
import { counted } from '@/lib/format';

const toLitres = (ml: number) => workbookAmount(ml / 1000);

/** When a transfer was synced, in the generated-stamp form; the stored text when unreadable. */
const syncedStamp = (syncedAt: string) => {
  const when = new Date(syncedAt);
  return Number.isNaN(when.getTime()) ? syncedAt : generatedStamp(when);
};

export function liquorStockWorkbook(r: LiquorStockReport, start: string, end: string, ctx: ExportContext): Workbook {
  const s = r.summary;
  const book = new Workbook().add('Summary', [
    ...headingBlock(ctx.heading, 'Liquor Stock Report', period(start, end)),
    [],
    ['Summary'],
    ['Metric', 'Value'],
    ['Total Items', s.totalItems],
    ['Opening Stock (L)', toLitres(s.totalOpeningMl)],
    ['Stock In (L)', toLitres(s.totalStockInMl)],
    ['Sales (L)', toLitres(s.totalSalesMl)],
    ['Wastage (L)', toLitres(s.totalWastageMl)],
    ['Closing Stock (L)', toLitres(s.totalClosingMl)],
  ]);
  book.add(
    'Stock Details',
    [
      ['Item', 'Size (ml)', 'Supplier', 'Opening (L)', 'Stock In (L)', 'Sales (L)', 'Wastage (L)', 'Closing (L)'],
      ...r.items.map((i): Row => [i.stockItemName, i.bottleSizeMl, i.supplierName ?? '', toLitres(i.openingTotalMl), toLitres(i.stockInMl), toLitres(i.salesMl), toLitres(i.wastageMl), toLitres(i.closingTotalMl)]),
      [],
      ['TOTAL', '', '', toLitres(s.totalOpeningMl), toLitres(s.totalStockInMl), toLitres(s.totalSalesMl), toLitres(s.totalWastageMl), toLitres(s.totalClosingMl)],
    ],
    [28, 10, 20, 12, 12, 12, 12, 12],
  );
  return book;
}

export function liquorStockPdf(r: LiquorStockReport, start: string, end: string, ctx: ExportContext): PdfReport {
  const s = r.summary;
  const moved = (ml: number) => (ml === 0 ? '-' : litres(ml));
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Liquor Stock Report', pdfPeriod(start, end));
  pdf.table(['Metric', 'Value'], [
    ['Total Items', String(s.totalItems)],
    ['Opening Stock', litres(s.totalOpeningMl)],
    ['Stock In', litres(s.totalStockInMl)],
    ['Sales', litres(s.totalSalesMl)],
    ['Wastage', litres(s.totalWastageMl)],
    ['Closing Stock', litres(s.totalClosingMl)],
  ]);
  pdf.section(
    'Liquor Stock Details',
    ['Item', 'Size', 'Opening', 'Stock In', 'Sales', 'Wastage', 'Closing'],
    r.items.map((i) => [i.stockItemName, `${i.bottleSizeMl}ml`, litres(i.openingTotalMl), moved(i.stockInMl), moved(i.salesMl), moved(i.wastageMl), litres(i.closingTotalMl)]),
    { fontSize: 9, foot: [`Total (${s.totalItems})`, '', litres(s.totalOpeningMl), litres(s.totalStockInMl), litres(s.totalSalesMl), litres(s.totalWastageMl), litres(s.totalClosingMl)] },
  );
  return pdf;
}

/** The items an excise register shows: those with any stock or movement on the day. */
export function registerRows(r: ExciseRegister): ExciseRegisterRow[] {
  return r.items.filter((i) => [i.openingTotalMl, i.receiptMl, i.salesTotalMl, i.wastageTotalMl, i.closingTotalMl].some((ml) => ml > 0));
}

const held = bottlesPlusMl;

const blOrDash = (bl: number) => (bl === 0 ? '-' : bulkLitres(bl));

export function exciseWorkbook(r: ExciseRegister, ctx: ExportContext): Workbook {
  const s = r.summary;
  const rows = registerRows(r);
  const book = new Workbook().add('Summary', [
    ...headingBlock(ctx.heading, 'Excise Daily Stock Register', `Date: ${reportDate(r.date)}`),
    [],
    ['Summary'],
    ['Metric', 'Value (BL)'],
    ['Total Items', rows.length],
    ['Opening Stock (BL)', workbookAmount(s.totalOpeningBl)],
    ['Receipts (BL)', workbookAmount(s.totalReceiptBl)],
    ['Sales (BL)', workbookAmount(s.totalSalesBl)],
    ['Wastage (BL)', workbookAmount(s.totalWastageBl)],
    ['Closing Stock (BL)', workbookAmount(s.totalClosingBl)],
  ]);
  book.add(
    'Stock Register',
    [
      ['Brand', 'Category', 'Size (ml)', 'Opening Stock', 'Opening BL', 'Receipt Stock', 'Receipt BL', 'Sales (Btl+Peg)', 'Sales BL', 'Wastage Stock', 'Wastage BL', 'Closing Stock', 'Closing BL'],
      ...rows.map((i): Row => [
        i.brandName,
        i.categoryName ?? '',
        i.sizeMl,
        held(i.openingSealedBottles, i.openingOpenBottlesMl),
        workbookAmount(i.openingBl),
        bottlesAndMl(i.receiptMl, i.sizeMl),
        workbookAmount(i.receiptBl),
        barSales(i.salesBottleCount, i.salesPegMl),
        workbookAmount(i.salesBl),
        bottlesAndMl(i.wastageTotalMl, i.sizeMl),
        workbookAmount(i.wastageBl),
        held(i.closingSealedBottles, i.closingOpenBottlesMl),
        workbookAmount(i.closingBl),
      ]),
      [],
      ['TOTAL', '', '', '', workbookAmount(s.totalOpeningBl), '', workbookAmount(s.totalReceiptBl), '', workbookAmount(s.totalSalesBl), '', workbookAmount(s.totalWastageBl), '', workbookAmount(s.totalClosingBl)],
    ],
    [25, 15, 10, 14, 10, 14, 10, 16, 10, 14, 10, 14, 10],
  );
  const wasted = rows.filter((i) => i.wastageTotalMl > 0);
  if (wasted.length > 0) {
    book.add(
      'Wastage',
      [
        ['Brand', 'Size (ml)', 'Breakage (Btl)', 'Breakage (ml)', 'Spillage (ml)', 'Comp (ml)', 'Total (BL)'],
        ...wasted.map((i): Row => [i.brandName, i.sizeMl, i.breakageBottles, Math.round(i.breakageMl), Math.round(i.spillageMl), Math.round(i.compMl), workbookAmount(i.wastageBl)]),
      ],
      [25, 10, 14, 14, 14, 12, 12],
    );
  }
  return book;
}

export function excisePdf(r: ExciseRegister, ctx: ExportContext): PdfReport {
  const s = r.summary;
  const rows = registerRows(r);
  const pdf = new PdfReport('landscape', ctx.now).heading(ctx.heading, 'Excise Daily Stock Register', r.date);
  pdf.table(['Metric', 'Value (BL)'], [
    ['Total Items', String(rows.length)],
    ['Opening Stock', bulkLitres(s.totalOpeningBl)],
    ['Receipts', bulkLitres(s.totalReceiptBl)],
    ['Sales', bulkLitres(s.totalSalesBl)],
    ['Wastage', bulkLitres(s.totalWastageBl)],
    ['Closing Stock', bulkLitres(s.totalClosingBl)],
  ]);
  pdf.section(
    'Stock Register',
    ['Brand', 'Size', 'Opening Stock', 'Opening BL', 'Receipt Stock', 'Receipt BL', 'Sales', 'Sales BL', 'Wastage Stock', 'Wastage BL', 'Closing Stock', 'Closing BL'],
    rows.map((i) => [
      i.categoryName ? `${i.brandName} (${i.categoryName})` : i.brandName,
      `${i.sizeMl}ml`,
      held(i.openingSealedBottles, i.openingOpenBottlesMl),
      bulkLitres(i.openingBl),
      bottlesAndMl(i.receiptMl, i.sizeMl),
      blOrDash(i.receiptBl),
      barSales(i.salesBottleCount, i.salesPegMl),
      blOrDash(i.salesBl),
      bottlesAndMl(i.wastageTotalMl, i.sizeMl),
      blOrDash(i.wastageBl),
      held(i.closingSealedBottles, i.closingOpenBottlesMl),
      bulkLitres(i.closingBl),
    ]),
    { fontSize: 8, foot: [`Total (${rows.length})`, '', '', bulkLitres(s.totalOpeningBl), '', bulkLitres(s.totalReceiptBl), '', bulkLitres(s.totalSalesBl), '', bulkLitres(s.totalWastageBl), '', bulkLitres(s.totalClosingBl)] },
  );
  const wasted = rows.filter((i) => i.wastageTotalMl > 0);
  if (wasted.length > 0) {
    const dash = (v: number) => (Math.round(v) === 0 ? '-' : String(Math.round(v)));
    pdf.section(
      'Wastage Breakdown',
      ['Brand', 'Size', 'Breakage (Btl)', 'Breakage (ml)', 'Spillage (ml)', 'Comp (ml)', 'Total (BL)'],
      wasted.map((i) => [i.brandName, `${i.sizeMl}ml`, dash(i.breakageBottles), dash(i.breakageMl), dash(i.spillageMl), dash(i.compMl), blOrDash(i.wastageBl)]),
      { fontSize: 9, newPageAbove: 150 },
    );
  }
  return pdf;
}

/** The transfer history's summary figures; the success rate is a whole percentage. */
export function barSyncFigures(h: BarSyncHistory): [label: string, value: string | number][] {
  const total = h.logs.length;
  const completed = h.logs.filter(({ log }) => log.status === 'completed').length;
  return [
    ['Total Syncs', total],
    ['Completed', completed],
    ['Failed', h.logs.filter(({ log }) => log.status === 'failed').length],
    ['Items Processed', h.logs.reduce((n, { log }) => n + log.itemsProcessed, 0)],
    ['Success Rate', `${total > 0 ? Math.round((completed / total) * 100) : 0}%`],
  ];
}

export function barSyncWorkbook(h: BarSyncHistory, ctx: ExportContext): Workbook {
  const book = new Workbook().add('Summary', [...headingBlock(ctx.heading, 'Bar Sync History Report', `Period: ${period(h.startDate, h.endDate)}`), [], ['Summary'], ['Metric', 'Value'], ...barSyncFigures(h)], [20, 15]);
  if (h.logs.length > 0) {
    book.add(
      'Sync History',
      [
        ['Synced At', 'Transfer ID', 'Transfer Date', 'Status', 'Items Processed', 'Items Skipped', 'Error'],
        ...h.logs.map(({ log }): Row => [syncedStamp(log.syncedAt), log.phpTransferId, log.transferDate ?? '', log.status, log.itemsProcessed, log.itemsSkipped, log.errorMessage ?? '']),
      ],
      [20, 12, 14, 12, 14, 14, 30],
    );
  }
  const items = h.logs.flatMap(({ log, items: list }) => list.map((i): Row => [log.phpTransferId, log.transferDate ?? '', syncedStamp(log.syncedAt), i.stockItemName, i.phpItemName ?? '', i.itemSizeMl ?? '', i.quantity, i.unit, workbookAmount(i.unitCost), workbookAmount(i.totalValue)]));
  if (items.length > 0) {
    book.add('Synced Items', [['Transfer ID', 'Transfer Date', 'Synced At', 'Stock Item', 'Synced Item', 'Size (ml)', 'Quantity', 'Unit', 'Unit Cost', 'Total Value'], ...items], [12, 14, 20, 25, 25, 10, 10, 8, 10, 12]);
  }
  return book;
}

export function barSyncPdf(h: BarSyncHistory, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Bar Sync History Report', pdfPeriod(h.startDate, h.endDate));
  pdf.table(['Metric', 'Value'], barSyncFigures(h).map(([l, v]) => [l, String(v)]));
  if (h.logs.length > 0) {
    pdf.section(
      'Sync History',
      ['Synced At', 'Transfer ID', 'Transfer Date', 'Status', 'Items Processed', 'Items Skipped', 'Error'],
      h.logs.map(({ log }) => [syncedStamp(log.syncedAt), `#${log.phpTransferId}`, log.transferDate ?? '-', log.status, String(log.itemsProcessed), String(log.itemsSkipped), log.errorMessage ?? '-']),
      { fontSize: 8 },
    );
  }
  for (const { log, items } of h.logs) {
    if (items.length === 0) continue;
    pdf.section(
      `Transfer #${log.phpTransferId} — ${log.transferDate ?? 'N/A'} (${counted(items.length, 'item')})`,
      ['Stock Item', 'Synced Item', 'Size', 'Qty', 'Unit Cost', 'Total Value'],
      items.map((i) => [i.stockItemName, i.phpItemName ?? '', i.itemSizeMl ? `${i.itemSizeMl}ml` : '', `${i.quantity} ${i.unit}`, amount(i.unitCost), amount(i.totalValue)]),
      {
        fontSize: 8,
        newPageAbove: 230,
        titleSize: 11,
        foot: ['Total', '', '', String(items.reduce((n, i) => n + i.quantity, 0)), '', amount(items.reduce((n, i) => n + i.totalValue, 0))],
      },
    );
  }
  return pdf;
}

export const exportLiquorStockReportToExcel = (r: LiquorStockReport, start: string, end: string, ctx: ExportContext) => saveReportFile(exportNames.liquorStock(start, end), 'excel', liquorStockWorkbook(r, start, end, ctx).bytes());
export const exportLiquorStockReportToPDF = (r: LiquorStockReport, start: string, end: string, ctx: ExportContext) => saveReportFile(exportNames.liquorStock(start, end), 'pdf', liquorStockPdf(r, start, end, ctx).bytes());
export const exportExciseDailyStockRegisterToExcel = (r: ExciseRegister, ctx: ExportContext) => saveReportFile(exportNames.exciseRegister(r.date), 'excel', exciseWorkbook(r, ctx).bytes());
export const exportExciseDailyStockRegisterToPDF = (r: ExciseRegister, ctx: ExportContext) => saveReportFile(exportNames.exciseRegister(r.date), 'pdf', excisePdf(r, ctx).bytes());
export const exportBarSyncReportToExcel = (h: BarSyncHistory, ctx: ExportContext) => saveReportFile(exportNames.barSync(h.startDate, h.endDate), 'excel', barSyncWorkbook(h, ctx).bytes());
export const exportBarSyncReportToPDF = (h: BarSyncHistory, ctx: ExportContext) => saveReportFile(exportNames.barSync(h.startDate, h.endDate), 'pdf', barSyncPdf(h, ctx).bytes());
