import { command } from '../api-client';

export const barTransferApi = {
  getConfig: command('get_bar_transfer_config'),
  updateConfig: command('update_bar_transfer_config', ['input']),
  testConnection: command('test_bar_transfer_connection'),
  getSummary: command('get_bar_transfer_summary'),
  getCursorForDate: command('get_bar_transfer_cursor_for_date', ['date']),
  setCursor: command('set_bar_transfer_cursor', ['input']),
  getItemMappings: command('get_bar_transfer_item_mappings'),
  getPendingMappings: command('get_pending_bar_transfer_mappings'),
  createItemMapping: command('create_bar_transfer_item_mapping', ['input']),
  deleteItemMapping: command('delete_bar_transfer_item_mapping', ['id']),
  sync: command('sync_bar_transfers', ['force']),
  resetSyncCursor: command('reset_bar_transfer_sync_cursor'),
  getSyncLogs: command('get_bar_transfer_sync_logs', ['limit']),
  getSyncLogItems: command('get_bar_transfer_sync_log_items', ['phpTransferId']),
  createStockItemsFromBarMappings: command('create_stock_items_from_bar_mappings', ['input']),
};
