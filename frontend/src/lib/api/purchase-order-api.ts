import { command, nestUnder } from '../api-client';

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
  printPurchaseOrder: command('print_purchase_order', ['poId']),
  previewPurchaseOrder: command('preview_purchase_order', ['poId', 'paperWidth']),
  reversePOReceipt: command('reverse_po_receipt', ['purchaseOrderId', 'items', 'managerPin', 'idempotencyKey'], nestUnder('input')),
};
