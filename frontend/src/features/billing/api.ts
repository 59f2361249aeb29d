// The orders' commands, with cancellations, refunds and credit notes: the till's path to its orders.
import { command } from '@/lib/api-client';

export const orderApi = {
  createOrder: command('create_order', ['input']),
  getOrder: command('get_order', ['id']),
  updateOrder: command('update_order', ['id', 'input']),
  cancelOrder: command('cancel_order', ['id', 'input']),
  cancelOrderItem: command('cancel_order_item', ['orderId', 'orderItemId', 'input']),
  refundOrder: command('refund_order', ['id', 'input']),
  partialRefundOrder: command('partial_refund_order', ['id', 'input']),
  addOrderItem: command('add_order_item', ['orderId', 'input']),
  listOrders: command('list_orders', ['status', 'limit']),
  listPendingCodOrders: command('list_pending_cod_orders'),
  listReadyForPickupOrders: command('list_ready_for_pickup_orders'),
  listNeedsRepaymentOrders: command('list_needs_repayment_orders'),
  markOrderPickedUp: command('mark_order_picked_up', ['orderId']),
  getOrderItems: command('get_order_items', ['orderId']),
  getItemKotStatus: command('get_item_kot_status', ['orderItemId']),
  getCreditNotes: command('get_credit_notes', ['startDate', 'endDate']),
  voidCreditNote: command('void_credit_note', ['id', 'reason', 'managerPin']),
  getRefundReport: command('get_refund_report', ['startDate', 'endDate']),
  getOpenOrderCount: command('get_open_order_count'),
  overrideOrderCharge: command('override_order_charge', ['orderId', 'input']),
  resetOrderCharge: command('reset_order_charge', ['orderId', 'chargeType']),
};

/** The payments of the till's orders. */
export const paymentApi = {
  createPayment: command('create_payment', ['input']),
  getPayments: command('get_payments', ['orderId']),
  getPaymentSummary: command('get_payment_summary', ['orderId']),
  cancelPayment: command('cancel_payment', ['id', 'reason']),
};
