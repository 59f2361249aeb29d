// The results of the stock, wastage, bar and transfer reports as their commands answer them.
// The command table does not declare these results yet, so the files read them through the
// keys below, which are only those the files use.
import type { BarTransferSyncLog, BarTransferSyncLogItem } from '@/lib/bindings';

export interface StockMovementEntry {
  id: string;
  stockItemName: string;
  sku?: string | null;
  unit: string;
  movementType: string;
  quantity: number;
  unitCost: number;
  totalValue: number;
  reason?: string | null;
  createdBy?: string | null;
  createdAt: string;
  isLiquor: boolean;
  sealedQty?: number | null;
  openQty?: number | null;
  openMl?: number | null;
}

export interface StockMovementSummary {
  totalIn: number;
  totalOut: number;
  totalAdjustments: number;
  totalWastage: number;
  totalTransfers: number;
  netChange: number;
  valueIn: number;
  valueOut: number;
  valueWastage: number;
}

export interface StockMovementReport {
  movements: StockMovementEntry[];
  summary: StockMovementSummary;
}

export interface WastageReport {
  totalWastageValue: number;
  incidentCount: number;
  averagePerIncident: number;
  byReason: { reason: string; count: number; totalValue: number; percentage: number }[];
  byItem: { stockItemName: string; sku?: string | null; unit: string; totalQuantity: number; totalValue: number; incidentCount: number; isLiquor: boolean }[];
  bySource: { source: string; count: number; totalValue: number; percentage: number }[];
  byCategory: { categoryName: string; count: number; totalValue: number; percentage: number }[];
  pendingCount: number;
  pendingValue: number;
}

export interface FoodCostReport {
  targetPercentage: number;
  overallFoodCostPercent: number;
  totalRevenue: number;
  totalFoodCost: number;
  variance: number;
  byCategory: { categoryName: string; sales: number; foodCost: number; costPercent: number; marginPercent: number }[];
  byItem: { itemName: string; categoryName: string; quantitySold: number; revenue: number; foodCost: number; costPercent: number; marginPercent: number }[];
}

export interface LowStockAlert {
  name: string;
  sku?: string | null;
  unit: string;
  currentStock: number;
  minimumStock: number;
  deficit: number;
  suggestedReorder: number;
  estimatedCost: number;
  supplierName?: string | null;
}

export interface ExpiryAlert {
  name: string;
  sku?: string | null;
  unit: string;
  currentStock: number;
  stockValue: number;
  expiryDate: string;
  daysLeft: number;
  urgency: string;
  supplierName?: string | null;
}

/** What the full inventory file reads: five reports of one range. */
export interface InventoryData {
  startDate: string;
  endDate: string;
  movements: StockMovementReport;
  wastage: WastageReport;
  foodCost: FoodCostReport;
  lowStock: LowStockAlert[];
  expiry: ExpiryAlert[];
}

// The stock commands' own record (commands/stock), as the command table declares it.
export type { StockItem } from '@/lib/bindings';

export interface OpeningBalanceItem {
  stockItemName: string;
  sku?: string | null;
  unit: string;
  quantity: number;
  unitCost: number;
  totalValue: number;
  locationName?: string | null;
  createdBy?: string | null;
  createdAt: string;
  isLiquor: boolean;
}

export interface OpeningBalanceReport {
  items: OpeningBalanceItem[];
  summary: { totalItems: number; totalValue: number };
}

export type ItemFilter = 'all' | 'liquor' | 'non-liquor';

export interface LiquorStockItem {
  stockItemName: string;
  bottleSizeMl: number;
  supplierName?: string | null;
  openingTotalMl: number;
  stockInMl: number;
  salesMl: number;
  wastageMl: number;
  closingTotalMl: number;
}

export interface LiquorStockReport {
  items: LiquorStockItem[];
  summary: { totalItems: number; totalOpeningMl: number; totalStockInMl: number; totalSalesMl: number; totalWastageMl: number; totalClosingMl: number };
}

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
