#pragma once
// The rows of stock in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/stock/commands.hpp"

namespace tavolyn::stock {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 22 Inventory stock, locations and units
      command<BulkImportOpeningStockArgs, &bulk_import_opening_stock_command>("bulk_import_opening_stock", 22, Mode::sync, needs("inventory:create")),
      command<TokenArgs, &check_expiry_alerts_command>("check_expiry_alerts", 22, Mode::sync, needs("inventory:view")),
      command<CreateStockItemArgs, &create_stock_item_command>("create_stock_item", 22, Mode::sync, needs("inventory:create")),
      command<CreateStorageLocationArgs, &create_storage_location_command>("create_storage_location", 22, Mode::sync, needs("inventory:create")),
      command<CreateUnitArgs, &create_unit_command>("create_unit", 22, Mode::sync, needs("inventory:create")),
      command<TokenIdArgs, &delete_stock_item_command>("delete_stock_item", 22, Mode::sync, needs("inventory:delete")),
      command<TokenIdArgs, &delete_storage_location_command>("delete_storage_location", 22, Mode::sync, needs("inventory:delete")),
      read_command<StockItemIdArgs, &get_location_stock_command>("get_location_stock", 22, Mode::sync),
      read_command<LocationIdArgs, &get_stock_at_location_command>("get_stock_at_location", 22, Mode::sync),
      read_command<TokenIdArgs, &get_stock_item_command>("get_stock_item", 22, Mode::sync),
      read_command<StockItemSkuArgs, &get_stock_item_by_sku_command>("get_stock_item_by_sku", 22, Mode::sync, needs("inventory:view")),
      read_command<GetStockItemsArgs, &get_stock_items_command>("get_stock_items", 22, Mode::sync),
      read_command<GetStockMovementsArgs, &get_stock_movements_command>("get_stock_movements", 22, Mode::sync),
      read_command<ActiveOnlyArgs, &get_storage_locations_command>("get_storage_locations", 22, Mode::sync),
      read_command<ActiveOnlyArgs, &get_units_command>("get_units", 22, Mode::sync),
      read_command<TokenArgs, &has_opening_stock_been_used_command>("has_opening_stock_been_used", 22, Mode::sync),
      command<StockItemIdArgs, &reconcile_stock_consistency_command>("reconcile_stock_consistency", 22, Mode::sync, needs("inventory:adjust")),
      command<RecordStockAdjustmentArgs, &record_stock_adjustment_command>("record_stock_adjustment", 22, Mode::sync, needs("inventory:adjust")),
      command<RecordStockInArgs, &record_stock_in_command>("record_stock_in", 22, Mode::sync, needs("inventory:adjust")),
      command<RecordStockOutArgs, &record_stock_out_command>("record_stock_out", 22, Mode::sync, needs("inventory:adjust")),
      command<RecordStockTransferArgs, &record_stock_transfer_command>("record_stock_transfer", 22, Mode::sync, needs("inventory:transfer")),
      command<SetLocationStockArgs, &set_location_stock_command>("set_location_stock", 22, Mode::sync, needs("inventory:adjust")),
      command<UpdateStockItemArgs, &update_stock_item_command>("update_stock_item", 22, Mode::sync, needs("inventory:edit")),
      command<UpdateStorageLocationArgs, &update_storage_location_command>("update_storage_location", 22, Mode::sync, needs("inventory:edit")),
      read_command<TokenArgs, &verify_stock_consistency_command>("verify_stock_consistency", 22, Mode::sync, needs("inventory:view")),
  };
}();

}  // namespace tavolyn::stock
