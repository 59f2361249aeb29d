// Purchase orders, suppliers and stock alerts: the calls, their cache keys and fresh times.
import { queryOptions } from '@tanstack/react-query';
import { command, nestedCommand } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const purchaseOrderApi = {
  getPurchaseOrders: command('get_purchase_orders', ['status', 'supplierId']),
  getPurchaseOrder: command('get_purchase_order', ['id']),
  createPurchaseOrder: command('create_purchase_order', ['input']),
  updatePurchaseOrder: command('update_purchase_order', ['id', 'input']),
  addPurchaseOrderItem: command('add_purchase_order_item', ['poId', 'input']),
  removePurchaseOrderItem: command('remove_purchase_order_item', ['itemId']),
  submitPurchaseOrder: command('submit_purchase_order', ['id']),
  receivePurchaseOrder: command('receive_purchase_order', ['id', 'items', 'locationId', 'idempotencyKey']),
  closePurchaseOrderWithShortage: command('close_purchase_order_with_shortage', ['id', 'reason']),
  cancelPurchaseOrder: command('cancel_purchase_order', ['id', 'reason']),
  deletePurchaseOrder: command('delete_purchase_order', ['id']),
  syncPurchaseData: command('sync_purchase_data'),
  // Whether this terminal may change orders; a client only views them.
  isPrimary: command('is_primary'),
  printPurchaseOrder: command('print_purchase_order', ['poId']),
  previewPurchaseOrder: command('preview_purchase_order', ['poId', 'paperWidth']),
  // The four values travel nested in one record under `input`.
  reversePOReceipt: nestedCommand('reverse_po_receipt', 'input', ['purchaseOrderId', 'items', 'managerPin', 'idempotencyKey']),
};

export const supplierApi = {
  getSuppliers: command('get_suppliers', ['isActive']),
  getSupplier: command('get_supplier', ['id']),
  createSupplier: command('create_supplier', ['input']),
  updateSupplier: command('update_supplier', ['id', 'input']),
  deleteSupplier: command('delete_supplier', ['id']),
};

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

export const purchasingKeys = {
  suppliers: queryKey(QUERY_ROOTS.suppliers),
  supplierList: (isActive: boolean | undefined) => queryKey(QUERY_ROOTS.suppliers, 'list', isActive ?? 'all'),
  purchaseOrders: queryKey(QUERY_ROOTS.purchaseOrders),
  purchaseOrderList: (status: string | undefined, supplierId: string | undefined) => queryKey(QUERY_ROOTS.purchaseOrders, 'list', status ?? 'all', supplierId ?? 'all'),
  purchaseOrder: (id: string) => queryKey(QUERY_ROOTS.purchaseOrders, 'detail', id),
  isPrimary: queryKey(QUERY_ROOTS.purchaseOrders, 'isPrimary'),
  alerts: queryKey(QUERY_ROOTS.alerts),
  alertLists: queryKey(QUERY_ROOTS.alerts, 'list'),
  alertList: (isRead: boolean | undefined, isResolved: boolean | undefined) => queryKey(QUERY_ROOTS.alerts, 'list', isRead ?? 'any', isResolved ?? 'any'),
  unreadAlertCount: queryKey(QUERY_ROOTS.alerts, 'unreadCount'),
};

/** How often the unread-alert badges ask again while someone is signed in. */
export const UNREAD_ALERT_POLL_MS = 30_000;

export const purchasingQueries = {
  unreadAlertCount: () =>
    queryOptions({ queryKey: purchasingKeys.unreadAlertCount, queryFn: () => stockAlertApi.getUnreadAlertCount(), staleTime: 0, refetchInterval: UNREAD_ALERT_POLL_MS }),
};

/** The badge text of an unread count: nothing for none, "99+" above 99. */
export function unreadBadge(count: number | undefined): string | null {
  if (!count || count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}

export const supplierQueries = {
  list: (isActive: boolean | undefined) =>
    queryOptions({ queryKey: purchasingKeys.supplierList(isActive), queryFn: () => supplierApi.getSuppliers(isActive), staleTime: 300_000 }),
};

/** An alert list is read again whenever it is shown: its badge counts the same alerts every 30 s. */
export const stockAlertQueries = {
  list: (isRead: boolean | undefined, isResolved: boolean | undefined) =>
    queryOptions({ queryKey: purchasingKeys.alertList(isRead, isResolved), queryFn: () => stockAlertApi.getStockAlerts(isRead, isResolved), staleTime: 0 }),
};

export const purchaseOrderQueries = {
  list: (status?: string, supplierId?: string) =>
    queryOptions({ queryKey: purchasingKeys.purchaseOrderList(status, supplierId), queryFn: () => purchaseOrderApi.getPurchaseOrders(status, supplierId), staleTime: 60_000 }),
};
