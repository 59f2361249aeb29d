import { command } from '../api-client';

export const stockAlertApi = {
  getStockAlerts: command('get_stock_alerts', ['isRead', 'isResolved']),
  getUnreadAlertCount: command('get_unread_alert_count'),
  markAlertRead: command('mark_alert_read', ['id']),
  markAllAlertsRead: command('mark_all_alerts_read'),
  resolveAlert: command('resolve_alert', ['id', 'resolvedBy']),
  checkLowStockAlerts: command('check_low_stock_alerts'),
  checkExpiryAlerts: command('check_expiry_alerts'),
  cleanupOldAlerts: command('cleanup_old_alerts', ['daysOld']),
};
