#pragma once
// The rows of stock in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/stock/stock_args.hpp"

namespace tavolyn::stock {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 22 Inventory stock, locations and units
      not_built<BulkImportOpeningStockArgs>("bulk_import_opening_stock", 22, Mode::sync),
      not_built<NoArgs>("check_expiry_alerts", 22, Mode::sync),
      not_built<CreateStockItemArgs>("create_stock_item", 22, Mode::sync),
      not_built<CreateStorageLocationArgs>("create_storage_location", 22, Mode::sync),
      not_built<CreateUnitArgs>("create_unit", 22, Mode::sync),
      not_built<NoArgs>("delete_stock_item", 22, Mode::sync),
      not_built<NoArgs>("delete_storage_location", 22, Mode::sync),
      not_built<NoArgs>("get_location_stock", 22, Mode::sync),
      not_built<NoArgs>("get_stock_at_location", 22, Mode::sync),
      not_built<NoArgs>("get_stock_item", 22, Mode::sync),
      not_built<NoArgs>("get_stock_item_by_sku", 22, Mode::sync),
      not_built<GetStockItemsArgs>("get_stock_items", 22, Mode::sync),
      not_built<GetStockMovementsArgs>("get_stock_movements", 22, Mode::sync),
      not_built<NoArgs>("get_storage_locations", 22, Mode::sync),
      not_built<NoArgs>("get_units", 22, Mode::sync),
      not_built<NoArgs>("has_opening_stock_been_used", 22, Mode::sync),
      not_built<NoArgs>("reconcile_stock_consistency", 22, Mode::sync),
      not_built<RecordStockAdjustmentArgs>("record_stock_adjustment", 22, Mode::sync),
      not_built<RecordStockInArgs>("record_stock_in", 22, Mode::sync),
      not_built<RecordStockOutArgs>("record_stock_out", 22, Mode::sync),
      not_built<RecordStockTransferArgs>("record_stock_transfer", 22, Mode::sync),
      not_built<SetLocationStockArgs>("set_location_stock", 22, Mode::sync),
      not_built<UpdateStockItemArgs>("update_stock_item", 22, Mode::sync),
      not_built<UpdateStorageLocationArgs>("update_storage_location", 22, Mode::sync),
      not_built<NoArgs>("verify_stock_consistency", 22, Mode::sync),
  };
}();

}  // namespace tavolyn::stock
