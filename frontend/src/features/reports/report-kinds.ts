// Which reports of the Reports panel print on the bill printer, and how. Previews are asked
// without a paper width: the preview command picks the width the bill printer's paper has.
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
