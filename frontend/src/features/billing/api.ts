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
  previewRefund: command('preview_refund', ['id', 'input']),
  redeemOrderPoints: command('redeem_order_points', ['orderId', 'points']),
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

/**
 * What the till asks of the families whose screens it composes, for its own orders: their
 * tickets for the kitchen, their table, their offer, their customer, whether the customer may
 * pay on credit and, for a platform's order taken at the till, its link to the platform. The
 * features of those families keep their own paths to the commands their screens call.
 */
export const tillApi = {
  createKot: command('create_kot', ['input']),
  sendToKitchen: command('send_to_kitchen', ['input']),
  markKotPrinted: command('mark_kot_printed', ['id']),
  getKots: command('get_kots', ['orderId', 'station', 'status']),
  getOffer: command('get_offer', ['offerId']),
  getApplicableOffers: command('get_applicable_offers', ['context', 'items']),
  applyOffer: command('apply_offer', ['orderId', 'offerId']),
  removeOffer: command('remove_offer', ['orderId']),
  searchCustomers: command('search_customers', ['query']),
  createCustomer: command('create_customer', ['input']),
  checkCreditEligibility: command('check_credit_eligibility', ['customerId', 'amount']),
  linkAggregatorOrder: command('link_aggregator_order', ['input']),
  getTableByNumber: command('get_table_by_number', ['tableNumber']),
};

/** The payments of the till's orders. */
export const paymentApi = {
  createPayment: command('create_payment', ['input']),
  getPayments: command('get_payments', ['orderId']),
  getPaymentSummary: command('get_payment_summary', ['orderId']),
  cancelPayment: command('cancel_payment', ['id', 'reason']),
  getOverpaidOrders: command('get_overpaid_orders'),
};
