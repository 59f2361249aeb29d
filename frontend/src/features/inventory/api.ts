// Stock, recipes, physical counts, periods, storage locations, units and station
// mappings: the calls, their cache keys and how long an answer stays fresh.
import { queryOptions } from '@tanstack/react-query';
import { command, nestedCommand } from '@/lib/api-client';
import type { StockItemFilter, StockMovementFilter } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const inventoryApi = {
  getStockItems: command('get_stock_items', ['filter']),
  getStockItem: command('get_stock_item', ['id']),
  getStockItemBySku: command('get_stock_item_by_sku', ['sku']),
  createStockItem: command('create_stock_item', ['input']),
  updateStockItem: command('update_stock_item', ['id', 'input']),
  deleteStockItem: command('delete_stock_item', ['id']),
  getStockMovements: command('get_stock_movements', ['filter']),
  hasOpeningStockBeenUsed: command('has_opening_stock_been_used'),
  recordStockIn: command('record_stock_in', ['input']),
  recordStockOut: command('record_stock_out', ['input']),
  recordStockAdjustment: command('record_stock_adjustment', ['input']),
  recordStockTransfer: command('record_stock_transfer', ['input']),
  getRecipe: command('get_recipe', ['menuItemId']),
  saveRecipe: command('save_recipe', ['menuItemId', 'ingredients']),
  calculateFoodCost: command('calculate_food_cost', ['menuItemId']),
  checkIngredientAvailability: command('check_ingredient_availability', ['menuItemId', 'quantity']),
  getAddonRecipe: command('get_addon_recipe', ['addonId']),
  saveAddonRecipe: command('save_addon_recipe', ['addonId', 'ingredients']),
  getMenuItemsWithRecipeStatus: command('get_menu_items_with_recipe_status'),
  startFoodPhysicalCount: command('start_food_physical_count', ['locationId']),
  recordFoodCountItem: command('record_food_count_item', ['countId', 'stockItemId', 'countedQuantity']),
  completeFoodPhysicalCount: command('complete_food_physical_count', ['countId', 'managerPin']),
  cancelFoodPhysicalCount: command('cancel_food_physical_count', ['countId']),
  getFoodPhysicalCount: command('get_food_physical_count', ['countId']),
  getFoodPhysicalCountHistory: command('get_food_physical_count_history', ['locationId']),
  bulkImportOpeningStock: command('bulk_import_opening_stock', ['items']),
  freezeInventoryPeriod: command('freeze_inventory_period', ['periodEndDate', 'managerPin', 'notes']),
  getInventoryPeriods: command('get_inventory_periods'),
  getPeriodClosingStock: command('get_period_closing_stock', ['periodId']),
};

export const storageLocationApi = {
  getStorageLocations: command('get_storage_locations', ['activeOnly']),
  createStorageLocation: command('create_storage_location', ['input']),
  updateStorageLocation: command('update_storage_location', ['id', 'input']),
  deleteStorageLocation: command('delete_storage_location', ['id']),
};

export const unitApi = {
  getUnits: command('get_units', ['activeOnly']),
  createUnit: command('create_unit', ['input']),
};

export const locationStockApi = {
  getLocationStock: command('get_location_stock', ['stockItemId']),
  getStockAtLocation: command('get_stock_at_location', ['locationId']),
  setLocationStock: command('set_location_stock', ['input']),
};

export const stationLocationApi = {
  getStationLocationMappings: command('get_station_location_mappings'),
  updateStationLocationMapping: nestedCommand('update_station_location_mapping', 'input', ['station', 'locationId']),
};

// Every stock, movement and recipe answer lives under the inventory root, so that one
// invalidation of the root reloads them all after a change that touches every list.
export const inventoryKeys = {
  all: queryKey(QUERY_ROOTS.inventory),
  stockItemLists: queryKey(QUERY_ROOTS.inventory, 'stockItems'),
  stockItems: (filter: StockItemFilter) => queryKey(QUERY_ROOTS.inventory, 'stockItems', filter),
  item: (id: string) => queryKey(QUERY_ROOTS.inventory, 'item', id),
  movementLists: queryKey(QUERY_ROOTS.inventory, 'movements'),
  movements: (filter: StockMovementFilter) => queryKey(QUERY_ROOTS.inventory, 'movements', filter),
  openingStockFlag: queryKey(QUERY_ROOTS.inventory, 'openingStockFlag'),
  locations: (activeOnly: boolean) => queryKey(QUERY_ROOTS.storageLocations, activeOnly),
  locationLists: queryKey(QUERY_ROOTS.storageLocations),
  units: (activeOnly: boolean) => queryKey(QUERY_ROOTS.units, activeOnly),
  unitLists: queryKey(QUERY_ROOTS.units),
  locationStockAll: queryKey(QUERY_ROOTS.locationStock),
  locationStock: (stockItemId: string) => queryKey(QUERY_ROOTS.locationStock, 'byItem', stockItemId),
};

export const inventoryQueries = {
  stockItems: (filter: StockItemFilter) =>
    queryOptions({ queryKey: inventoryKeys.stockItems(filter), queryFn: () => inventoryApi.getStockItems(filter), staleTime: 120_000 }),
  movements: (filter: StockMovementFilter) =>
    queryOptions({ queryKey: inventoryKeys.movements(filter), queryFn: () => inventoryApi.getStockMovements(filter), staleTime: 60_000 }),
  openingStockFlag: () =>
    queryOptions({ queryKey: inventoryKeys.openingStockFlag, queryFn: () => inventoryApi.hasOpeningStockBeenUsed(), staleTime: 300_000 }),
  locations: (activeOnly: boolean) =>
    queryOptions({ queryKey: inventoryKeys.locations(activeOnly), queryFn: () => storageLocationApi.getStorageLocations(activeOnly), staleTime: 300_000 }),
  units: (activeOnly: boolean) => queryOptions({ queryKey: inventoryKeys.units(activeOnly), queryFn: () => unitApi.getUnits(activeOnly), staleTime: 600_000 }),
  locationStock: (stockItemId: string) =>
    queryOptions({ queryKey: inventoryKeys.locationStock(stockItemId), queryFn: () => locationStockApi.getLocationStock(stockItemId), staleTime: 120_000 }),
};
