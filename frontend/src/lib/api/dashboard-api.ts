import { command } from '../api-client';

export const dashboardApi = {
  getDashboardSummary: command('get_dashboard_summary'),
  computeDailyAggregate: command('compute_daily_aggregate', ['date']),
  getRecentOrders: command('get_recent_orders', ['limit']),
};
