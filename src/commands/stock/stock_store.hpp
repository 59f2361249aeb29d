#pragma once
// The one file that writes the stock tables: `stock_items`, `units`,
// `storage_locations`, `location_stock`, `stock_movements` and
// `stock_alerts`. Every other family (recipes and counts, purchasing, bar,
// wastage, start-up, the full-sync import) changes stock through the named
// writes below, so that the ledger rules hold in one place:
//
//   - every change of a quantity is one movement row plus the matching moves
//     of `location_stock` and `stock_items`, made by the caller inside one
//     transaction;
//   - `current_stock` of an item equals the sum of its `location_stock`
//     rows; for a liquor item the rows hold sealed bottles and
//     `current_stock` also counts `current_open_bottles`.
//
// All functions run on the caller's connection, under the caller's lock and
// inside the caller's transaction when one is open; none takes a lock or
// opens a transaction of its own. Writes answer the database's error; reads
// answer the database's error ("Query returned no rows" for a one-row read
// that finds none) unless their comment says otherwise. Timestamps are the
// caller's, local "%Y-%m-%d %H:%M:%S".
//
// The include check of the command tiers (cmake/CheckTierIncludes.cmake)
// fails the build when a file of another family inserts into, updates or
// deletes from one of these tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/stock/stock_args.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/inventory.hpp"
#include "models/inventory/purchasing.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::stock {

// "ls_", "loc_", "unit_" + the first 12 hex digits of a new random UUID.
std::string short_id(std::string_view prefix);

// ---- reads ------------------------------------------------------------------

db::DbResult<models::StockItem> load_item(db::Connection& conn, std::string_view id);
db::DbResult<std::optional<models::StockItem>> active_item_by_sku(db::Connection& conn, std::string_view sku);
db::DbResult<std::vector<models::StockItem>> list_items(db::Connection& conn,
                                                        const std::optional<commands::StockItemFilter>& filter);

// The name of an active item or location; none when there is no such row or
// the read fails (the commands answer "not found" for both).
std::optional<std::string> active_item_name(db::Connection& conn, std::string_view item_id);
std::optional<std::string> active_location_name(db::Connection& conn, std::string_view location_id);
// Whether an active item other than `except_id` already bears `name`,
// letter case aside (ASCII letters, as SQLite's LOWER folds them): two
// "Eggs" that differ only so would split one ingredient's stock in two.
db::DbResult<bool> active_item_name_taken(db::Connection& conn, std::string_view name, std::string_view except_id = {});
// The item's quantity at a location; 0 without a row or when the read fails.
double quantity_at(db::Connection& conn, std::string_view item_id, std::string_view location_id);
// The item's `current_stock`; 0 when it cannot be read.
double current_stock_or_zero(db::Connection& conn, std::string_view item_id);

// One ledger row with its item's and location's names; "Failed to get stock
// movement: " + the database's text when it cannot be read.
Result<models::StockMovement> load_movement(db::Connection& conn, std::string_view id);
// The id of the movement stored under an idempotency key, if any.
db::DbResult<std::optional<std::string>> movement_by_key(db::Connection& conn, std::string_view key);
// A page of the ledger, newest first, and how many movements match.
db::DbResult<models::StockMovementPage> movement_page(db::Connection& conn,
                                                      const std::optional<commands::StockMovementFilter>& filter);

db::DbResult<models::LocationStock> load_location_stock(db::Connection& conn, std::string_view row_id);
db::DbResult<std::vector<models::LocationStock>> stock_of_item(db::Connection& conn, std::string_view item_id);
db::DbResult<std::vector<models::LocationStock>> stock_at_location(db::Connection& conn,
                                                                   std::string_view location_id);

db::DbResult<models::StorageLocation> load_location(db::Connection& conn, std::string_view id);
db::DbResult<std::vector<models::StorageLocation>> list_locations(db::Connection& conn, bool active_only);
db::DbResult<std::vector<models::Unit>> list_units(db::Connection& conn, bool active_only);

// ---- the ledger ---------------------------------------------------------------

// One `stock_movements` row; what is left empty is stored as NULL.
struct NewMovement {
  std::string id;
  std::string stock_item_id;
  std::string movement_type;  // "stock_in", "stock_out", "adjustment", "transfer", ...
  double quantity = 0;        // signed: decreases are negative
  std::optional<double> unit_cost;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> from_outlet;
  std::optional<std::string> to_outlet;
  std::optional<std::string> location_id;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::optional<std::string> business_date;
  std::optional<std::string> idempotency_key;  // trimmed; unique among stored keys
  std::string created_at;
  std::optional<std::string> batch_number;
  std::optional<std::string> batch_expiry_date;
};
// A created_at with an offset ("T…+05:30", "Z") is stored as its instant's
// local "%Y-%m-%d %H:%M:%S": the ledger keeps one form, so that its text
// order is its time order.
db::DbResult<void> insert_movement(db::Connection& conn, const NewMovement& m);

// ---- what an item holds ----------------------------------------------------------
// What an item holds changes only through these. Each moves the item's row
// at a location, its `current_stock` and, for a liquor item, its sealed-bottle
// counter in one step, so that `current_stock` stays the sum of the item's
// rows (plus its open bottles for liquor) and `current_sealed_bottles` the
// sum of a liquor item's rows (never below 0). No row is floored.

// Where a change that names no location takes place: the item's row holding
// the most (the first location in display order among equals), or, for an
// item without rows, the first active location; none when there is none.
db::DbResult<std::optional<std::string>> home_location(db::Connection& conn, std::string_view item_id);
// The item's row at the location moved by delta (made holding delta, minimum
// 0, when it has none); current_stock moves by delta.
db::DbResult<void> move_stock(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                              double delta, std::string_view now);
// The item's row at the location set to quantity (made when missing);
// current_stock moves by the difference, which is answered.
db::DbResult<double> set_stock(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                               double quantity, std::string_view now);
// The row's quantity and minimum overwritten (made when missing) and
// current_stock recounted from the rows; answers the row's id.
db::DbResult<std::string> put_stock(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                                    double quantity, double minimum, std::string_view now);
// quantity taken from one location's row into another's; current_stock and
// the sealed counter are unchanged.
db::DbResult<void> transfer_stock(db::Connection& conn, std::string_view item_id, std::string_view from_location,
                                  std::string_view to_location, double quantity, std::string_view now);
// current_stock and the sealed counter recounted from the rows (and the open
// bottles): what a reconciliation sets.
db::DbResult<void> recount_stock(db::Connection& conn, std::string_view item_id, std::string_view now);
// expiry_date = date unless it is already earlier (NULL and "" count as later).
db::DbResult<void> keep_earliest_expiry(db::Connection& conn, std::string_view item_id, std::string_view date,
                                        std::string_view now);

// ---- liquor bottles -------------------------------------------------------------
// Liquor counts as sealed bottles at the locations (summed in
// current_sealed_bottles) plus open bottles (current_open_bottles), and
// current_stock is both together: opening moves a bottle from sealed to open
// and leaves current_stock alone, closing takes it out of both counts.

enum class SealedBottleTaken {
  taken,
  none_at_location,  // fewer than one bottle in the item's row at the location
  none_in_counter,   // the item's sealed counter is below one; the location is given its bottle back
};
// One sealed bottle out of the location and the item's sealed counter, into
// its open counter; each step guarded so that nothing goes below zero.
db::DbResult<SealedBottleTaken> take_sealed_bottle(db::Connection& conn, std::string_view item_id,
                                                   std::string_view location_id, std::string_view now);
// An open bottle closed: current_open_bottles and current_stock each one
// lower, never below 0.
db::DbResult<void> drop_open_bottle(db::Connection& conn, std::string_view item_id, std::string_view now);
// `bottles` sealed bottles lost at a location: move_stock by −bottles. The
// caller has checked that the location holds them.
db::DbResult<void> lose_sealed_bottles(db::Connection& conn, std::string_view item_id, std::string_view location_id,
                                       double bottles, std::string_view now);

// ---- items, units, locations --------------------------------------------------

// A `stock_items` row as created; texts already trimmed.
struct NewStockItem {
  std::string id;
  std::string name;
  std::optional<std::string> sku;
  std::string unit;
  double current_stock = 0;
  double minimum_stock = 0;
  double cost_per_unit = 0;
  std::optional<std::string> supplier_id;
  std::optional<std::string> expiry_date;
  std::optional<std::string> storage_location;
  std::optional<std::string> notes;
  bool is_liquor = false;
  std::optional<std::int32_t> bottle_size_ml;
  std::optional<std::int32_t> default_peg_ml;
  std::int32_t current_open_bottles = 0;
  double current_sealed_bottles = 0;
  std::optional<double> alcohol_percentage;
  std::string created_at;
  // Where its opening stock is held (for liquor its sealed bottles): a row
  // made there with the item's minimum. Stock without a location goes to
  // home_location's.
  std::optional<std::string> location_id;
};
// Answers the location its opening stock was placed at, if any.
db::DbResult<std::optional<std::string>> insert_item(db::Connection& conn, const NewStockItem& item);
// Each present field replaces the stored value; answers the rows changed.
db::DbResult<int> update_item(db::Connection& conn, std::string_view id, const commands::UpdateStockItemInput& input,
                              std::string_view now);
db::DbResult<int> deactivate_item(db::Connection& conn, std::string_view id, std::string_view now);

db::DbResult<void> insert_unit(db::Connection& conn, const models::Unit& unit);
db::DbResult<void> insert_location(db::Connection& conn, const models::StorageLocation& location);
// Assignments made of the present fields (name already trimmed); rows changed.
db::DbResult<int> update_location(db::Connection& conn, std::string_view id,
                                  const commands::UpdateStorageLocationInput& input, std::string_view now);
db::DbResult<int> deactivate_location(db::Connection& conn, std::string_view id, std::string_view now);
// Every item, unit and location with their location rows and movements
// gone: a joining terminal's seed, cleared before it takes the primary's, in
// a transaction whose foreign keys wait for its commit. Alerts stay.
db::DbResult<void> clear_all_stock(db::Connection& conn);

// ---- alerts -------------------------------------------------------------------

// One `stock_alerts` row, inserted with INSERT OR IGNORE: the unique index on
// unresolved alerts per item and type drops a second open one. Answers
// whether the row was stored.
struct NewStockAlert {
  std::string stock_item_id;
  std::string alert_type;  // "low_stock", "auto_reorder", "low_stock_location", "expiry_warning", "stock_drift"
  std::string message;
  std::optional<double> threshold_value;
  std::optional<double> current_value;
  std::string created_at;
};
db::DbResult<bool> insert_stock_alert(db::Connection& conn, const NewStockAlert& alert);

// ---- purchasing's writes ------------------------------------------------------

// cost_per_unit = cost (the last purchase price), updated_at = now.
db::DbResult<void> set_item_cost(db::Connection& conn, std::string_view item_id, double cost, std::string_view now);
// A stock item pulled from the primary: inserted whole, or on a clash of id
// its description taken when the incoming updated_at is the later instant;
// the local stock levels (current_stock, open and sealed bottles) are never
// overwritten.
db::DbResult<void> merge_pulled_stock_item(db::Connection& conn, const models::SyncStockItem& row);

// ---- the alert inbox ----------------------------------------------------------

// Newest first; each present flag must match.
db::DbResult<std::vector<models::StockAlert>> list_alerts(db::Connection& conn, std::optional<bool> is_read,
                                                          std::optional<bool> is_resolved);
db::DbResult<std::int64_t> unread_alert_count(db::Connection& conn);
// Each answers the rows changed.
db::DbResult<int> mark_alert_read(db::Connection& conn, std::string_view id);
db::DbResult<int> mark_all_alerts_read(db::Connection& conn);
db::DbResult<int> resolve_alert(db::Connection& conn, std::string_view id,
                                const std::optional<std::string>& resolved_by, std::string_view now);
// Resolved alerts whose resolved_at lies more than `days` days before the
// local now; both sides compared as local time.
db::DbResult<int> delete_resolved_alerts_older_than(db::Connection& conn, std::int32_t days);

// An active item below its minimum with no unresolved "low_stock" alert.
struct LowStockCandidate {
  std::string id;
  std::string name;
  double current_stock = 0;
  double minimum_stock = 0;
};
db::DbResult<std::vector<LowStockCandidate>> items_needing_low_stock_alert(db::Connection& conn);
// A plain insert: a second unresolved alert of the item and type fails.
db::DbResult<void> add_stock_alert(db::Connection& conn, const NewStockAlert& alert);

}  // namespace tavolyn::stock
