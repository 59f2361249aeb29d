import { afterEach, describe, expect, it } from 'vitest';
import { read, utils } from 'xlsx';
import type { AggregatorReport, CreditNoteReport, DiscountReport, ExpiryAlertReport, LowStockReport, SupplierPerformanceReport, TableReport } from '@/lib/bindings';
import { barSyncFigures, barSyncWorkbook, exciseWorkbook, liquorStockWorkbook, registerRows } from '@/features/reports/export/bar';
import { exportReport } from '@/features/reports/export/by-report';
import { taxOnNotes } from '@/features/reports/credit-note-figures';
import { aggregatorWorkbook, creditNoteWorkbook } from '@/features/reports/export/credit-aggregator';
import { setAutoExportFolder } from '@/features/reports/export/save';
import { inventoryWorkbook, movementQuantity, openingBalanceWorkbook, stockMovementCsv, stockOverviewWorkbook, wastageWorkbook } from '@/features/reports/export/stock';
import { foodCostWorkbook, stockAlertsWorkbook, supplierPerformanceWorkbook } from '@/features/reports/export/stock-views';
import type { BarSyncHistory, ExciseRegister, ExpiryAlert, FoodCostReport, LowStockAlert, LiquorStockItem, OpeningBalanceItem, StockItem, StockMovementEntry, StockMovementReport, WastageItemRow, WastageReport } from '@/features/reports/export/stock-records';
import { discountWorkbook, exportTableReportToExcel, tableWorkbook } from '@/features/reports/export/tables-discounts';
import { barSales, bottlesAndMl, litres } from '@/features/reports/export/values';
import { setSessionTokenSource } from '@/lib/session-token';
import { registerRow } from './excise-fixtures';
import { installFakeBridge } from './fake-bridge';

setSessionTokenSource(() => 'session-token');

const ctx = { money: { currency: 'INR', locale: 'en-IN' }, now: new Date(2026, 2, 14, 19, 5) };

function sheets(bytes: Uint8Array): Record<string, unknown[][]> {
  const book = read(bytes, { type: 'array' });
  return Object.fromEntries(book.SheetNames.map((name) => [name, utils.sheet_to_json(book.Sheets[name], { header: 1, defval: null }) as unknown[][]]));
}

const firstCells = (rows: unknown[][]) => rows.map((r) => r[0]);

describe('stock value forms', () => {
  it.each([
    [{ quantity: 3, unit: 'btl', sealedQty: 2, openQty: 1, openMl: 374.6 }, '2 closed + 1 open (375ml)'],
    [{ quantity: 3, unit: 'btl', sealedQty: 3, openQty: null, openMl: null }, '3 closed'],
    [{ quantity: 0, unit: 'btl', sealedQty: 0, openQty: 0, openMl: 0 }, '0 btl'],
    [{ quantity: -2.5, unit: 'kg', sealedQty: null, openQty: null, openMl: null }, '-2.5 kg'],
    [{ quantity: 4, unit: 'pcs', sealedQty: null, openQty: null, openMl: null }, '4 pcs'],
  ])('movement %j reads %s', (movement, shown) => expect(movementQuantity(movement)).toBe(shown));

  it.each([
    [2250, 750, '3 btl'],
    [1000, 750, '1 btl +250ml'],
    [180, 750, '+180ml'],
    [0, 750, '-'],
  ])('%s ml in %s ml bottles reads %s', (ml, size, shown) => expect(bottlesAndMl(ml, size)).toBe(shown));

  it('writes bar sales and litres', () => {
    expect(barSales(2, 180.4)).toBe('2btl+180ml');
    expect(barSales(0, 60)).toBe('60ml');
    expect(barSales(0, 0)).toBe('-');
    expect(litres(12750)).toBe('12.750L');
  });
});

// A whole movement as the report answers it, a kitchen item's unless told otherwise.
function movement(over: Partial<StockMovementEntry>): StockMovementEntry {
  return {
    id: 'm-x', stockItemId: 'si-x', stockItemName: 'x', sku: null, unit: 'kg', movementType: 'stock_in', quantity: 1, unitCost: 0, totalValue: 0,
    reason: null, notes: null, createdBy: null, createdAt: '2026-03-07T09:00:00+05:30', isLiquor: false, bottleSizeMl: null, sealedQty: null, openQty: null, openMl: null,
    ...over,
  };
}

function movements(): StockMovementReport {
  return {
    movements: [
      movement({ id: 'm1', stockItemName: 'Rice, basmati', sku: 'R-1', unit: 'kg', movementType: 'stock_out', quantity: -5, unitCost: 80, totalValue: -400, reason: 'Kitchen "prep"', createdBy: 'chef', createdAt: '2026-03-07T10:00:00+05:30' }),
      movement({ id: 'm2', stockItemName: 'Whisky', unit: 'btl', movementType: 'stock_in', quantity: 3, unitCost: 1200, totalValue: 3600, createdAt: '2026-03-07T11:00:00+05:30', isLiquor: true, bottleSizeMl: 750, sealedQty: 2, openQty: 1, openMl: 374.6 }),
    ],
    summary: { totalIn: 3, totalOut: -5, totalAdjustments: 0, totalWastage: -1, totalTransfers: 0, netChange: -2, valueIn: 3600, valueOut: -400, valueWastage: -80 },
  };
}

describe('stock movement files', () => {
  it('writes the CSV with values only for in, out and wastage, and escapes the free texts', () => {
    const lines = stockMovementCsv(movements(), '2026-03-07', '2026-03-07').split('\n');
    expect(lines.slice(0, 12)).toEqual([
      'Stock Movement Report', 'Period,2026-03-07 to 2026-03-07', '', 'Summary', 'Metric,Qty,Value',
      'Total In,3,3600.00', 'Total Out,-5,-400.00', 'Wastage,-1,-80.00', 'Adjustments,0,', 'Transfers,0,', 'Net Change,-2,', '',
    ]);
    expect(lines[14]).toBe('2026-03-07,"Rice, basmati",R-1,stock_out,-5 kg,80.00,-400.00,"Kitchen ""prep""",chef');
    expect(lines[15]).toBe('2026-03-07,Whisky,,stock_in,2 closed + 1 open (375ml),1200.00,3600.00,,');
  });
});

function item(over: Partial<StockItem>): StockItem {
  return {
    id: 'si-x', name: 'x', sku: null, unit: 'kg', currentStock: 1, minimumStock: 0, costPerUnit: 10, supplierId: null, supplierName: null,
    expiryDate: null, storageLocation: null, notes: null, isActive: true, isLowStock: false, isLiquor: false, bottleSizeMl: null,
    defaultPegMl: null, currentOpenBottles: 0, currentSealedBottles: 0, alcoholPercentage: null, openBottlesTotalMl: null,
    alertsEnabled: true, createdAt: '2026-01-01 00:00:00', updatedAt: '2026-01-01 00:00:00', ...over,
  };
}

describe('stock overview and opening balance workbooks', () => {
  // 10 full bottles of gin, then 300 ml poured: 9 sealed and one open with 450 ml, worth 9.6 bottles.
  it('sums stock value by kind, open bottles by what they hold, and marks low stock', () => {
    const book = sheets(stockOverviewWorkbook([
      item({ name: 'Rice', currentStock: 4, costPerUnit: 80.555, isLowStock: true }),
      item({ name: 'Gin', isLiquor: true, currentStock: 10, costPerUnit: 900, currentSealedBottles: 9, currentOpenBottles: 1, openBottlesTotalMl: 450, bottleSizeMl: 750 }),
    ], ctx).bytes());
    expect(Object.keys(book)).toEqual(['Summary', 'Non-Liquor', 'Liquor']);
    const summary = Object.fromEntries(book.Summary.filter((r) => r.length > 1 && r[1] !== null).map((r) => [r[0], r[1]]));
    expect(summary).toMatchObject({ 'Total Items': 2, 'Low Stock Items': 1, 'Total Stock Value': 8962.22, 'Non-Liquor Value': 322.22, 'Liquor Items': 1, 'Liquor Value': 8640 });
    expect(book.Summary[1]).toEqual(['Generated: 14 Mar 2026', null]);
    expect(book['Non-Liquor'][2].at(-1)).toBe('Status');
    expect(book['Non-Liquor'][3].at(-1)).toBe('Low');
    expect(book.Liquor[3]).toEqual(['Gin', '', 9, 1, 450, 750, 900, 8640, '', 'OK']);
  });

  const record = (name: string, isLiquor: boolean, totalValue: number): OpeningBalanceItem => ({
    id: `sm-${name}`, stockItemId: `si-${name}`, stockItemName: name, sku: null, unit: 'btl', quantity: 1, unitCost: totalValue, totalValue,
    locationName: null, createdBy: null, createdAt: '2026-03-01T09:00:00+05:30', isLiquor,
  });
  const balance = { items: [record('Gin', true, 900), record('Rice', false, 80), record('Rum', true, 600)], summary: { totalItems: 3, totalValue: 1580 } };

  it.each([
    ['all', ['Summary', 'Liquor', 'Non-Liquor'], 'Opening Balance Report — All Items', 1580],
    ['liquor', ['Opening Balance'], 'Opening Balance Report — Liquor', 1500],
    ['non-liquor', ['Opening Balance'], 'Opening Balance Report — Non-Liquor', 80],
  ] as const)('filter %s gives sheets %j under the title %s, totalling %s', (filter, names, title, total) => {
    const book = sheets(openingBalanceWorkbook(balance, filter, ctx).bytes());
    expect(Object.keys(book)).toEqual(names);
    const first = book[names[0]];
    expect(first[0][0]).toBe(title);
    expect(first.find((r) => r[0] === 'Total Value')?.[1]).toBe(total);
  });

  it('lists only the filtered records, dated by their local day', () => {
    const rows = sheets(openingBalanceWorkbook(balance, 'liquor', ctx).bytes())['Opening Balance'];
    const header = rows.findIndex((r) => r[0] === 'Item Name');
    expect(rows.slice(header + 1).map((r) => [r[0], r[7]])).toEqual([['Gin', '01 Mar 2026'], ['Rum', '01 Mar 2026']]);
  });
});

function wasted(over: Partial<WastageItemRow>): WastageItemRow {
  return { stockItemId: 'si-x', stockItemName: 'x', sku: null, unit: 'kg', totalQuantity: 0, totalValue: 0, incidentCount: 0, isLiquor: false, ...over };
}

function wastage(over: Partial<WastageReport> = {}): WastageReport {
  return { totalWastageValue: 0, incidentCount: 0, averagePerIncident: 0, byReason: [], byItem: [], bySource: [], byCategory: [], pendingCount: 0, pendingValue: 0, ...over };
}

describe('wastage workbook', () => {
  it('always writes the source and reason sheets, and the rest only when they hold rows', () => {
    expect(Object.keys(sheets(wastageWorkbook(wastage(), '2026-03-07', '2026-03-07', ctx).bytes()))).toEqual(['Summary', 'By Source', 'By Reason']);
  });

  it('names the bar source, splits items by kind and totals each kind in its title', () => {
    const book = sheets(wastageWorkbook(wastage({
      totalWastageValue: 300, incidentCount: 3, averagePerIncident: 100, pendingCount: 1, pendingValue: 40,
      bySource: [{ source: 'bar', count: 1, totalValue: 200, percentage: 66.666 }, { source: 'food', count: 2, totalValue: 100, percentage: 33.333 }],
      byCategory: [{ categoryName: 'Spoiled', count: 2, totalValue: 100, percentage: 33.333 }],
      byItem: [wasted({ stockItemName: 'Gin', unit: 'btl', totalQuantity: 1, totalValue: 200, incidentCount: 1, isLiquor: true })],
    }), '2026-03-01', '2026-03-07', ctx).bytes());
    expect(Object.keys(book)).toEqual(['Summary', 'By Source', 'By Reason', 'By Category', 'Liquor']);
    expect(book['By Source'].slice(4)).toEqual([['Bar/Liquor', 1, 200, '66.7%'], ['Food', 2, 100, '33.3%']]);
    expect(book.Liquor[0][0]).toBe('Liquor Items (1) — 200');
    expect(book.Summary.find((r) => r[0] === 'Pending Approvals')?.[1]).toBe(1);
  });
});

describe('bar files', () => {
  const register: ExciseRegister = {
    date: '2026-03-07',
    items: [
      registerRow({ brandName: 'Idle Rum' }),
      registerRow({ brandName: 'Gin', categoryName: 'Gin', openingSealedBottles: 2, openingTotalMl: 1500, openingBl: 1.5, receiptMl: 2250, receiptBl: 2.25, salesBottleCount: 1, salesPegMl: 180, salesTotalMl: 930, salesBl: 0.93, closingSealedBottles: 3, closingOpenBottlesMl: 570, closingTotalMl: 2820, closingBl: 2.82 }),
      registerRow({ brandName: 'Vodka', sizeMl: 750, openingTotalMl: 1000, openingSealedBottles: 1, openingOpenBottlesMl: 250, wastageTotalMl: 1000, breakageBottles: 1, breakageMl: 750, spillageMl: 250, wastageBl: 1 }),
    ],
    summary: { totalItems: 3, totalOpeningBl: 2.5, totalReceiptBl: 2.25, totalSalesBl: 0.93, totalWastageBl: 1, totalClosingBl: 2.82 },
    groupBy: 'brand',
  };

  it('leaves out excise items without stock or movement and writes bottles with millilitres', () => {
    expect(registerRows(register).map((r) => r.brandName)).toEqual(['Gin', 'Vodka']);
    const book = sheets(exciseWorkbook(register, ctx).bytes());
    expect(Object.keys(book)).toEqual(['Summary', 'Stock Register', 'Wastage']);
    const [gin, vodka] = book['Stock Register'].slice(1, 3);
    expect(gin).toEqual(['Gin', 'Gin', 750, '2 btl', 1.5, '3 btl', 2.25, '1btl+180ml', 0.93, '-', 0, '3 btl +570ml', 2.82]);
    expect(vodka[9]).toBe('1 btl +250ml');
    expect(book['Stock Register'].at(-1)?.[0]).toBe('TOTAL');
    expect(book.Summary.find((r) => r[0] === 'Total Items')?.[1]).toBe(2);
    expect(book.Wastage.slice(1)).toEqual([['Vodka', 750, 1, 750, 250, 0, 1]]);
  });

  it('writes the liquor stock in litres with a total row', () => {
    const gin: LiquorStockItem = {
      stockItemId: 'si-gin', stockItemName: 'Gin', bottleSizeMl: 750, sku: null, supplierName: null, openingSealedBottles: 2, openingOpenMl: 0, openingTotalMl: 1500,
      stockInBottles: 1, stockInMl: 750, salesMl: 60, wastageMl: 0, closingSealedBottles: 2, closingOpenMl: 690, closingTotalMl: 2190,
    };
    const book = sheets(liquorStockWorkbook({
      items: [gin],
      summary: { totalItems: 1, totalOpeningMl: 1500, totalStockInMl: 750, totalSalesMl: 60, totalWastageMl: 0, totalClosingMl: 2190 },
      locations: [], suppliers: [],
    }, '2026-03-01', '2026-03-07', ctx).bytes());
    expect(book['Stock Details'][1]).toEqual(['Gin', 750, '', 1.5, 0.75, 0.06, 0, 2.19]);
    expect(book['Stock Details'].at(-1)).toEqual(['TOTAL', '', '', 1.5, 0.75, 0.06, 0, 2.19]);
  });

  const log = (id: number, status: string, itemsProcessed: number) => ({ id: `l${id}`, phpTransferId: id, transferDate: '2026-03-07', itemsProcessed, itemsSkipped: 0, status, errorMessage: null, syncedAt: '2026-03-07T20:15:00' });

  it('rates three syncs with one failure at 67% and none at 0%', () => {
    const history: BarSyncHistory = { startDate: '2026-03-01', endDate: '2026-03-07', logs: [log(1, 'completed', 2), log(2, 'failed', 0), log(3, 'completed', 1)].map((l) => ({ log: l, items: [] })) };
    expect(Object.fromEntries(barSyncFigures(history))).toEqual({ 'Total Syncs': 3, Completed: 2, Failed: 1, 'Items Processed': 3, 'Success Rate': '67%' });
    expect(Object.fromEntries(barSyncFigures({ ...history, logs: [] }))['Success Rate']).toBe('0%');
  });

  it('lists each synced item under its transfer, and no items sheet without items', () => {
    const items = [{ id: 'mv-1', stockItemId: 'stk-gin', stockItemName: 'Gin', phpItemName: 'GIN 750', itemSizeMl: 750, quantity: 6, unit: 'btl', unitCost: 900, totalValue: 5400, notes: null, createdAt: '2026-03-07 20:15:00' }];
    const book = sheets(barSyncWorkbook({ startDate: '2026-03-07', endDate: '2026-03-07', logs: [{ log: log(41, 'completed', 1), items }] }, ctx).bytes());
    expect(book['Synced Items'][1]).toEqual([41, '2026-03-07', '07 Mar 2026, 20:15', 'Gin', 'GIN 750', 750, 6, 'btl', 900, 5400]);
    expect(Object.keys(sheets(barSyncWorkbook({ startDate: '2026-03-07', endDate: '2026-03-07', logs: [] }, ctx).bytes()))).toEqual(['Summary']);
  });
});

describe('table, discount, credit note and aggregator workbooks', () => {
  afterEach(() => setAutoExportFolder(''));

  const tables: TableReport = { startDate: '2026-03-01', endDate: '2026-03-07', tables: [], sections: [], peakHours: [], sectionPeakHours: [] };

  it('saves no table file for a range without tables, sections or peak hours', async () => {
    const bridge = installFakeBridge(() => 'ok');
    expect(tableWorkbook(tables, ctx).isEmpty).toBe(true);
    expect(await exportTableReportToExcel(tables, ctx)).toBe(false);
    expect(bridge.calls).toEqual([]);
  });

  it('writes sections and their peak hours even without a table sheet', () => {
    const book = sheets(tableWorkbook({ ...tables, sections: [{ section: 'Patio', totalTables: 2, totalOrders: 4, totalRevenue: 800, averageOrderValue: 200, averageDiningDurationMins: 41.26, revenuePerTable: 400 }], sectionPeakHours: [{ section: 'Patio', hour: 9, orderCount: 2, amount: 300 }] }, ctx).bytes());
    expect(Object.keys(book)).toEqual(['Sections', 'Peak Hours by Section']);
    expect(book.Sections[1]).toEqual(['Patio', 2, 4, 800, 200, 41.3, 400]);
    expect(book['Peak Hours by Section'][1]).toEqual(['Patio', '9:00', 2, 300]);
  });

  it('writes the discount impact with two decimals and the order dates as report dates', () => {
    const report: DiscountReport = {
      startDate: '2026-03-01', endDate: '2026-03-07', totalDiscounts: 150, discountCount: 3, averageDiscount: 50, byReason: [], byType: [{ discountType: 'percentage', count: 3, totalAmount: 150 }],
      topDiscountedOrders: [{ orderId: 'o', orderNumber: 'ORD-9', orderDate: '2026-03-05', orderTotal: 1000, discountAmount: 100, discountPercentage: 10, reason: null }],
      impactAnalysis: { grossSalesBeforeDiscount: 5000, totalDiscounts: 150, netImpactPercentage: 2.987 }, dailyBreakdown: [],
    };
    const book = sheets(discountWorkbook(report, ctx).bytes());
    expect(Object.keys(book)).toEqual(['Summary', 'By Type', 'Top Discounted Orders']);
    expect(book.Summary.find((r) => r[0] === 'Net Impact %')?.[1]).toBe('2.99%');
    expect(book['Top Discounted Orders'][1]).toEqual(['ORD-9', '05 Mar 2026', 1000, 100, '10.0%', '']);
  });

  const creditNotes = (over: Partial<CreditNoteReport>): CreditNoteReport => ({
    startDate: '2026-03-01', endDate: '2026-03-07', totalCreditNotes: 1, totalAmount: 118, totalVoids: 1, voidAmount: 118, totalRefunds: 0, refundAmount: 0, totalTaxReversed: 18,
    cgstReversed: 9, sgstReversed: 9, vatReversed: 0, byReason: [], byMethod: [], byAuthorizer: [], dailyBreakdown: [{ date: '2026-03-02', count: 1, totalAmount: 118 }], taxRegime: 'india_gst', taxComponents: [],
    register: [{ creditNoteNumber: 'CN-000001', createdAt: '2026-03-02T13:00:00+05:30', originalOrderNumber: 'O-1', reason: 'Cold', subtotal: 100, cgstAmount: 9, sgstAmount: 9, vatAmount: 0, totalAmount: 118, noteType: 'void', authorizedBy: 'owner', status: 'issued',
      originalInvoiceSerial: 'T1-260301-004', originalInvoiceDate: '2026-03-01', items: [{ taxRate: 18, taxableValue: 100, cgst: 9, sgst: 9 }] }],
    ...over,
  });

  // The notes' tax reads "Tax on Notes", as on the screen, over the parts that make it: under GST the VAT on a liquor
  // note's bottle is part of it.
  it.each([
    ['india_gst', ['CN-000001', '02 Mar 2026', 'O-1', 'T1-260301-004', 'void', 'Cold', 100, 9, 9, 0, 118, 'owner'], { vatReversed: 4 }, [['Tax on Notes', 22], ['  CGST', 9], ['  SGST', 9], ['  VAT', 4]]],
    ['uae_vat', ['CN-000001', '02 Mar 2026', 'O-1', 'T1-260301-004', 'void', 'Cold', 100, 18, 118, 'owner'], {}, [['Tax on Notes', 18], ['  VAT (5%)', 18]]],
  ])('under %s the register row reads %j and the tax on notes adds up', (regime, row, over, tax) => {
    const report = creditNotes({ taxRegime: regime, ...over, taxComponents: [{ componentCode: 'vat', componentName: 'VAT', rate: 5, totalTaxable: 100, totalAmount: 18 }] });
    const book = sheets(creditNoteWorkbook(report, ctx).bytes());
    expect(book.Register[1]).toEqual(row);
    const at = book.Summary.findIndex((r) => r[0] === 'Tax on Notes');
    expect(book.Summary.slice(at, at + tax.length)).toEqual(tax);
    expect(firstCells(book.Summary).filter((l) => String(l).includes('Reversed'))).toEqual([]);
    expect(taxOnNotes(report)).toBe(tax[0][1]);
    // Under GST each note by rate too, citing its bill, as the return files it.
    if (regime === 'india_gst') {
      expect(Object.keys(book)).toEqual(['Summary', 'Register', 'Register by Rate']);
      expect(book['Register by Rate'][1]).toEqual(['CN-000001', 'T1-260301-004', '01 Mar 2026', 18, 100, 9, 9]);
    } else {
      expect(Object.keys(book)).toEqual(['Summary', 'Register']);
    }
  });

  it('adds the aggregator and credit note daily sheets only for more than one day', () => {
    const aggregator: AggregatorReport = {
      startDate: '2026-03-01', endDate: '2026-03-07', totalOrders: 2, totalRevenue: 900, totalCancelled: 0, avgOrderValue: 450, byPlatform: [], byStatus: [{ status: 'delivered', count: 2 }],
      gstSummary: [], cancellations: [], topItems: [], dailyBreakdown: [{ date: '2026-03-02', orderCount: 2, revenue: 900, cancelledCount: 0 }],
    };
    expect(Object.keys(sheets(aggregatorWorkbook(aggregator, ctx).bytes()))).toEqual(['Summary']);
    const twoDays = { ...aggregator, dailyBreakdown: [...aggregator.dailyBreakdown, { date: '2026-03-03', orderCount: 1, revenue: 100, cancelledCount: 1 }] };
    expect(Object.keys(sheets(aggregatorWorkbook(twoDays, ctx).bytes()))).toEqual(['Summary', 'Daily']);
    const twoNoteDays = creditNotes({ dailyBreakdown: [{ date: '2026-03-02', count: 1, totalAmount: 118 }, { date: '2026-03-03', count: 1, totalAmount: 10 }] });
    expect(Object.keys(sheets(creditNoteWorkbook(twoNoteDays, ctx).bytes()))).toContain('Daily');
  });
});

const FULL_INVENTORY = ['get_stock_movement_report', 'get_wastage_report', 'get_food_cost_report', 'get_low_stock_alerts', 'get_expiry_alerts'];

// Whole report records as their commands answer them.
const foodCost = (over: Partial<FoodCostReport> = {}): FoodCostReport => ({
  targetPercentage: 30, overallFoodCostPercent: 0, totalRevenue: 0, totalFoodCost: 0, variance: -30, byCategory: [], byItem: [], trend: [], missingRecipes: [], costMode: 'historical', ...over,
});
const lowRice: LowStockAlert = {
  stockItemId: 'si-rice', name: 'Rice', sku: 'R-1', unit: 'kg', currentStock: 4, minimumStock: 10, deficit: 6, suggestedReorder: 16, estimatedCost: 800, costPerUnit: 50, supplierId: 'sup-1', supplierName: 'Green Farm',
};
const expiringMilk: ExpiryAlert = {
  stockItemId: 'si-milk', name: 'Milk', sku: null, unit: 'litre', currentStock: 6, costPerUnit: 60, stockValue: 360, expiryDate: '2026-03-09', daysLeft: 2, urgency: 'critical', supplierId: null, supplierName: null,
};

describe('the full inventory workbook', () => {
  it('writes the food cost of the range and a sheet for each kind of alert only when there are alerts', () => {
    const data = {
      startDate: '2026-03-01', endDate: '2026-03-07', movements: movements(), wastage: wastage(),
      foodCost: foodCost({
        overallFoodCostPercent: 28.571, totalRevenue: 280, totalFoodCost: 80, variance: -1.429,
        byCategory: [{ categoryId: 'c1', categoryName: 'Mains', sales: 280, foodCost: 80, costPercent: 28.571, marginPercent: 71.429 }],
        byItem: [{ itemId: 'i1', itemName: 'Pulao', categoryName: 'Mains', quantitySold: 2, revenue: 200, foodCost: 80, costPercent: 40, marginPercent: 60 }],
      }),
      lowStock: [lowRice], expiry: [expiringMilk],
    };
    const book = sheets(inventoryWorkbook(data, ctx).bytes());
    expect(Object.keys(book)).toEqual(['Movements', 'Wastage', 'Food Cost', 'Low Stock', 'Expiry Alerts']);
    expect(book['Food Cost'].find((r) => r[0] === 'Overall Food Cost %')?.[1]).toBe('28.6%');
    expect(book['Food Cost'].find((r) => r[0] === 'Pulao')).toEqual(['Pulao', 'Mains', 2, 200, 80, '40.0%', '60.0%']);
    expect(book['Low Stock'].at(-1)).toEqual(['Rice', 'R-1', 'kg', 4, 10, 6, 16, 800, 'Green Farm']);
    expect(book['Expiry Alerts'].at(-1)).toEqual(['Milk', '', 'litre', 6, 360, '09 Mar 2026', 2, 'critical', '']);
    expect(Object.keys(sheets(inventoryWorkbook({ ...data, lowStock: [], expiry: [] }, ctx).bytes()))).toEqual(['Movements', 'Wastage', 'Food Cost']);
  });
});

const suppliers: SupplierPerformanceReport = {
  totalSuppliers: 2, totalSpend: 15250.5, avgOnTimePercent: 62.5,
  suppliers: [
    { supplierId: 'sup-1', supplierName: 'Green Farm', poCount: 3, totalSpend: 12000, onTimeCount: 3, onTimePercent: 100, avgLeadDays: 1.333 },
    { supplierId: 'sup-2', supplierName: 'Dairy Direct', poCount: 4, totalSpend: 3250.5, onTimeCount: 1, onTimePercent: 25, avgLeadDays: 4 },
  ],
};

describe('the files of the food cost, alerts and supplier views', () => {
  it('writes each view\'s own figures under its own title', () => {
    const food = sheets(foodCostWorkbook(foodCost({ overallFoodCostPercent: 28.571, missingRecipes: [{ menuItemId: 'm1', menuItemName: 'Lassi', orderCount: 3, revenue: 240 }] }), '2026-03-01', '2026-03-07', ctx).bytes());
    expect(Object.keys(food)).toEqual(['Food Cost', 'Without Recipes']);
    expect(food['Food Cost'].flat()).toContain('Food Cost Report');
    expect(food['Food Cost'].find((r) => r[0] === 'Overall Food Cost %')?.[1]).toBe('28.6%');
    expect(food['Food Cost'].find((r) => r[0] === 'Cost Mode')?.[1]).toBe('At time of order');
    expect(food['Without Recipes'].at(-1)).toEqual(['Lassi', 3, 240]);

    const alerts = sheets(stockAlertsWorkbook({ lowStock: [lowRice], expiry: [] }, ctx).bytes());
    expect(Object.keys(alerts)).toEqual(['Low Stock', 'Expiry Alerts']);
    expect(alerts['Low Stock'].flat()).toContain('Stock Alerts Report');
    expect(alerts['Low Stock'].at(-1)).toEqual(['Rice', 'R-1', 'kg', 4, 10, 6, 16, 800, 'Green Farm']);
    expect(alerts['Expiry Alerts'].at(-1)).toEqual(['No items expiring soon']);

    const book = sheets(supplierPerformanceWorkbook(suppliers, '2026-03-01', '2026-03-07', ctx).bytes());
    const rows = book['Supplier Performance'];
    expect(rows.flat()).toContain('Supplier Performance Report');
    expect(rows.find((r) => r[0] === 'Avg On-Time %')?.[1]).toBe('62.5%');
    expect(rows.slice(-3)).toEqual([['Supplier', 'POs', 'Spend', 'On-Time %', 'Avg Lead (days)'], ['Green Farm', 3, 12000, '100.0%', 1.3], ['Dairy Direct', 4, 3250.5, '25.0%', 4]]);
    const none = sheets(supplierPerformanceWorkbook({ ...suppliers, suppliers: [], totalSuppliers: 0 }, '2026-03-01', '2026-03-07', ctx).bytes());
    expect(none['Supplier Performance'].at(-1)?.[0]).toBe('No supplier data for this period');
  });
});

describe('the Stock tab files by view', () => {
  afterEach(() => setAutoExportFolder(''));

  it.each([
    ['overview', 'excel', ['get_stock_items'], 'stock-overview-report.xlsx'],
    ['opening-balance', 'pdf', ['get_opening_balance_report'], 'opening-balance-report.pdf'],
    ['movements', 'excel', ['get_stock_movement_report'], 'stock-movement-report-2026-03-01-to-2026-03-07.xlsx'],
    ['movements', 'csv', ['get_stock_movement_report'], 'stock-movement-report-2026-03-01-to-2026-03-07.csv'],
    ['wastage', 'excel', ['get_wastage_report'], 'wastage-report-2026-03-01-to-2026-03-07.xlsx'],
    ['inventory', 'pdf', FULL_INVENTORY, 'inventory-report-2026-03-01-to-2026-03-07.pdf'],
    // Each view saves a file of what it shows, never the full inventory in its place.
    ['food-cost', 'excel', ['get_food_cost_report'], 'food-cost-report-2026-03-01-to-2026-03-07.xlsx'],
    ['food-cost', 'pdf', ['get_food_cost_report'], 'food-cost-report-2026-03-01-to-2026-03-07.pdf'],
    ['alerts', 'excel', ['get_low_stock_alerts', 'get_expiry_alerts'], 'stock-alerts-report.xlsx'],
    ['alerts', 'pdf', ['get_low_stock_alerts', 'get_expiry_alerts'], 'stock-alerts-report.pdf'],
    ['supplier-performance', 'excel', ['get_supplier_performance_report'], 'supplier-performance-report-2026-03-01-to-2026-03-07.xlsx'],
    ['supplier-performance', 'pdf', ['get_supplier_performance_report'], 'supplier-performance-report-2026-03-01-to-2026-03-07.pdf'],
  ] as const)('view %s as %s reads %j and saves %s', async (view, format, reads, file) => {
    const answers: Record<string, unknown> = {
      get_stock_items: [item({ name: 'Rice' })],
      get_opening_balance_report: { items: [], summary: { totalItems: 0, totalValue: 0 } },
      get_stock_movement_report: movements(),
      get_wastage_report: wastage(),
      get_food_cost_report: foodCost(),
      get_low_stock_alerts: { items: [lowRice] } satisfies LowStockReport,
      get_expiry_alerts: { items: [expiringMilk] } satisfies ExpiryAlertReport,
      get_supplier_performance_report: suppliers,
    };
    const bridge = installFakeBridge((cmd) => answers[cmd] ?? 'ok');
    setAutoExportFolder('/srv/exports');
    expect(await exportReport('stock', format, '2026-03-01', '2026-03-07', ctx, { stockView: view })).toBe(true);
    expect(bridge.calls.filter((c) => c.cmd !== 'save_export_file').map((c) => c.cmd).sort()).toEqual([...reads].sort());
    expect(bridge.calls.filter((c) => c.cmd === 'save_export_file').map((c) => c.args.filename)).toEqual([file]);
  });

  it('costs the food cost file with the view\'s target and cost mode', async () => {
    const bridge = installFakeBridge((cmd, args) => (cmd === 'get_food_cost_report' ? foodCost({ targetPercentage: Number(args.targetPercentage), costMode: String(args.costMode) }) : 'ok'));
    setAutoExportFolder('/srv/exports');
    await exportReport('stock', 'excel', '2026-03-01', '2026-03-07', ctx, { stockView: 'food-cost', foodCost: { targetText: '32.5', costMode: 'current' } });
    expect(bridge.calls.find((c) => c.cmd === 'get_food_cost_report')?.args).toMatchObject({ targetPercentage: 32.5, costMode: 'current' });
    const saved = bridge.calls.find((c) => c.cmd === 'save_export_file');
    const rows = sheets(new Uint8Array(saved?.args.data as number[]))['Food Cost'];
    expect(rows.find((r) => r[0] === 'Cost Mode')?.[1]).toBe('Current ingredient cost');
    expect(rows.find((r) => r[0] === 'Target %')?.[1]).toBe('32.5%');
  });
});

describe('PDF documents', () => {
  const text = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);

  it('lays the excise register out landscape with its sections and dashes for zero BL', async () => {
    const { excisePdf } = await import('@/features/reports/export/bar');
    const register: ExciseRegister = {
      date: '2026-03-07',
      items: [registerRow({ brandName: 'Gin', openingTotalMl: 750, openingSealedBottles: 1, openingBl: 0.75, wastageTotalMl: 60, spillageMl: 60, wastageBl: 0.06, closingTotalMl: 690, closingOpenBottlesMl: 690, closingBl: 0.69 })],
      summary: { totalItems: 1, totalOpeningBl: 0.75, totalReceiptBl: 0, totalSalesBl: 0, totalWastageBl: 0.06, totalClosingBl: 0.69 },
      groupBy: 'brand',
    };
    const pdf = excisePdf(register, ctx);
    expect(pdf.doc.internal.pageSize.getWidth()).toBeGreaterThan(pdf.doc.internal.pageSize.getHeight());
    const body = text(pdf.bytes());
    for (const shown of ['(Excise Daily Stock Register)', '(Stock Register)', '(Wastage Breakdown)', '(Total \\(1\\))', '(+60ml)', '(0.060)', '(Generated: 14 Mar 2026, 19:05)']) expect(body).toContain(shown);
  });

  it('titles the wastage sections and each kind of item with its value', async () => {
    const { wastagePdf } = await import('@/features/reports/export/stock');
    const body = text(wastagePdf(wastage({ totalWastageValue: 200, bySource: [{ source: 'bar', count: 1, totalValue: 200, percentage: 100 }],
      byItem: [wasted({ stockItemName: 'Gin', unit: 'btl', totalQuantity: 0.25, totalValue: 200, incidentCount: 1, isLiquor: true })] }), '2026-03-07', '2026-03-07', ctx).bytes());
    for (const shown of ['(Wastage Report)', '(2026-03-07)', '(Wastage by Source)', '(Bar/Liquor)', '(0.3)']) expect(body).toContain(shown);
    expect(body).toMatch(/Liquor Items \\\(1\\\) \S+ Rs\.200\.00/);
  });
});
