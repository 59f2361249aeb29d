// The results of the stock, wastage, bar and transfer reports as their commands answer them:
// the command table's own records, under the names the files use, and below those the
// transfer records the command table does not declare yet, read through the keys the files use.

export type {
  StockMovementReportRow as StockMovementEntry,
  StockMovementSummary,
  StockMovementReport,
  WastageReport,
  WastageReasonRow,
  WastageItemRow,
  WastageSourceRow,
  WastageCategoryRow,
  FoodCostReport,
  LowStockAlert,
  ExpiryAlertRow as ExpiryAlert,
  OpeningBalanceItem,
  OpeningBalanceReport,
  LiquorStockItem,
  LiquorStockReport,
} from '@/lib/bindings';
import type { ExpiryAlertRow, FoodCostReport, LowStockAlert, StockMovementReport, WastageReport } from '@/lib/bindings';

/** What the full inventory file reads: five reports of one range. */
export interface InventoryData {
  startDate: string;
  endDate: string;
  movements: StockMovementReport;
  wastage: WastageReport;
  foodCost: FoodCostReport;
  lowStock: LowStockAlert[];
  expiry: ExpiryAlertRow[];
}

// The stock commands' own record (commands/stock), as the command table declares it.
export type { StockItem } from '@/lib/bindings';

export type ItemFilter = 'all' | 'liquor' | 'non-liquor';

// The excise registers as the bar's commands answer them (commands/bar): the
// daily stock register and the report in bulk litres over a range.
export type {
  ExciseStockRegister as ExciseRegister,
  ExciseStockRegisterRow as ExciseRegisterRow,
  ExciseBlReport,
  ExciseBlRow,
  ExciseBlTotals,
} from '@/lib/bindings';

export interface BarSyncLog {
  id: string;
  phpTransferId: number;
  transferDate?: string | null;
  itemsProcessed: number;
  itemsSkipped: number;
  status: string;
  errorMessage?: string | null;
  syncedAt: string;
}

export interface BarSyncLogItem {
  stockItemName: string;
  phpItemName?: string | null;
  itemSizeMl?: number | null;
  quantity: number;
  unit: string;
  unitCost: number;
  totalValue: number;
}

/** The transfer logs of a range, each with the items it brought in (empty when none were read). */
export interface BarSyncHistory {
  startDate: string;
  endDate: string;
  logs: { log: BarSyncLog; items: BarSyncLogItem[] }[];
}
