// The delivery platforms' orders, settings, outlet status and item mappings: the aggregator
// screens' one path to their commands, and the keys their data is cached under.
import { command } from '@/lib/api-client';
import type { AggregatorConfig, AggregatorEvent, AggregatorOrder, AggregatorOrderAlert, UpdateAggregatorConfigInput } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export type { AggregatorConfig, AggregatorEvent, AggregatorOrder, AggregatorOrderAlert, UpdateAggregatorConfigInput };

/** A notice the processor gave up on ("aggregator-event-failed"). */
export interface AggregatorNoticeFailed {
  eventId: number;
  platform: string;
  eventType: string;
  errorMessage: string;
  attempts: number;
}

/** An accepted order whose KOTs could not be made ("aggregator-kot-creation-failed"). */
export interface AggregatorKitchenFailed {
  posOrderId: string;
  error: string;
}

/** The notice of a platform order the intake has just booked as a POS order. */
export interface AggregatorOrderNotice {
  platform: string;
  platformOrderId: string;
  platformOrderNumber: string | null;
  posOrderId: string;
  posOrderNumber: string;
  totalAmount: number;
  itemCount: number;
  hasUnmappedItems: boolean;
  autoAccepted: boolean;
}

export const aggregatorApi = {
  getAggregatorConfigs: command('get_aggregator_configs'),
  updateAggregatorConfig: command('update_aggregator_config', ['platform', 'input']),
  getAggregatorOrders: command('get_aggregator_orders', ['platform', 'status', 'limit']),
  acceptAggregatorOrder: command('accept_aggregator_order', ['aggregatorOrderId', 'prepTimeMinutes']),
  getAggregatorOrderAlerts: command('get_aggregator_order_alerts'),
  retryAggregatorEvent: command('retry_aggregator_event', ['eventId']),
  getUndeliveredEvents: command('get_undelivered_aggregator_events', ['limit']),
  sendAggregatorOrderToKitchen: command('send_aggregator_order_to_kitchen', ['posOrderId']),
  setOutletStatus: command('set_aggregator_outlet_status', ['platform', 'status', 'reason']),
  getOutletStatus: command('get_aggregator_outlet_status', ['platform']),
  getItemMappings: command('get_aggregator_item_mappings', ['platform']),
  createItemMapping: command('create_aggregator_item_mapping', ['input']),
  deleteItemMapping: command('delete_aggregator_item_mapping', ['id']),
  rejectAggregatorOrder: command('queue_order_rejected_event', ['platform', 'platformOrderId', 'reason', 'posOrderId']),
  createManualAggregatorOrder: command('create_manual_aggregator_order', ['input']),
  linkAggregatorOrder: command('link_aggregator_order', ['input']),
  mockReceiveAggregatorOrder: command('mock_receive_aggregator_order', ['order']),
};

// An absent filter is left out of the key's object rather than kept as undefined: the query
// cache matches a prefix member by member, so orders() would otherwise reach only the
// unfiltered list and a platform tab would show an accepted order as still received.
function ordersFilter(platform?: string, status?: string): { platform?: string; status?: string } {
  return { ...(platform ? { platform } : {}), ...(status ? { status } : {}) };
}

export const aggregatorKeys = {
  all: queryKey(QUERY_ROOTS.aggregator),
  configs: () => queryKey(QUERY_ROOTS.aggregator, 'configs'),
  orders: (platform?: string, status?: string) => queryKey(QUERY_ROOTS.aggregator, 'orders', ordersFilter(platform, status)),
  alerts: () => queryKey(QUERY_ROOTS.aggregator, 'alerts'),
  undelivered: () => queryKey(QUERY_ROOTS.aggregator, 'undelivered'),
  outletStatus: (platform?: string) => queryKey(QUERY_ROOTS.aggregator, 'outletStatus', platform ?? 'all'),
  itemMappings: (platform?: string) => queryKey(QUERY_ROOTS.aggregator, 'itemMappings', platform ?? 'all'),
};
