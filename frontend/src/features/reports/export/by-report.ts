// One report's file in one format, from the report's data for a date range: what both the
// Reports panel's buttons and the export after a day close run.
import { reportApi } from '@/lib/report-api';
import { exportDayEndToCSV, exportDayEndToExcel, exportDayEndToPDF, type ExportContext } from './day-end';
import {
  exportCashDrawerReportToCSV,
  exportCashDrawerReportToExcel,
  exportCashDrawerReportToPDF,
  exportSalesReportToCSV,
  exportSalesReportToExcel,
  exportSalesReportToPDF,
} from './sales-and-cash';
import { exportGstr1ToExcel } from './gstr1';
import {
  exportItemSalesReportToCSV,
  exportItemSalesReportToExcel,
  exportItemSalesReportToPDF,
  exportKotTimingReportToExcel,
  exportKotTimingReportToPDF,
  exportKotTimingToCSV,
  exportTaxReportToCSV,
  exportTaxReportToExcel,
  exportTaxReportToPDF,
} from './items-tax-kot';
import { exportSettlementReportToExcel, exportSettlementReportToPDF } from './settlements';
import { exportStaffPerformanceToCSV, exportStaffReportToExcel, exportStaffReportToPDF } from './staff';
import { exportZReportToExcel, exportZReportToPDF } from './z-report';
import { exportAggregatorReportToExcel, exportAggregatorReportToPDF } from './credit-aggregator';
import { exportDiscountReportToExcel, exportDiscountReportToPDF, exportTableReportToExcel, exportTableReportToPDF } from './tables-discounts';
import {
  exportInventoryReportToExcel,
  exportInventoryReportToPDF,
  exportOpeningBalanceToExcel,
  exportOpeningBalanceToPDF,
  exportStockMovementToCSV,
  exportStockMovementToExcel,
  exportStockMovementToPDF,
  exportStockOverviewToExcel,
  exportStockOverviewToPDF,
  exportWastageReportToExcel,
  exportWastageReportToPDF,
} from './stock';
import {
  exportBarSyncReportToExcel,
  exportBarSyncReportToPDF,
  exportExciseDailyStockRegisterToExcel,
  exportExciseDailyStockRegisterToPDF,
  exportLiquorStockReportToExcel,
  exportLiquorStockReportToPDF,
} from './bar';
import { FIRST_FOOD_COST_CHOICE, type FoodCostChoice, type StockView } from '../report-kinds';
import { targetFrom } from '../inventory-report-rules';
import type { BarSyncHistory, BarSyncLog, BarSyncLogItem, ExciseRegister, InventoryData, ItemFilter, StockItem } from './stock-records';
import { exportFoodCostToExcel, exportFoodCostToPDF, exportStockAlertsToExcel, exportStockAlertsToPDF, exportSupplierPerformanceToExcel, exportSupplierPerformanceToPDF } from './stock-views';

export type ReportFormat = 'excel' | 'csv' | 'pdf';

/** The reports that have files here, by the ids the settings and the panel use. */
export const REPORTS_WITH_FILES = [
  'day-end',
  'z-report',
  'sales',
  'items',
  'tax',
  'cash',
  'staff',
  'kot',
  'settle',
  'tables',
  'discounts',
  'stock',
  'wastage',
  'stock-report',
  'excise',
  'bar-sync-history',
  'aggregator',
] as const;

export function hasFiles(report: string): boolean {
  return (REPORTS_WITH_FILES as readonly string[]).includes(report);
}

export interface ExportOptions {
  /** The Reports panel's tax workbook is followed by the GSTR-1 workbook of the same range. */
  withGstr1?: { stateCode: string | null | undefined };
  /** The Stock tab's file follows its view; any other view, or none, saves the full inventory file. */
  stockView?: StockView;
  /** The opening balance's items: all, liquor or the rest. */
  itemFilter?: ItemFilter;
  /** The food cost view's target and cost mode, so the file is costed as the screen is. */
  foodCost?: FoodCostChoice;
}

// The transfer commands answer records the command table does not declare yet; the files
// read them as the records of ./stock-records.
const as = <T>(value: unknown) => value as T;

async function inventoryData(start: string, end: string): Promise<InventoryData> {
  const [movements, wastage, foodCost, lowStock, expiry] = await Promise.all([
    reportApi.getStockMovementReport(start, end),
    reportApi.getWastageReport(start, end),
    reportApi.getFoodCostReport(start, end),
    reportApi.getLowStockAlerts(),
    reportApi.getExpiryAlerts(),
  ]);
  return {
    startDate: start,
    endDate: end,
    movements,
    wastage,
    foodCost,
    lowStock: lowStock.items,
    expiry: expiry.items,
  };
}

/** The transfer logs synced within the range, each with its items when it processed any. */
export async function barSyncHistory(start: string, end: string): Promise<BarSyncHistory> {
  // Every log (-1): the command's default of the newest 50 would leave an older range empty.
  const logs = as<BarSyncLog[]>(await reportApi.getBarTransferSyncLogs(-1)) ?? [];
  const kept = logs.filter((log) => {
    const day = log.syncedAt.slice(0, 10);
    return day >= start && day <= end;
  });
  const withItems = await Promise.all(
    kept.map(async (log) => ({ log, items: log.itemsProcessed > 0 ? (as<BarSyncLogItem[]>(await reportApi.getBarTransferSyncLogItems(log.phpTransferId)) ?? []) : [] })),
  );
  return { startDate: start, endDate: end, logs: withItems };
}

async function exportStock(format: ReportFormat, start: string, end: string, ctx: ExportContext, options: ExportOptions): Promise<boolean> {
  switch (options.stockView ?? 'inventory') {
    case 'overview': {
      if (format === 'csv') return false;
      const items = as<StockItem[]>(await reportApi.getStockItems({ isActive: true }));
      return format === 'excel' ? exportStockOverviewToExcel(items, ctx) : exportStockOverviewToPDF(items, ctx);
    }
    case 'opening-balance': {
      if (format === 'csv') return false;
      const balance = await reportApi.getOpeningBalanceReport();
      const filter = options.itemFilter ?? 'all';
      return format === 'excel' ? exportOpeningBalanceToExcel(balance, filter, ctx) : exportOpeningBalanceToPDF(balance, filter, ctx);
    }
    case 'movements': {
      const movements = await reportApi.getStockMovementReport(start, end);
      if (format === 'csv') return exportStockMovementToCSV(movements, start, end);
      return format === 'excel' ? exportStockMovementToExcel(movements, start, end, ctx) : exportStockMovementToPDF(movements, start, end, ctx);
    }
    case 'wastage':
      return exportReport('wastage', format, start, end, ctx);
    case 'food-cost': {
      if (format === 'csv') return false;
      const choice = options.foodCost ?? FIRST_FOOD_COST_CHOICE;
      const foodCost = await reportApi.getFoodCostReport(start, end, targetFrom(choice.targetText), choice.costMode);
      return format === 'excel' ? exportFoodCostToExcel(foodCost, start, end, ctx) : exportFoodCostToPDF(foodCost, start, end, ctx);
    }
    case 'alerts': {
      if (format === 'csv') return false;
      const [lowStock, expiry] = await Promise.all([reportApi.getLowStockAlerts(), reportApi.getExpiryAlerts()]);
      const data = { lowStock: lowStock.items, expiry: expiry.items };
      return format === 'excel' ? exportStockAlertsToExcel(data, ctx) : exportStockAlertsToPDF(data, ctx);
    }
    case 'supplier-performance': {
      if (format === 'csv') return false;
      const suppliers = await reportApi.getSupplierPerformanceReport(start, end);
      return format === 'excel' ? exportSupplierPerformanceToExcel(suppliers, start, end, ctx) : exportSupplierPerformanceToPDF(suppliers, start, end, ctx);
    }
    default: {
      if (format === 'csv') return exportStockMovementToCSV(await reportApi.getStockMovementReport(start, end), start, end);
      const data = await inventoryData(start, end);
      return format === 'excel' ? exportInventoryReportToExcel(data, ctx) : exportInventoryReportToPDF(data, ctx);
    }
  }
}

/** Fetches and saves; false when no file was made (a day without a Z report, a Z report as CSV). */
export async function exportReport(report: string, format: ReportFormat, start: string, end: string, ctx: ExportContext, options: ExportOptions = {}): Promise<boolean> {
  switch (report) {
    case 'day-end': {
      // The drawer's lines as the Day End tab shows them; a drawer that cannot be read leaves the file without them.
      const [summary, cash] = await Promise.all([reportApi.getDayEndSummary(start), reportApi.getCashSummary(start).catch(() => undefined)]);
      if (format === 'excel') return exportDayEndToExcel(summary, ctx, cash);
      if (format === 'pdf') return exportDayEndToPDF(summary, ctx, cash);
      return exportDayEndToCSV(summary, cash);
    }
    case 'z-report': {
      if (format === 'csv') return false;
      const z = await reportApi.getZReport(start);
      return format === 'excel' ? exportZReportToExcel(z, ctx) : exportZReportToPDF(z, ctx);
    }
    case 'sales': {
      const sales = await reportApi.getSalesReport(start, end);
      if (format === 'excel') return exportSalesReportToExcel(sales, ctx);
      if (format === 'pdf') return exportSalesReportToPDF(sales, ctx);
      return exportSalesReportToCSV(sales);
    }
    case 'items': {
      const items = await reportApi.getItemSalesReport(start, end, undefined, 500);
      if (format === 'excel') return exportItemSalesReportToExcel(items, ctx);
      if (format === 'pdf') return exportItemSalesReportToPDF(items, ctx);
      return exportItemSalesReportToCSV(items);
    }
    case 'tax': {
      const tax = await reportApi.getTaxReportExtended(start, end);
      if (format === 'pdf') return exportTaxReportToPDF(tax, ctx);
      if (format === 'csv') return exportTaxReportToCSV(tax);
      const written = await exportTaxReportToExcel(tax, ctx);
      if (options.withGstr1) {
        // The return's workbook is a companion: the tax file stands without it.
        await reportApi
          .getGstr1Data(start, end)
          .then((data) => exportGstr1ToExcel(data, options.withGstr1?.stateCode, ctx.heading))
          .catch(() => undefined);
      }
      return written;
    }
    case 'staff': {
      const [performance, attendance] = await Promise.all([reportApi.getWaiterPerformance(start, end), reportApi.getStaffAttendance(start, end)]);
      if (format === 'excel') return exportStaffReportToExcel(performance, attendance, ctx);
      if (format === 'pdf') return exportStaffReportToPDF(performance, attendance, ctx);
      return exportStaffPerformanceToCSV(performance, attendance);
    }
    case 'kot': {
      const kot = await reportApi.getKotTimingReport(start, end);
      if (format === 'excel') return exportKotTimingReportToExcel(kot, ctx);
      if (format === 'pdf') return exportKotTimingReportToPDF(kot, ctx);
      return exportKotTimingToCSV(kot);
    }
    case 'cash': {
      const drawer = await reportApi.getCashDrawerReport(start, end);
      if (format === 'excel') return exportCashDrawerReportToExcel(drawer, ctx);
      if (format === 'pdf') return exportCashDrawerReportToPDF(drawer, ctx);
      return exportCashDrawerReportToCSV(drawer);
    }
    case 'settle': {
      if (format === 'csv') return false;
      const settlements = await reportApi.getSettlementReport(start, end);
      return format === 'excel' ? exportSettlementReportToExcel(settlements, ctx) : exportSettlementReportToPDF(settlements, ctx);
    }
    case 'tables': {
      if (format === 'csv') return false;
      const tables = await reportApi.getTableReport(start, end);
      return format === 'excel' ? exportTableReportToExcel(tables, ctx) : exportTableReportToPDF(tables, ctx);
    }
    case 'discounts': {
      if (format === 'csv') return false;
      const discounts = await reportApi.getDiscountReport(start, end);
      return format === 'excel' ? exportDiscountReportToExcel(discounts, ctx) : exportDiscountReportToPDF(discounts, ctx);
    }
    case 'aggregator': {
      if (format === 'csv') return false;
      const orders = await reportApi.getAggregatorReport(start, end);
      return format === 'excel' ? exportAggregatorReportToExcel(orders, ctx) : exportAggregatorReportToPDF(orders, ctx);
    }
    case 'stock':
      return exportStock(format, start, end, ctx, options);
    case 'wastage': {
      if (format === 'csv') return false;
      const wastage = await reportApi.getWastageReport(start, end);
      return format === 'excel' ? exportWastageReportToExcel(wastage, start, end, ctx) : exportWastageReportToPDF(wastage, start, end, ctx);
    }
    case 'stock-report': {
      if (format === 'csv') return false;
      const liquor = await reportApi.getLiquorStockReport(start, end);
      return format === 'excel' ? exportLiquorStockReportToExcel(liquor, start, end, ctx) : exportLiquorStockReportToPDF(liquor, start, end, ctx);
    }
    case 'excise': {
      if (format === 'csv') return false;
      const register = as<ExciseRegister>(await reportApi.getExciseDailyStockRegister(start));
      return format === 'excel' ? exportExciseDailyStockRegisterToExcel(register, ctx) : exportExciseDailyStockRegisterToPDF(register, ctx);
    }
    case 'bar-sync-history': {
      if (format === 'csv') return false;
      const history = await barSyncHistory(start, end);
      return format === 'excel' ? exportBarSyncReportToExcel(history, ctx) : exportBarSyncReportToPDF(history, ctx);
    }
    default:
      if (format === 'excel') throw new Error(`Unknown report type: ${report}`);
      return false;
  }
}
