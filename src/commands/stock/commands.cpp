/*
 * Connects each stock command to the function that does its work. A body hands the token, that
 * function and the remaining arguments to with_session or with_permission, which run the call and
 * give back its result. The permission is not written here: row_code looks it up in kRows by the
 * address of the command itself. Most results then pass through as_app_error_lock, which settles
 * how a lock failure is worded. The same kRows is handed out at the end as this group's part of
 * the command table.
 */
#include "commands/stock/commands.hpp"

#include "commands/kit/lock_text.hpp"
#include "commands/kit/run.hpp"
#include "commands/stock/rows.hpp"
#include "commands/stock/stock.hpp"

namespace tavolyn::stock {

using namespace commands;
using commands::as_app_error_lock;

// A session is enough here, with no permission code. The arguments after the function are those it
// takes beyond connection, services and actor.
Result<std::vector<models::StockItem>> get_stock_items_command(CommandContext& ctx, GetStockItemsArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_stock_items, args.filter));
}

Result<models::StockItem> get_stock_item_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_stock_item, args.id));
}

// A lookup, yet guarded by a permission, unlike the reads by id and by filter above.
Result<std::optional<models::StockItem>> get_stock_item_by_sku_command(CommandContext& ctx, StockItemSkuArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&get_stock_item_by_sku_command>(kRows),
                                           get_stock_item_by_sku, args.sku));
}

// row_code is given this very function. A body copied for a new command must name the new command
// there, or it would be checked against the permission of the old one; the new command also needs
// its row in kRows.
Result<models::StockItem> create_stock_item_command(CommandContext& ctx, CreateStockItemArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&create_stock_item_command>(kRows), create_stock_item, args.input));
}

// The id travels beside the input, so the fields to change never name the item themselves.
Result<models::StockItem> update_stock_item_command(CommandContext& ctx, UpdateStockItemArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&update_stock_item_command>(kRows),
                                           update_stock_item, args.id, args.input));
}

Status delete_stock_item_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&delete_stock_item_command>(kRows), delete_stock_item, args.id));
}

Result<models::Unit> create_unit_command(CommandContext& ctx, CreateUnitArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&create_unit_command>(kRows), create_unit, args.input));
}

// The optional flag is passed on as it came; get_units decides what its absence means.
Result<std::vector<models::Unit>> get_units_command(CommandContext& ctx, ActiveOnlyArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_units, args.active_only));
}

Result<models::StorageLocation> create_storage_location_command(CommandContext& ctx, CreateStorageLocationArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&create_storage_location_command>(kRows),
                                           create_storage_location, args.input));
}

Result<models::StorageLocation> update_storage_location_command(CommandContext& ctx, UpdateStorageLocationArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&update_storage_location_command>(kRows),
                                           update_storage_location, args.id, args.input));
}

// Runs delete_storage_location, which deactivates the row and fails when no row has the id.
Status delete_storage_location_command(CommandContext& ctx, TokenIdArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&delete_storage_location_command>(kRows),
                                           delete_storage_location, args.id));
}

Result<std::vector<models::StorageLocation>> get_storage_locations_command(CommandContext& ctx, ActiveOnlyArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_storage_locations, args.active_only));
}

// Asks where one item is kept; the next command asks the reverse, what one location holds.
Result<std::vector<models::LocationStock>> get_location_stock_command(CommandContext& ctx, StockItemIdArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_location_stock, args.stock_item_id));
}

Result<std::vector<models::LocationStock>> get_stock_at_location_command(CommandContext& ctx, LocationIdArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_stock_at_location, args.location_id));
}

// The function behind it opens its own immediate transaction, so this body adds none.
Result<models::LocationStock> set_location_stock_command(CommandContext& ctx, SetLocationStockArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&set_location_stock_command>(kRows), set_location_stock, args.input));
}

// The four recording commands from here on differ in the function they run and in their permission
// row; each answers the movement.
Result<models::StockMovement> record_stock_in_command(CommandContext& ctx, RecordStockInArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&record_stock_in_command>(kRows), record_stock_in, args.input));
}

Result<models::StockMovement> record_stock_out_command(CommandContext& ctx, RecordStockOutArgs args) {
  return as_app_error_lock(
      with_permission(ctx, args.token, row_code<&record_stock_out_command>(kRows), record_stock_out, args.input));
}

Result<models::StockMovement> record_stock_adjustment_command(CommandContext& ctx, RecordStockAdjustmentArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&record_stock_adjustment_command>(kRows),
                                           record_stock_adjustment, args.input));
}

Result<models::StockMovement> record_stock_transfer_command(CommandContext& ctx, RecordStockTransferArgs args) {
  return as_app_error_lock(with_permission(ctx, args.token, row_code<&record_stock_transfer_command>(kRows),
                                           record_stock_transfer, args.input));
}

// Reading the history needs a session only, while each command that records a movement needs a
// permission.
Result<models::StockMovementPage> get_stock_movements_command(CommandContext& ctx, GetStockMovementsArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, get_stock_movements, args.filter));
}

// No as_app_error_lock around this call, so a lock failure keeps its own text. Adding the wrapper
// for symmetry would change what the user reads.
Result<models::OpeningStockImportResult> bulk_import_opening_stock_command(CommandContext& ctx,
                                                                           BulkImportOpeningStockArgs args) {
  return with_permission(ctx, args.token, row_code<&bulk_import_opening_stock_command>(kRows),
                         bulk_import_opening_stock, args.items);
}

// Back to the wrapped form: the exception for lock texts covers the import itself, not this
// question about it.
Result<bool> has_opening_stock_been_used_command(CommandContext& ctx, TokenArgs args) {
  return as_app_error_lock(with_session(ctx, args.token, has_opening_stock_been_used));
}

// Guarded by a permission although it is a check, and left unwrapped like the import.
Result<std::vector<models::StockDriftRow>> verify_stock_consistency_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&verify_stock_consistency_command>(kRows),
                         verify_stock_consistency);
}

// Works on the one item named in the arguments, not on the whole list that the verification
// returns.
Status reconcile_stock_consistency_command(CommandContext& ctx, StockItemIdArgs args) {
  return with_permission(ctx, args.token, row_code<&reconcile_stock_consistency_command>(kRows),
                         reconcile_stock_consistency, args.stock_item_id);
}

// Takes nothing but the token, so the caller cannot choose the expiry window.
Result<int> check_expiry_alerts_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&check_expiry_alerts_command>(kRows), check_expiry_alerts);
}

// The span only points at kRows and copies nothing. It is the table the permission lookups above
// use, so what the dispatcher lists and what the bodies check cannot drift apart.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::stock
