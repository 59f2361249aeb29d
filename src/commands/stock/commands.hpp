/*
 * Gives the stock commands one common shape: a context by reference, an argument record by value,
 * and a Result or Status that carries either the answer or an error text. The suffix _command
 * keeps them apart from the functions of the same stem in this namespace, which do the work on a
 * connection. Callers can reach the commands directly or through the rows that command_rows
 * returns.
 */
#pragma once
// The stock commands as the command table calls them. Each body is one call
// of a helper of commands/kit/run.hpp with the permission its row names;
// the reads run on the read pool. A poisoned database lock reads "Database
// lock error: poisoned lock: another task failed inside", except for the
// import, the consistency checks and the expiry check, which give the lock's
// own text.

#include <optional>
#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/stock/stock_args.hpp"
#include "common/result.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::stock {

using commands::CommandContext;

// Needs a session only, as does the lookup by id that follows.
Result<std::vector<models::StockItem>> get_stock_items_command(CommandContext& ctx, commands::GetStockItemsArgs args);
Result<models::StockItem> get_stock_item_command(CommandContext& ctx, commands::TokenIdArgs args);
// Needs a permission. The optional inside the Result keeps "no such item" apart from a failed
// call.
Result<std::optional<models::StockItem>> get_stock_item_by_sku_command(CommandContext& ctx,
                                                                       commands::StockItemSkuArgs args);
Result<models::StockItem> create_stock_item_command(CommandContext& ctx, commands::CreateStockItemArgs args);
Result<models::StockItem> update_stock_item_command(CommandContext& ctx, commands::UpdateStockItemArgs args);
// Status carries no value: success is empty, and a failure brings its text.
Status delete_stock_item_command(CommandContext& ctx, commands::TokenIdArgs args);

// Refuses a name or symbol already in use, whatever its ASCII case.
Result<models::Unit> create_unit_command(CommandContext& ctx, commands::CreateUnitArgs args);
// Without the active-only flag, inactive units are not filtered out.
Result<std::vector<models::Unit>> get_units_command(CommandContext& ctx, commands::ActiveOnlyArgs args);

Result<models::StorageLocation> create_storage_location_command(CommandContext& ctx,
                                                                commands::CreateStorageLocationArgs args);
// Absent fields stay as they are; a request without any field is an error.
Result<models::StorageLocation> update_storage_location_command(CommandContext& ctx,
                                                                commands::UpdateStorageLocationArgs args);
// Deactivates the location; its row and its name remain.
Status delete_storage_location_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<std::vector<models::StorageLocation>> get_storage_locations_command(CommandContext& ctx,
                                                                           commands::ActiveOnlyArgs args);

// One item across its locations, where the next command gives one location across its items.
Result<std::vector<models::LocationStock>> get_location_stock_command(CommandContext& ctx,
                                                                      commands::StockItemIdArgs args);
Result<std::vector<models::LocationStock>> get_stock_at_location_command(CommandContext& ctx,
                                                                         commands::LocationIdArgs args);
// Sets an absolute quantity, which must not be negative. The item and the location must be active
// and the current business date's period open.
Result<models::LocationStock> set_location_stock_command(CommandContext& ctx, commands::SetLocationStockArgs args);

// This and the next three commands each need the permission of their own row and answer the
// recorded movement.
Result<models::StockMovement> record_stock_in_command(CommandContext& ctx, commands::RecordStockInArgs args);
Result<models::StockMovement> record_stock_out_command(CommandContext& ctx, commands::RecordStockOutArgs args);
Result<models::StockMovement> record_stock_adjustment_command(CommandContext& ctx,
                                                              commands::RecordStockAdjustmentArgs args);
Result<models::StockMovement> record_stock_transfer_command(CommandContext& ctx,
                                                            commands::RecordStockTransferArgs args);
// Answers a page, not the bare list that the other list commands give.
Result<models::StockMovementPage> get_stock_movements_command(CommandContext& ctx,
                                                              commands::GetStockMovementsArgs args);

Result<models::OpeningStockImportResult> bulk_import_opening_stock_command(
    CommandContext& ctx, commands::BulkImportOpeningStockArgs args);
// Needs a session only, although the import it asks about needs a permission.
Result<bool> has_opening_stock_been_used_command(CommandContext& ctx, commands::TokenArgs args);
// Needs a permission, and answers the drifting items as rows; an empty list means that no drift
// was found.
Result<std::vector<models::StockDriftRow>> verify_stock_consistency_command(CommandContext& ctx,
                                                                            commands::TokenArgs args);
// Takes a single item id, so several drifting items need one call each.
Status reconcile_stock_consistency_command(CommandContext& ctx, commands::StockItemIdArgs args);
Result<int> check_expiry_alerts_command(CommandContext& ctx, commands::TokenArgs args);

// The rows of stock (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::stock
