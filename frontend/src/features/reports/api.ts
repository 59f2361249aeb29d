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
};
