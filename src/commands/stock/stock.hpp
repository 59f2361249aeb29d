#pragma once
// The operations of the stock commands: stock items, units, storage
// locations, stock per location, the ledger (stock in and out, adjustments,
// transfers, the movement history), the opening-stock import and the
// consistency checks. Each runs on the locked connection as the signed-in
// `actor` (the command's helper has checked the session and permission);
// those marked "primary" refuse first with "This feature is only available on
// the Primary terminal" on any other terminal.
//
// Every write that changes stock books it in one immediate transaction: the
// movement row, the location row, the item's totals, the alert checks and
// the audit entry stand or fall together, so a retry with the same
// idempotency key after a failure books everything again instead of
// answering a movement whose stock change was lost. A repeated key answers
// the stored movement and changes nothing.
//
// Every write of stock refuses while the business date lies in a frozen
// inventory period, with recipes::kClosedPeriodText: the ledger commands,
// an item created with opening stock, the opening-stock import, a
// location's stock set by hand and a reconciliation that books a difference.
//
// Errors are the texts the front end shows: the validation texts named
// beside each operation, "Stock item not found", "Storage location not
// found", the database's own text otherwise.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/stock/stock_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::stock {

using commands::Actor;
using commands::Services;

// "<label> must be <limit> characters or less" when the text is longer.
Status check_length(std::string_view label, std::string_view text, std::size_t limit);

// ---- stock items ----

Result<std::vector<models::StockItem>> get_stock_items(db::Connection& conn, const Services& services,
                                                       const Actor& actor,
                                                       const std::optional<commands::StockItemFilter>& filter);
// Every failure reads "Stock item not found".
Result<models::StockItem> get_stock_item(db::Connection& conn, const Services& services, const Actor& actor,
                                         const std::string& id);
// Null for a blank SKU or when no active item has it.
Result<std::optional<models::StockItem>> get_stock_item_by_sku(db::Connection& conn, const Services& services,
                                                               const Actor& actor, const std::string& sku);
// Primary. "Name cannot be empty", the length texts; a change of unit while
// the item holds stock (its balance, a location or an open bottle) is
// refused with "Cannot change the unit from <old> to <new> while the item
// holds stock ...", nothing written; audit "stock_item_updated".
Result<models::StockItem> update_stock_item(db::Connection& conn, const Services& services, const Actor& actor,
                                            const std::string& id, const commands::UpdateStockItemInput& input);
// Primary. Deactivates the item and its recipe lines; audit "stock_item_deactivated".
Status delete_stock_item(db::Connection& conn, const Services& services, const Actor& actor, const std::string& id);
// Primary. The item with its opening stock: one location row, one "stock_in"
// movement and, for liquor, its open bottles, in one transaction.
Result<models::StockItem> create_stock_item(db::Connection& conn, const Services& services, const Actor& actor,
                                            const commands::CreateStockItemInput& input);

// ---- units ----

Result<models::Unit> create_unit(db::Connection& conn, const Services& services, const Actor& actor,
                                 const commands::CreateUnitInput& input);
Result<std::vector<models::Unit>> get_units(db::Connection& conn, const Services& services, const Actor& actor,
                                            std::optional<bool> active_only);

// ---- storage locations ----

Result<models::StorageLocation> create_storage_location(db::Connection& conn, const Services& services,
                                                        const Actor& actor,
                                                        const commands::CreateStorageLocationInput& input);
Result<models::StorageLocation> update_storage_location(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::string& id,
                                                        const commands::UpdateStorageLocationInput& input);
Status delete_storage_location(db::Connection& conn, const Services& services, const Actor& actor,
                               const std::string& id);
Result<std::vector<models::StorageLocation>> get_storage_locations(db::Connection& conn, const Services& services,
                                                                   const Actor& actor,
                                                                   std::optional<bool> active_only);

// ---- stock per location ----

Result<std::vector<models::LocationStock>> get_location_stock(db::Connection& conn, const Services& services,
                                                              const Actor& actor, const std::string& stock_item_id);
Result<std::vector<models::LocationStock>> get_stock_at_location(db::Connection& conn, const Services& services,
                                                                 const Actor& actor, const std::string& location_id);
// Overwrites one row and recounts the item's total; books no movement.
Result<models::LocationStock> set_location_stock(db::Connection& conn, const Services& services, const Actor& actor,
                                                 const commands::SetLocationStockInput& input);

// ---- the ledger (all primary) ----

Result<models::StockMovement> record_stock_in(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::RecordStockInInput& input);
// "Insufficient stock at location. Available: 3.50, Requested: 5.00"
Result<models::StockMovement> record_stock_out(db::Connection& conn, const Services& services, const Actor& actor,
                                               const commands::RecordStockOutInput& input);
Result<models::StockMovement> record_stock_adjustment(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const commands::RecordAdjustmentInput& input);
Result<models::StockMovement> record_stock_transfer(db::Connection& conn, const Services& services,
                                                    const Actor& actor, const commands::RecordTransferInput& input);
// Newest first; `limit` is held to 0..500 (50 by default), `offset` to 0 or more.
Result<models::StockMovementPage> get_stock_movements(db::Connection& conn, const Services& services,
                                                      const Actor& actor,
                                                      const std::optional<commands::StockMovementFilter>& filter);

// ---- opening stock and consistency ----

// Primary. Checks every row first; imports all of them in one transaction or none.
Result<models::OpeningStockImportResult> bulk_import_opening_stock(db::Connection& conn, const Services& services,
                                                                   const Actor& actor,
                                                                   const std::vector<commands::OpeningStockRow>& rows);
Result<bool> has_opening_stock_been_used(db::Connection& conn, const Services& services, const Actor& actor);
Result<std::vector<models::StockDriftRow>> verify_stock_consistency(db::Connection& conn, const Services& services,
                                                                    const Actor& actor);
// Primary. Sets the item's total to what its locations hold and books the difference.
Status reconcile_stock_consistency(db::Connection& conn, const Services& services, const Actor& actor,
                                   const std::string& stock_item_id);
// The number of expiry alerts raised.
Result<int> check_expiry_alerts(db::Connection& conn, const Services& services, const Actor& actor);

}  // namespace tavolyn::stock
