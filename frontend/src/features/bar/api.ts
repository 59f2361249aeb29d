// Bar stock, bottles, wastage, physical counts and the bar transfer link. No screen calls
// them yet.
import { command } from '@/lib/api-client';

export const barApi = {
  getDrinkRecipes: command('get_drink_recipes', ['menuItemId', 'variantId']),
  getLiquorItemsWithCompleteRecipes: command('get_liquor_items_with_complete_recipes'),
  saveDrinkRecipe: command('save_drink_recipe', ['input']),
  deleteDrinkRecipe: command('delete_drink_recipe', ['id']),
  getLiquorStockItems: command('get_liquor_stock_items'),
  getOpenBottles: command('get_open_bottles', ['filter']),
  openNewBottle: command('open_new_bottle', ['input']),
  closeBottle: command('close_bottle', ['id', 'reason', 'notes']),
  getBottlePours: command('get_bottle_pours', ['bottleId']),
  deductBarConsumption: command('deduct_bar_consumption', ['kotId']),
  recordBarWastage: command('record_bar_wastage', ['input']),
  approveBarWastage: command('approve_bar_wastage', ['id', 'managerPin']),
  rejectBarWastage: command('reject_bar_wastage', ['id', 'reason', 'managerPin']),
  getPendingWastages: command('get_pending_wastages', ['locationId']),
  getWastageHistory: command('get_wastage_history', ['filter']),
  saveWastagePhoto: command('save_wastage_photo', ['imageData']),
  getWastagePhoto: command('get_wastage_photo', ['relativePath']),
  getDailyWastageSummary: command('get_daily_wastage_summary'),
  getFoodWastageHistory: command('get_food_wastage_history', ['dateFrom', 'dateTo', 'limit']),
  startPhysicalCount: command('start_physical_count', ['input']),
  recordPhysicalCountItem: command('record_physical_count_item', ['input']),
  completePhysicalCount: command('complete_physical_count', ['countId', 'managerPin']),
  cancelPhysicalCount: command('cancel_physical_count', ['countId']),
  getPhysicalCount: command('get_physical_count', ['countId']),
  getPhysicalCountHistory: command('get_physical_count_history', ['filter']),
};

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
