// Units, storage locations and the stock of items per location.

#include <algorithm>

#include "commands/recipes/inventory_periods.hpp"
#include "commands/stock/stock.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/utf8.hpp"
#include "db/business_date.hpp"
#include "records/money.hpp"

namespace tavolyn::stock {
namespace {

// Turns a database result into one whose error is plain text, so that TRY can pass it straight up
// as the command's answer.
template <class T>
Result<T> or_text(db::DbResult<T> r) {
  if (!r) return err(r.error().text());
  // A void result has no value to move out, so success is returned empty.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(r).value();
  }
}

// The refusal text in create_unit spells this list out again, so a new category has to be added in
// both places.
constexpr std::string_view kUnitCategories[] = {"weight", "volume", "count", "other"};

}  // namespace

// Every check comes before the insert, and the first one that fails decides the text the user
// sees.
Result<models::Unit> create_unit(db::Connection& conn, const Services& services, const Actor&,
                                 const commands::CreateUnitInput& in) {
  models::Unit unit;
  // Trimmed first, so a name of blanks counts as empty and the length limits apply to what is
  // stored.
  unit.name = std::string(trim_white_space(in.name));
  unit.symbol = std::string(trim_white_space(in.symbol));
  if (unit.name.empty()) return err("Name is required");
  if (unit.symbol.empty()) return err("Symbol is required");
  TRY(check_length("Name", unit.name, 100));
  TRY(check_length("Symbol", unit.symbol, 20));
  // One match on either field is enough to refuse. SQLite's built-in LOWER folds ASCII letters
  // only: "KG" clashes with "kg", but "É" does not clash with "é". Inactive units count as well.
  bool taken = TRY(or_text(conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM units WHERE LOWER(name) = LOWER(?1) OR LOWER(symbol) = LOWER(?2))", unit.name,
      unit.symbol)));
  if (taken) return err("A unit with this name or symbol already exists");
  unit.category = in.category.value_or("other");
  // The match is exact, so "Weight" is refused. An absent category has already become "other".
  if (std::find(std::begin(kUnitCategories), std::end(kUnitCategories), unit.category) == std::end(kUnitCategories)) {
    return err("Category must be one of: weight, volume, count, other");
  }
  // Without a given order the unit goes last: a highest value of 7 gives 8, and an empty table
  // gives 1. If the query fails, 100 is used instead of refusing the unit.
  unit.display_order =
      in.display_order ? *in.display_order
                       : conn.query_one<std::int32_t>("SELECT COALESCE(MAX(display_order), 0) + 1 FROM units").value_or(100);
  unit.id = short_id("unit_");
  unit.is_active = true;
  unit.created_at = unit.updated_at = services.now_text();
  TRY(or_text(insert_unit(conn, unit)));
  // Answers the record built here; it is not read back from the table.
  return unit;
}

Result<std::vector<models::Unit>> get_units(db::Connection& conn, const Services&, const Actor&,
                                            std::optional<bool> active_only) {
  // An absent flag counts as false, so no restriction to active units is asked for.
  return or_text(list_units(conn, active_only.value_or(false)));
}

Result<models::StorageLocation> create_storage_location(db::Connection& conn, const Services& services,
                                                        const Actor&,
                                                        const commands::CreateStorageLocationInput& in) {
  models::StorageLocation location;
  location.name = std::string(trim_white_space(in.name));
  if (location.name.empty()) return err("Name is required");
  TRY(check_length("Name", location.name, 100));
  // The test does not look at is_active, so a location that is switched off still keeps its name
  // taken.
  bool taken = TRY(or_text(conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM storage_locations WHERE LOWER(name) = LOWER(?1))", location.name)));
  if (taken) return err("Storage location '" + location.name + "' already exists");
  location.id = short_id("loc_");
  location.description = in.description;
  // An absent order is 0 here, unlike units, which are placed after the last one.
  location.display_order = in.display_order.value_or(0);
  location.is_active = true;
  location.created_at = location.updated_at = services.now_text();
  TRY(or_text(insert_location(conn, location)));
  return location;
}

Result<models::StorageLocation> update_storage_location(db::Connection& conn, const Services& services,
                                                        const Actor&, const std::string& id,
                                                        const commands::UpdateStorageLocationInput& input) {
  bool exists =
      TRY(or_text(conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM storage_locations WHERE id = ?1)", id)));
  if (!exists) return err("Storage location not found");
  // Copied because the input is const and the trimmed name, not the one sent, has to reach the
  // update.
  commands::UpdateStorageLocationInput in = input;
  if (in.name) {
    in.name = std::string(trim_white_space(*in.name));
    if (in.name->empty()) return err("Name cannot be empty");
    TRY(check_length("Name", *in.name, 100));
    // Leaving out the location's own id allows a change of case only, such as "bar" to "Bar".
    bool taken = TRY(or_text(conn.query_one<bool>(
        "SELECT EXISTS(SELECT 1 FROM storage_locations WHERE LOWER(name) = LOWER(?1) AND id != ?2)", *in.name, id)));
    if (taken) return err("Storage location '" + *in.name + "' already exists");
  }
  // An absent field means "leave as it is", so a request with none of them is refused before
  // anything is written.
  if (!in.name && !in.description && !in.display_order && !in.is_active) return err("No fields to update");
  TRY(or_text(update_location(conn, id, in, services.now_text())));
  // Read back so that the answer also holds the fields this request did not touch.
  return or_text(load_location(conn, id));
}

Status delete_storage_location(db::Connection& conn, const Services& services, const Actor&, const std::string& id) {
  // The location is deactivated, not removed; a count of 0 means that no row matched the id.
  int changed = TRY(or_text(deactivate_location(conn, id, services.now_text())));
  if (changed == 0) return err("Storage location not found");
  return {};
}

Result<std::vector<models::StorageLocation>> get_storage_locations(db::Connection& conn, const Services&,
                                                                   const Actor&, std::optional<bool> active_only) {
  return or_text(list_locations(conn, active_only.value_or(false)));
}

Result<std::vector<models::LocationStock>> get_location_stock(db::Connection& conn, const Services&, const Actor&,
                                                              const std::string& stock_item_id) {
  return or_text(stock_of_item(conn, stock_item_id));
}

Result<std::vector<models::LocationStock>> get_stock_at_location(db::Connection& conn, const Services&, const Actor&,
                                                                 const std::string& location_id) {
  return or_text(stock_at_location(conn, location_id));
}

// Sets the quantity at one location to an absolute value; it is not a change to be added.
Result<models::LocationStock> set_location_stock(db::Connection& conn, const Services& services, const Actor&,
                                                 const commands::SetLocationStockInput& in) {
  TRY(commands::check_quantity(in.quantity, "Quantity"));
  if (in.quantity < 0) return err("Quantity cannot be negative");
  const std::string now = services.now_text();
  auto item = conn.query_optional<std::int64_t>("SELECT 1 FROM stock_items WHERE id = ?1 AND is_active = 1",
                                                in.stock_item_id);
  // A failed read gives the same answer as an unknown or inactive item.
  if (!item || !*item) return err("Stock item not found");
  if (!active_location_name(conn, in.location_id)) return err("Storage location not found");
  // The row and the recount of the total are one change, never half made.
  auto tx = conn.immediate_transaction();
  // An immediate transaction takes SQLite's write lock at its start, so the quantities read below
  // cannot be changed by another connection before the new one is written.
  if (!tx) return err(tx.error().text());
  TRY(recipes::ensure_period_open(conn, db::current_business_date(conn, services.now())));
  // The check gets the present total and the change, not the new quantity. With a total of 20 and
  // 5 at this location, setting 8 passes 20 and +3.
  TRY(commands::check_stock_reach(current_stock_or_zero(conn, in.stock_item_id),
                                  in.quantity - quantity_at(conn, in.stock_item_id, in.location_id)));
  // An omitted minimum is passed as 0, and check_location_low_stock never alerts on a minimum of
  // 0.
  std::string row_id = TRY(
      or_text(put_stock(conn, in.stock_item_id, in.location_id, in.quantity, in.minimum_stock.value_or(0), now)));
  if (auto committed = tx->commit(); !committed) return err(committed.error().text());
  // Read only after the commit, so the answer shows the stored row.
  return or_text(load_location_stock(conn, row_id));
}

}  // namespace tavolyn::stock
