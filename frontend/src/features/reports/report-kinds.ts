// Which reports of the Reports panel print on the bill printer, and how. Previews are asked
// without a paper width: the preview command picks the width the bill printer's paper has.
import { dayMonthYear } from '@/components/ui/date-field';
import { printerApi } from './api';
import type { PrintResult } from '@/lib/bindings';
import type { ThermalJob } from './hooks/use-thermal-print';

/** The Stock tab's views; each saves a file of what it shows. */
export type StockView = 'overview' | 'movements' | 'opening-balance' | 'wastage' | 'food-cost' | 'alerts' | 'supplier-performance' | 'inventory';
export type StockItemType = 'all' | 'liquor' | 'non-liquor';

export type FoodCostMode = 'historical' | 'current';

export const FOOD_COST_MODES: { value: FoodCostMode; label: string }[] = [
  { value: 'historical', label: 'At time of order' },
  { value: 'current', label: 'Current ingredient cost' },
];

export const foodCostModeLabel = (mode: string) => FOOD_COST_MODES.find((m) => m.value === mode)?.label ?? mode;

/** The food cost view's target as typed and its cost mode: the saved file is costed the same way. */
export interface FoodCostChoice {
  targetText: string;
  costMode: FoodCostMode;
}

export const FIRST_FOOD_COST_CHOICE: FoodCostChoice = { targetText: '', costMode: 'historical' };

export interface ReportChoice {
  kind: string;
  startDate: string;
  endDate: string;
  stockView?: StockView;
  stockItemType?: StockItemType;
}

/**
 * What a report's dates are: the days its figures are read by, which its screen names beside
 * the dates. Every figure of a day (the Z, the day end, sales, items, cash, refunds) reads
 * business days: a sale rung up after a day's close belongs to the next one. The GST documents
 * read invoice dates, as the return files them, and a few lists read a date of their own.
 */
interface DayBasis {
  one: string;
  many: string;
  note?: string;
}

const BUSINESS_DAYS: DayBasis = { one: 'Business day', many: 'Business days' };
const DAY_BASES: Record<string, DayBasis> = {
  tax: {
    one: 'Invoice date',
    many: 'Invoice dates',
    note: 'as the GST return files each bill: a sale after the close of a day is dated the day it was made, though the next business day counts it',
  },
  reservations: { one: 'Reservation date', many: 'Reservation dates' },
  'bar-sync-history': { one: 'Transfer date', many: 'Transfer dates' },
};
/** The Stock tab's views: most read business days; a few show stock as it stands, of no date. */
const STOCK_VIEW_BASES: Partial<Record<StockView, DayBasis | null>> = {
  overview: null,
  alerts: null,
  inventory: null,
  'supplier-performance': { one: 'Order date', many: 'Order dates' },
};

/** The line that names the days a report reads, "Business days 01-03-2027 to 05-03-2027"; null for a report of no date. */
export function dayBasisText(kind: string, startDate: string, endDate: string, stockView?: StockView): string | null {
  const basis = kind === 'stock' && stockView && stockView in STOCK_VIEW_BASES ? STOCK_VIEW_BASES[stockView] : (DAY_BASES[kind] ?? BUSINESS_DAYS);
  if (!basis) return null;
  const days = startDate === endDate ? `${basis.one} ${dayMonthYear(startDate)}` : `${basis.many} ${dayMonthYear(startDate)} to ${dayMonthYear(endDate)}`;
  return basis.note ? `${days}, ${basis.note}` : days;
}

// Some of these commands are typed loosely in the bindings (their result is not declared
// yet); their answers are the preview text and a print result all the same.
function job(title: string, preview: () => Promise<unknown>, print: () => Promise<unknown>): ThermalJob {
  return {
    title: `${title} - Thermal Print Preview`,
    preview: async () => String((await preview()) ?? ''),
    print: () => print() as Promise<PrintResult>,
    printed: 'Report sent to printer',
    failedWithoutCause: 'Print failed',
    callFailed: 'Failed to print report',
    previewFailed: () => 'Failed to generate thermal print preview',
  };
}

/** The kind's print and preview, or null for a report that has no thermal print. */
export function thermalJobFor({ kind, startDate: s, endDate: e, stockView, stockItemType }: ReportChoice): ThermalJob | null {
  switch (kind) {
    case 'day-end':
      return job('Day End Report', () => printerApi.previewDayEndReport(s), () => printerApi.printDayEndReport(s));
    case 'sales':
      return job('Sales Report', () => printerApi.previewSalesReport(s, e), () => printerApi.printSalesReport(s, e));
    case 'staff':
      return job('Shift Report', () => printerApi.previewShiftReport(s, e), () => printerApi.printShiftReport(s, e));
    case 'cash':
      return job('Cash Declaration', () => printerApi.previewCashDeclaration(s), () => printerApi.printCashDeclaration(s));
    case 'items':
      return job('Items Report', () => printerApi.previewItemsReport(s, e), () => printerApi.printItemsReport(s, e));
    case 'stock-report':
      return job('Liquor Stock Report', () => printerApi.previewLiquorStockReport(s, e), () => printerApi.printLiquorStockReport(s, e));
    case 'excise':
      return job('Excise Register', () => printerApi.previewExciseRegister(s), () => printerApi.printExciseRegister(s));
    case 'bar-sync-history':
      return job('Bar Sync History', () => printerApi.previewBarSyncHistory(s, e), () => printerApi.printBarSyncHistory(s, e));
    case 'wastage':
      return job('Wastage Report', () => printerApi.previewWastageReport(s, e), () => printerApi.printWastageReport(s, e));
    case 'aggregator':
      return job('Aggregator Report', () => printerApi.previewAggregatorReport(s, e), () => printerApi.printAggregatorReport(s, e));
    case 'credit':
      return job('Credit Report', () => printerApi.previewCreditReport(s, e), () => printerApi.printCreditReport(s, e));
    case 'stock': {
      if (stockView !== 'overview') return null;
      const itemType = stockItemType === 'non-liquor' ? 'non_liquor' : (stockItemType ?? 'all');
      return job('Stock Overview', () => printerApi.previewStockOverview(itemType), () => printerApi.printStockOverview(itemType));
    }
    default:
      return null;
  }
}
