// The results of the stock, wastage, bar and transfer reports as their commands answer them:
// the command table's own records, under the names the files use.
import type { BarTransferSyncLog, BarTransferSyncLogItem } from '@/lib/bindings';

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

// The bar transfer link's logs and their items are declared by the command table.
export type BarSyncLog = BarTransferSyncLog;
export type BarSyncLogItem = BarTransferSyncLogItem;

/** The transfer logs of a range, each with the items it brought in (empty when none were read). */
export interface BarSyncHistory {
  startDate: string;
  endDate: string;
  logs: { log: BarSyncLog; items: BarSyncLogItem[] }[];
}
