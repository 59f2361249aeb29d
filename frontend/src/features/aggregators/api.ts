// The delivery platforms' orders, outlet status and item mappings. No screen calls them yet.
import { command } from '@/lib/api-client';

export const aggregatorApi = {
  getAggregatorConfigs: command('get_aggregator_configs'),
  updateAggregatorConfig: command('update_aggregator_config', ['platform', 'input']),
  getAggregatorOrders: command('get_aggregator_orders', ['platform', 'status', 'limit']),
  acceptAggregatorOrder: command('accept_aggregator_order', ['aggregatorOrderId', 'prepTimeMinutes']),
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
