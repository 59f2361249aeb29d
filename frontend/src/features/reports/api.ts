// The reports feature's calls: the report, Z report and dashboard commands, their printer
// prints and previews, and the backup taken after a day is closed.
import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export { dashboardApi, reportApi } from '@/lib/report-api';
export { printerApi } from '@/lib/printer-api';

export const dayCloseApi = {
  createDatabaseBackup: command('create_database_backup'),
  /** Only the primary terminal holds every terminal's days, so only it shows them together. */
  isPrimary: command('is_primary'),
};

export const reportKeys = {
  all: queryKey(QUERY_ROOTS.reports),
  zReport: (date: string) => queryKey(QUERY_ROOTS.reports, 'zReport', date),
  unsettledOrders: (date: string) => queryKey(QUERY_ROOTS.reports, 'unsettledOrders', date),
  unsettledDates: queryKey(QUERY_ROOTS.reports, 'unsettledDates'),
  priorPeriod: (date: string) => queryKey(QUERY_ROOTS.reports, 'priorPeriod', date),
  exciseRegister: (date: string, groupBy: string) => queryKey(QUERY_ROOTS.reports, 'exciseDailyStockRegister', date, groupBy),
  amendments: (date: string) => queryKey(QUERY_ROOTS.reports, 'amendments', date),
  zHistory: (start: string, end: string) => queryKey(QUERY_ROOTS.reports, 'zHistory', start, end),
  businessDate: queryKey(QUERY_ROOTS.reports, 'businessDate'),
  consolidatedHistory: (start: string, end: string) => queryKey(QUERY_ROOTS.reports, 'consolidatedHistory', start, end),
  consolidatedUnsettledDates: queryKey(QUERY_ROOTS.reports, 'consolidatedUnsettledDates'),
  // The inventory reports: a filter left unset stands in the key as its fixed placeholder,
  // so "all" and an absent value share one load.
  stockMovements: (start: string, end: string, movementType?: string | null, stockItemId?: string | null, reason?: string | null) =>
    queryKey(QUERY_ROOTS.reports, 'stockMovements', start, end, movementType ?? 'all', stockItemId ?? 'all', reason ?? 'all'),
  openingBalance: queryKey(QUERY_ROOTS.reports, 'openingBalance'),
  stockItems: queryKey(QUERY_ROOTS.reports, 'stockItems'),
  activeAlerts: queryKey(QUERY_ROOTS.reports, 'activeAlerts'),
  wastage: (start: string, end: string) => queryKey(QUERY_ROOTS.reports, 'wastage', start, end),
  foodCost: (start: string, end: string, target?: number | null, costMode?: string | null) => queryKey(QUERY_ROOTS.reports, 'foodCost', start, end, target ?? 0, costMode ?? 'historical'),
  foodCostByCategory: (start: string, end: string, costMode?: string | null) => queryKey(QUERY_ROOTS.reports, 'foodCostByCategory', start, end, costMode ?? 'historical'),
  lowStockAlerts: queryKey(QUERY_ROOTS.reports, 'lowStockAlerts'),
  expiryAlerts: (warningDays?: number | null) => queryKey(QUERY_ROOTS.reports, 'expiryAlerts', warningDays ?? 30),
  liquorStock: (start: string, end: string, locationId?: string | null) => queryKey(QUERY_ROOTS.reports, 'liquorStock', start, end, locationId ?? 'all'),
  supplierPerformance: (start: string, end: string) => queryKey(QUERY_ROOTS.reports, 'supplierPerformance', start, end),
};

/** How long a loaded inventory report counts as fresh: a view shown again within it is not reloaded. */
export const INVENTORY_REPORT_FRESH_MS = 60_000;

/** The overview of every stock item and open alert goes stale sooner: it is the inventory at a glance. */
export const INVENTORY_OVERVIEW_FRESH_MS = 30_000;
