// Bar stock, bottles, wastage, physical counts and the bar transfer link, and the cache keys
// of the bar's reads.
import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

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
  getStorageLocations: command('get_storage_locations', ['activeOnly']),
  getItemVariants: command('get_item_variants', ['itemId']),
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

const R = QUERY_ROOTS.barConsumption;
/** A filter as its key part: the same filter always gives the same text. */
const filterKey = (filter: object | undefined) => JSON.stringify(filter ?? {});

export const barKeys = {
  all: queryKey(R),
  drinkRecipes: queryKey(R, 'drinkRecipes'),
  drinkRecipesOf: (menuItemId?: string, variantId?: string) => queryKey(R, 'drinkRecipes', menuItemId ?? 'all', variantId ?? 'all'),
  liquorItemsWithCompleteRecipes: queryKey(R, 'liquorItemsWithCompleteRecipes'),
  liquorStockItems: queryKey(R, 'liquorStockItems'),
  openBottles: queryKey(R, 'openBottles'),
  openBottlesOf: (filter?: object) => queryKey(R, 'openBottles', filterKey(filter)),
  bottlePours: (bottleId: string | null) => queryKey(R, 'bottlePours', bottleId),
  pendingWastages: queryKey(R, 'pendingWastages'),
  pendingWastagesOf: (locationId?: string) => queryKey(R, 'pendingWastages', locationId ?? 'all'),
  wastageHistory: queryKey(R, 'wastageHistory'),
  wastageHistoryOf: (filter: object) => queryKey(R, 'wastageHistory', filterKey(filter)),
  dailyWastageSummary: queryKey(R, 'dailyWastageSummary'),
  foodWastageHistory: (from?: string, to?: string) => queryKey(R, 'foodWastageHistory', from ?? 'all', to ?? 'all'),
  physicalCount: (countId: string | null) => queryKey(R, 'physicalCount', countId),
  physicalCountHistory: queryKey(R, 'physicalCountHistory'),
  physicalCountHistoryOf: (filter?: object) => queryKey(R, 'physicalCountHistory', filterKey(filter)),
  itemVariants: (itemId: string) => queryKey(QUERY_ROOTS.menu, 'variants', itemId),
  wastagePhoto: (path: string) => queryKey(R, 'wastagePhoto', path),
  storageLocations: queryKey(QUERY_ROOTS.storageLocations, { activeOnly: true }),
};
