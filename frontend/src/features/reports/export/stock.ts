// The stock files: the full inventory workbook and document, the stock overview, the opening
// balance, the stock movements and the wastage report.
import { codeLabel, formatQuantity, quantityWithUnit } from '@/lib/stock-text';
import { stockValue } from '../inventory-report-rules';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile, textBytes } from './save';
import type { ExpiryAlert, FoodCostReport, InventoryData, ItemFilter, LowStockAlert, OpeningBalanceReport, StockItem, StockMovementEntry, StockMovementReport, WastageReport } from './stock-records';
import { calendarDate, csvAmount, csvEscape, documentAmount, localDate, pdfPeriod, percentage, period, reportDate, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

const count = <T>(items: T[], test: (item: T) => boolean) => items.filter(test).length;
const sum = <T>(items: T[], value: (item: T) => number) => items.reduce((total, item) => total + value(item), 0);
const today = (ctx: ExportContext) => reportDate(calendarDate(ctx.now ?? new Date()));

/** How many units a movement moved; a liquor stock-in reads as its sealed and open bottles. */
export function movementQuantity(m: Pick<StockMovementEntry, 'quantity' | 'unit' | 'sealedQty' | 'openQty' | 'openMl'>): string {
  if (m.sealedQty === null || m.sealedQty === undefined) return quantityWithUnit(m.quantity, m.unit);
  const parts = [m.sealedQty > 0 ? `${m.sealedQty} closed` : '', (m.openQty ?? 0) > 0 ? `${m.openQty} open (${Math.round(m.openMl ?? 0)}ml)` : ''].filter(Boolean);
  return parts.length > 0 ? parts.join(' + ') : `0 ${m.unit}`;
}

type Figure = [label: string, quantity: number, value: number | null];

function movementFigures(r: StockMovementReport): Figure[] {
  const s = r.summary;
  return [
    ['Total In', s.totalIn, s.valueIn],
    ['Total Out', s.totalOut, s.valueOut],
    ['Wastage', s.totalWastage, s.valueWastage],
    ['Adjustments', s.totalAdjustments, null],
    ['Transfers', s.totalTransfers, null],
    ['Net Change', s.netChange, null],
  ];
}

const MOVEMENT_COLUMNS = ['Date', 'Item', 'SKU', 'Type', 'Qty', 'Unit Cost', 'Total Value', 'Reason', 'By'];
const MOVEMENT_WIDTHS = [12, 20, 10, 12, 22, 10, 12, 20, 15];

const movementRow = (m: StockMovementEntry): Row => [
  reportDate(localDate(m.createdAt)),
  m.stockItemName,
  m.sku ?? '',
  m.movementType,
  movementQuantity(m),
  workbookAmount(m.unitCost),
  workbookAmount(m.totalValue),
  m.reason ? codeLabel(m.reason) : '',
  m.createdBy ?? '',
];

const movementSummaryRows = (r: StockMovementReport): Row[] => [
  ['Summary'],
  ['Metric', 'Qty', 'Value'],
  ...movementFigures(r).map(([label, quantity, value]): Row => (value === null ? [label, Number(formatQuantity(quantity))] : [label, Number(formatQuantity(quantity)), workbookAmount(value)])),
];

function wastageSheetRows(w: WastageReport, start: string, end: string): Row[] {
  return [
    ['Wastage Report'],
    [period(start, end)],
    [],
    ['Total Wastage Value', workbookAmount(w.totalWastageValue)],
    ['Incident Count', w.incidentCount],
    ['Average per Incident', workbookAmount(w.averagePerIncident)],
    [],
    ['By Reason'],
    ['Reason', 'Count', 'Value', '% of Total'],
    ...w.byReason.map((r): Row => [codeLabel(r.reason), r.count, workbookAmount(r.totalValue), percentage(r.percentage)]),
    [],
    ['Top Wasted Items'],
    ['Item', 'SKU', 'Qty Wasted', 'Unit', 'Value', 'Incidents'],
    ...w.byItem.map((i): Row => [i.stockItemName, i.sku ?? '', i.totalQuantity, i.unit, workbookAmount(i.totalValue), i.incidentCount]),
  ];
}

export const FOOD_COST_WIDTHS = [25, 20, 12, 12, 12, 10, 10];
export const LOW_STOCK_WIDTHS = [25, 12, 8, 10, 10, 10, 16, 12, 20];
export const EXPIRY_WIDTHS = [25, 12, 8, 10, 12, 14, 10, 12, 20];

export function foodCostSheetRows(f: FoodCostReport, start: string, end: string): Row[] {
  return [
    ['Food Cost Report'],
    [period(start, end)],
    [],
    ['Overall Food Cost %', percentage(f.overallFoodCostPercent)],
    ['Target %', percentage(f.targetPercentage)],
    ['Variance', percentage(f.variance)],
    ['Total Revenue', workbookAmount(f.totalRevenue)],
    ['Total Food Cost', workbookAmount(f.totalFoodCost)],
    [],
    ['By Category'],
    ['Category', 'Sales', 'Food Cost', 'Cost %', 'Margin %'],
    ...f.byCategory.map((c): Row => [c.categoryName, workbookAmount(c.sales), workbookAmount(c.foodCost), percentage(c.costPercent), percentage(c.marginPercent)]),
    [],
    ['By Item'],
    ['Item', 'Category', 'Qty Sold', 'Revenue', 'Food Cost', 'Cost %', 'Margin %'],
    ...f.byItem.map((i): Row => [i.itemName, i.categoryName, i.quantitySold, workbookAmount(i.revenue), workbookAmount(i.foodCost), percentage(i.costPercent), percentage(i.marginPercent)]),
  ];
}

export const lowStockSheetRows = (items: LowStockAlert[]): Row[] => [
  ['Low Stock Alert Report'],
  [],
  ['Item', 'SKU', 'Unit', 'Current', 'Minimum', 'Deficit', 'Suggested Reorder', 'Est. Cost', 'Supplier'],
  ...items.map((a): Row => [a.name, a.sku ?? '', a.unit, a.currentStock, a.minimumStock, a.deficit, a.suggestedReorder, workbookAmount(a.estimatedCost), a.supplierName ?? '']),
];

export const expirySheetRows = (items: ExpiryAlert[]): Row[] => [
  ['Expiry Alert Report'],
  [],
  ['Item', 'SKU', 'Unit', 'Stock', 'Value', 'Expiry Date', 'Days Left', 'Urgency', 'Supplier'],
  ...items.map((a): Row => [a.name, a.sku ?? '', a.unit, a.currentStock, workbookAmount(a.stockValue), reportDate(a.expiryDate), a.daysLeft, a.urgency, a.supplierName ?? '']),
];

export function inventoryWorkbook(d: InventoryData, ctx: ExportContext): Workbook {
  const book = new Workbook().add(
    'Movements',
    [...headingBlock(ctx.heading, 'Stock Movement Report', period(d.startDate, d.endDate)), [], ...movementSummaryRows(d.movements), [], ['Movement Details'], MOVEMENT_COLUMNS, ...d.movements.movements.map(movementRow)],
    MOVEMENT_WIDTHS,
  );
  book.add('Wastage', wastageSheetRows(d.wastage, d.startDate, d.endDate), [25, 12, 12, 12, 12, 10]);
  book.add('Food Cost', foodCostSheetRows(d.foodCost, d.startDate, d.endDate), FOOD_COST_WIDTHS);
  if (d.lowStock.length > 0) book.add('Low Stock', lowStockSheetRows(d.lowStock), LOW_STOCK_WIDTHS);
  if (d.expiry.length > 0) book.add('Expiry Alerts', expirySheetRows(d.expiry), EXPIRY_WIDTHS);
  return book;
}

type Amount = (value: number) => string;

/** The food cost's figures and its categories, from the top of the page `pdf` is on. */
export function foodCostPdfSections(pdf: PdfReport, f: FoodCostReport, amount: Amount): PdfReport {
  pdf.firstSection('Food Cost Analysis', ['Metric', 'Value'], [
    ['Food Cost %', percentage(f.overallFoodCostPercent)],
    ['Target %', percentage(f.targetPercentage)],
    ['Variance', percentage(f.variance)],
    ['Total Revenue', amount(f.totalRevenue)],
    ['Total Food Cost', amount(f.totalFoodCost)],
  ]);
  return pdf.section('Food Cost by Category', ['Category', 'Sales', 'Food Cost', 'Cost %', 'Margin %'], f.byCategory.map((c) => [c.categoryName, amount(c.sales), amount(c.foodCost), percentage(c.costPercent), percentage(c.marginPercent)]));
}

export const lowStockPdfSection = (pdf: PdfReport, items: LowStockAlert[]): PdfReport =>
  pdf.firstSection(
    'Low Stock Alerts',
    ['Item', 'Unit', 'Current', 'Minimum', 'Deficit', 'Suggested Reorder'],
    items.map((a) => [a.name, a.unit, formatQuantity(a.currentStock), formatQuantity(a.minimumStock), formatQuantity(a.deficit, 1), formatQuantity(a.suggestedReorder, 1)]),
    { fontSize: 9 },
  );

export const expiryPdfSection = (pdf: PdfReport, items: ExpiryAlert[], amount: Amount): PdfReport =>
  pdf.firstSection(
    'Expiry Alerts',
    ['Item', 'Unit', 'Stock', 'Value', 'Expiry Date', 'Days Left', 'Urgency'],
    items.map((a) => [a.name, a.unit, formatQuantity(a.currentStock), amount(a.stockValue), a.expiryDate, String(a.daysLeft), a.urgency]),
    { fontSize: 9 },
  );

export function inventoryPdf(d: InventoryData, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Inventory Report', pdfPeriod(d.startDate, d.endDate));
  const shown = new Set(['Total In', 'Total Out', 'Wastage', 'Net Change']);
  pdf.firstSection(
    'Stock Movements',
    ['Metric', 'Qty', 'Value'],
    movementFigures(d.movements)
      .filter(([label]) => shown.has(label))
      .map(([label, quantity, value]) => [label, formatQuantity(quantity), value === null ? '' : amount(value)]),
  );
  const w = d.wastage;
  pdf.newPage().firstSection('Wastage Summary', ['Metric', 'Value'], [
    ['Total Wastage Value', amount(w.totalWastageValue)],
    ['Incident Count', String(w.incidentCount)],
    ['Average per Incident', amount(w.averagePerIncident)],
  ]);
  pdf.section('Wastage by Reason', ['Reason', 'Count', 'Value', '% of Total'], w.byReason.map((r) => [codeLabel(r.reason), String(r.count), amount(r.totalValue), percentage(r.percentage)]));
  foodCostPdfSections(pdf.newPage(), d.foodCost, amount);
  if (d.lowStock.length > 0) lowStockPdfSection(pdf.newPage(), d.lowStock);
  if (d.expiry.length > 0) expiryPdfSection(pdf.newPage(), d.expiry, amount);
  return pdf;
}

/** The automatic export's CSV of the stock movements of a range. */
export function stockMovementCsv(r: StockMovementReport, start: string, end: string): string {
  return [
    'Stock Movement Report',
    `Period,${start} to ${end}`,
    '',
    'Summary',
    'Metric,Qty,Value',
    ...movementFigures(r).map(([label, quantity, value]) => `${label},${formatQuantity(quantity)},${value === null ? '' : csvAmount(value)}`),
    '',
    'Movement Details',
    MOVEMENT_COLUMNS.join(','),
    ...r.movements.map((m) =>
      [localDate(m.createdAt), csvEscape(m.stockItemName), csvEscape(m.sku), m.movementType, csvEscape(movementQuantity(m)), csvAmount(m.unitCost), csvAmount(m.totalValue), csvEscape(m.reason ? codeLabel(m.reason) : ''), csvEscape(m.createdBy)].join(','),
    ),
  ].join('\n');
}

const status = (i: StockItem) => (i.isLowStock ? 'Low' : 'OK');

export function stockOverviewWorkbook(items: StockItem[], ctx: ExportContext): Workbook {
  const plain = items.filter((i) => !i.isLiquor);
  const liquor = items.filter((i) => i.isLiquor);
  const book = new Workbook().add(
    'Summary',
    [
      ...headingBlock(ctx.heading, 'Stock Overview Report', `Generated: ${today(ctx)}`),
      [],
      ['Summary'],
      ['Total Items', items.length],
      ['Low Stock Items', count(items, (i) => i.isLowStock)],
      ['Total Stock Value', workbookAmount(sum(items, stockValue))],
      [],
      ['Non-Liquor Items', plain.length],
      ['Non-Liquor Value', workbookAmount(sum(plain, stockValue))],
      ['Liquor Items', liquor.length],
      ['Liquor Value', workbookAmount(sum(liquor, stockValue))],
    ],
    [20, 15],
  );
  if (plain.length > 0) {
    book.add(
      'Non-Liquor',
      [
        [`Non-Liquor Items (${plain.length})`],
        [],
        ['Name', 'SKU', 'Unit', 'Current Stock', 'Min Stock', 'Cost/Unit', 'Stock Value', 'Supplier', 'Status'],
        ...plain.map((i): Row => [i.name, i.sku ?? '', i.unit, i.currentStock, i.minimumStock, workbookAmount(i.costPerUnit), workbookAmount(stockValue(i)), i.supplierName ?? '', status(i)]),
      ],
      [25, 12, 8, 14, 10, 10, 12, 20, 8],
    );
  }
  if (liquor.length > 0) {
    book.add(
      'Liquor',
      [
        [`Liquor Items (${liquor.length})`],
        [],
        ['Name', 'SKU', 'Sealed Bottles', 'Open Bottles', 'Open Ml', 'Bottle Size (ml)', 'Cost/Unit', 'Stock Value', 'Supplier', 'Status'],
        ...liquor.map((i): Row => [
          i.name,
          i.sku ?? '',
          i.currentSealedBottles,
          i.currentOpenBottles,
          Math.round(i.openBottlesTotalMl ?? 0),
          i.bottleSizeMl ?? '',
          workbookAmount(i.costPerUnit),
          workbookAmount(stockValue(i)),
          i.supplierName ?? '',
          status(i),
        ]),
      ],
      [25, 12, 14, 12, 10, 16, 10, 12, 20, 8],
    );
  }
  return book;
}

export function stockOverviewPdf(items: StockItem[], ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const plain = items.filter((i) => !i.isLiquor);
  const liquor = items.filter((i) => i.isLiquor);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Stock Overview Report', today(ctx));
  pdf.table(['Metric', 'Value'], [
    ['Total Items', String(items.length)],
    ['Low Stock Items', String(count(items, (i) => i.isLowStock))],
    ['Total Stock Value', amount(sum(items, stockValue))],
    ['Non-Liquor Items', `${plain.length} (${amount(sum(plain, stockValue))})`],
    ['Liquor Items', `${liquor.length} (${amount(sum(liquor, stockValue))})`],
  ]);
  if (plain.length > 0) {
    pdf.section(
      `Non-Liquor Items (${plain.length})`,
      ['Name', 'SKU', 'Unit', 'Current', 'Min', 'Cost/Unit', 'Value', 'Supplier', 'Status'],
      plain.map((i) => [i.name, i.sku ?? '', i.unit, String(i.currentStock), String(i.minimumStock), amount(i.costPerUnit), amount(stockValue(i)), i.supplierName ?? '', status(i)]),
      { fontSize: 8, newPageAbove: 220 },
    );
  }
  if (liquor.length > 0) {
    pdf.section(
      `Liquor Items (${liquor.length})`,
      ['Name', 'SKU', 'Sealed', 'Open', 'Open Ml', 'Bottle Size', 'Cost/Unit', 'Value', 'Supplier', 'Status'],
      liquor.map((i) => [
        i.name,
        i.sku ?? '',
        String(i.currentSealedBottles),
        String(i.currentOpenBottles),
        String(Math.round(i.openBottlesTotalMl ?? 0)),
        i.bottleSizeMl ? `${i.bottleSizeMl}ml` : '',
        amount(i.costPerUnit),
        amount(stockValue(i)),
        i.supplierName ?? '',
        status(i),
      ]),
      { fontSize: 8, newPageAbove: 220 },
    );
  }
  return pdf;
}

const FILTER_TITLES: Record<ItemFilter, string> = { all: 'All Items', liquor: 'Liquor', 'non-liquor': 'Non-Liquor' };

function openingRecords(r: OpeningBalanceReport, filter: ItemFilter) {
  return filter === 'all' ? r.items : r.items.filter((i) => i.isLiquor === (filter === 'liquor'));
}

const OPENING_COLUMNS = ['Item Name', 'SKU', 'Unit', 'Quantity', 'Unit Cost', 'Total Value', 'Location', 'Date', 'Created By'];
const OPENING_WIDTHS = [25, 12, 8, 10, 10, 12, 15, 12, 15];

export function openingBalanceWorkbook(r: OpeningBalanceReport, filter: ItemFilter, ctx: ExportContext): Workbook {
  const records = openingRecords(r, filter);
  const row = (i: OpeningBalanceReport['items'][number]): Row => [
    i.stockItemName,
    i.sku ?? '',
    i.unit,
    Number(formatQuantity(i.quantity)),
    workbookAmount(i.unitCost),
    workbookAmount(i.totalValue),
    i.locationName ?? '',
    reportDate(localDate(i.createdAt)),
    i.createdBy ?? '',
  ];
  const heading = headingBlock(ctx.heading, `Opening Balance Report — ${FILTER_TITLES[filter]}`, `Generated: ${today(ctx)}`);
  const totals: Row[] = [['Summary'], ['Total Items', records.length], ['Total Value', workbookAmount(sum(records, (i) => i.totalValue))]];
  if (filter !== 'all') return new Workbook().add('Opening Balance', [...heading, [], ...totals, [], OPENING_COLUMNS, ...records.map(row)], OPENING_WIDTHS);
  const liquor = records.filter((i) => i.isLiquor);
  const plain = records.filter((i) => !i.isLiquor);
  const book = new Workbook().add('Summary', [
    ...heading,
    [],
    ...totals,
    [],
    ['Liquor Items', liquor.length],
    ['Liquor Value', workbookAmount(sum(liquor, (i) => i.totalValue))],
    ['Non-Liquor Items', plain.length],
    ['Non-Liquor Value', workbookAmount(sum(plain, (i) => i.totalValue))],
  ]);
  if (liquor.length > 0) book.add('Liquor', [[`Liquor Items (${liquor.length})`], [], OPENING_COLUMNS, ...liquor.map(row)], OPENING_WIDTHS);
  if (plain.length > 0) book.add('Non-Liquor', [[`Non-Liquor Items (${plain.length})`], [], OPENING_COLUMNS, ...plain.map(row)], OPENING_WIDTHS);
  return book;
}

export function openingBalancePdf(r: OpeningBalanceReport, filter: ItemFilter, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const records = openingRecords(r, filter);
  const head = ['Item', 'SKU', 'Unit', 'Qty', 'Unit Cost', 'Value', 'Location', 'Date', 'By'];
  const rows = (list: typeof records) =>
    list.map((i) => [i.stockItemName, i.sku ?? '', i.unit, formatQuantity(i.quantity), amount(i.unitCost), amount(i.totalValue), i.locationName ?? '', localDate(i.createdAt), i.createdBy ?? '']);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, `Opening Balance Report — ${FILTER_TITLES[filter]}`, today(ctx));
  pdf.table(['Metric', 'Value'], [
    ['Total Items', String(records.length)],
    ['Total Value', amount(sum(records, (i) => i.totalValue))],
  ]);
  if (filter === 'all') {
    const liquor = records.filter((i) => i.isLiquor);
    const plain = records.filter((i) => !i.isLiquor);
    if (liquor.length > 0) pdf.section(`Liquor Items (${liquor.length})`, head, rows(liquor), { fontSize: 9 });
    if (plain.length > 0) pdf.section(`Non-Liquor Items (${plain.length})`, head, rows(plain), { fontSize: 9, newPageAbove: 220 });
  } else {
    pdf.section('Opening Balance Records', head, rows(records), { fontSize: 9 });
  }
  return pdf;
}

export function stockMovementWorkbook(r: StockMovementReport, start: string, end: string, ctx: ExportContext): Workbook {
  const liquor = r.movements.filter((m) => m.isLiquor);
  const plain = r.movements.filter((m) => !m.isLiquor);
  const value = (list: StockMovementEntry[]) => workbookAmount(sum(list, (m) => m.totalValue));
  const book = new Workbook().add(
    'Summary',
    [
      ...headingBlock(ctx.heading, 'Stock Movement Report', period(start, end)),
      [],
      ...movementSummaryRows(r),
      [],
      ['Breakdown'],
      ['Liquor Movements', liquor.length, value(liquor)],
      ['Non-Liquor Movements', plain.length, value(plain)],
    ],
    [25, 15, 15],
  );
  for (const [name, list] of [['Liquor', liquor], ['Non-Liquor', plain]] as const) {
    if (list.length > 0) book.add(name, [[`${name} Items (${list.length})`], [period(start, end)], [], MOVEMENT_COLUMNS, ...list.map(movementRow)], MOVEMENT_WIDTHS);
  }
  return book;
}

export function stockMovementPdf(r: StockMovementReport, start: string, end: string, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Stock Movement Report', pdfPeriod(start, end));
  pdf.table(['Metric', 'Qty', 'Value'], movementFigures(r).map(([label, quantity, value]) => [label, formatQuantity(quantity), value === null ? '' : amount(value)]));
  for (const [name, list] of [['Liquor', r.movements.filter((m) => m.isLiquor)], ['Non-Liquor', r.movements.filter((m) => !m.isLiquor)]] as const) {
    if (list.length === 0) continue;
    pdf.section(
      `${name} Items (${list.length}) — ${amount(sum(list, (m) => m.totalValue))}`,
      ['Date', 'Item', 'SKU', 'Type', 'Qty', 'Unit Cost', 'Total', 'Reason', 'By'],
      list.map((m) => [localDate(m.createdAt), m.stockItemName, m.sku ?? '', m.movementType.replace('_', ' '), movementQuantity(m), amount(m.unitCost), amount(m.totalValue), m.reason ? codeLabel(m.reason) : '', m.createdBy ?? '']),
      { fontSize: 8, newPageAbove: 220 },
    );
  }
  return pdf;
}

const sourceName = (source: string) => (source === 'bar' ? 'Bar/Liquor' : 'Food');

function wastageSummary(w: WastageReport): [label: string, value: number, kind: 'count' | 'amount'][] {
  return [
    ['Total Wastage Value', w.totalWastageValue, 'amount'],
    ['Incident Count', w.incidentCount, 'count'],
    ['Average per Incident', w.averagePerIncident, 'amount'],
    ['Pending Approvals', w.pendingCount, 'count'],
    ['Pending Value', w.pendingValue, 'amount'],
  ];
}

export function wastageWorkbook(w: WastageReport, start: string, end: string, ctx: ExportContext): Workbook {
  const book = new Workbook().add(
    'Summary',
    [...headingBlock(ctx.heading, 'Wastage Report', period(start, end)), [], ['Metric', 'Value'], ...wastageSummary(w).map(([l, v, k]): Row => [l, k === 'count' ? v : workbookAmount(v)])],
    [22, 15],
  );
  const share = (title: string, head: string, rows: Row[]): Row[] => [[title], [period(start, end)], [], [head, 'Count', 'Value', '% of Total'], ...rows];
  // Both breakdowns are always written, so a reader finds the same sheets every day.
  book.add('By Source', share('Wastage by Source', 'Source', w.bySource.map((s): Row => [sourceName(s.source), s.count, workbookAmount(s.totalValue), percentage(s.percentage)])), [20, 10, 12, 12]);
  book.add('By Reason', share('Wastage by Reason', 'Reason', w.byReason.map((r): Row => [codeLabel(r.reason), r.count, workbookAmount(r.totalValue), percentage(r.percentage)])), [25, 10, 12, 12]);
  if (w.byCategory.length > 0) {
    book.add('By Category', share('Food Waste by Category', 'Category', w.byCategory.map((c): Row => [c.categoryName, c.count, workbookAmount(c.totalValue), percentage(c.percentage)])), [25, 10, 12, 12]);
  }
  for (const [name, liquor] of [['Liquor', true], ['Non-Liquor', false]] as const) {
    const items = w.byItem.filter((i) => i.isLiquor === liquor);
    if (items.length === 0) continue;
    book.add(
      name,
      [
        [`${name} Items (${items.length}) — ${workbookAmount(sum(items, (i) => i.totalValue))}`],
        [period(start, end)],
        [],
        ['Item', 'Qty Wasted', 'Unit', 'Value', 'Incidents'],
        ...items.map((i): Row => [i.stockItemName, i.totalQuantity, i.unit, workbookAmount(i.totalValue), i.incidentCount]),
      ],
      [25, 12, 8, 12, 10],
    );
  }
  return book;
}

export function wastagePdf(w: WastageReport, start: string, end: string, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Wastage Report', pdfPeriod(start, end));
  pdf.table(['Metric', 'Value'], wastageSummary(w).map(([l, v, k]) => [l, k === 'count' ? String(v) : amount(v)]));
  const shares = (rows: { count: number; totalValue: number; percentage: number }[], label: (i: number) => string) =>
    rows.map((r, i) => [label(i), String(r.count), amount(r.totalValue), percentage(r.percentage)]);
  const options = { fontSize: 9, newPageAbove: 220 };
  if (w.bySource.length > 0) pdf.section('Wastage by Source', ['Source', 'Count', 'Value', '% of Total'], shares(w.bySource, (i) => sourceName(w.bySource[i].source)), options);
  if (w.byReason.length > 0) pdf.section('Wastage by Reason', ['Reason', 'Count', 'Value', '% of Total'], shares(w.byReason, (i) => codeLabel(w.byReason[i].reason)), options);
  if (w.byCategory.length > 0) pdf.section('Food Waste by Category', ['Category', 'Count', 'Value', '% of Total'], shares(w.byCategory, (i) => w.byCategory[i].categoryName), options);
  for (const [name, liquor] of [['Liquor', true], ['Non-Liquor', false]] as const) {
    const items = w.byItem.filter((i) => i.isLiquor === liquor);
    if (items.length === 0) continue;
    pdf.section(
      `${name} Items (${items.length}) — ${amount(sum(items, (i) => i.totalValue))}`,
      ['Item', 'Qty', 'Unit', 'Value', 'Incidents'],
      items.map((i) => [i.stockItemName, i.totalQuantity.toFixed(1), i.unit, amount(i.totalValue), String(i.incidentCount)]),
      options,
    );
  }
  return pdf;
}

export const exportInventoryReportToExcel = (d: InventoryData, ctx: ExportContext) => saveReportFile(exportNames.inventory(d.startDate, d.endDate), 'excel', inventoryWorkbook(d, ctx).bytes());
export const exportInventoryReportToPDF = (d: InventoryData, ctx: ExportContext) => saveReportFile(exportNames.inventory(d.startDate, d.endDate), 'pdf', inventoryPdf(d, ctx).bytes());
export const exportStockMovementToCSV = (r: StockMovementReport, start: string, end: string) => saveReportFile(exportNames.stockMovement(start, end), 'csv', textBytes(stockMovementCsv(r, start, end)));
export const exportStockOverviewToExcel = (items: StockItem[], ctx: ExportContext) => saveReportFile(exportNames.stockOverview(), 'excel', stockOverviewWorkbook(items, ctx).bytes());
export const exportStockOverviewToPDF = (items: StockItem[], ctx: ExportContext) => saveReportFile(exportNames.stockOverview(), 'pdf', stockOverviewPdf(items, ctx).bytes());
export const exportOpeningBalanceToExcel = (r: OpeningBalanceReport, filter: ItemFilter, ctx: ExportContext) => saveReportFile(exportNames.openingBalance(), 'excel', openingBalanceWorkbook(r, filter, ctx).bytes());
export const exportOpeningBalanceToPDF = (r: OpeningBalanceReport, filter: ItemFilter, ctx: ExportContext) => saveReportFile(exportNames.openingBalance(), 'pdf', openingBalancePdf(r, filter, ctx).bytes());
export const exportStockMovementToExcel = (r: StockMovementReport, start: string, end: string, ctx: ExportContext) =>
  saveReportFile(exportNames.stockMovement(start, end), 'excel', stockMovementWorkbook(r, start, end, ctx).bytes());
export const exportStockMovementToPDF = (r: StockMovementReport, start: string, end: string, ctx: ExportContext) =>
  saveReportFile(exportNames.stockMovement(start, end), 'pdf', stockMovementPdf(r, start, end, ctx).bytes());
export const exportWastageReportToExcel = (w: WastageReport, start: string, end: string, ctx: ExportContext) => saveReportFile(exportNames.wastage(start, end), 'excel', wastageWorkbook(w, start, end, ctx).bytes());
export const exportWastageReportToPDF = (w: WastageReport, start: string, end: string, ctx: ExportContext) => saveReportFile(exportNames.wastage(start, end), 'pdf', wastagePdf(w, start, end, ctx).bytes());
