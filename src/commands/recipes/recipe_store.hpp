#pragma once
// Writes of `recipes` and `station_location_mapping`, as named operations.
// Runs on the caller's connection and transaction; answers the database's
// error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "models/inventory/periods.hpp"

namespace tavolyn::recipes {

// Whose recipe a row belongs to: exactly one of the two owner columns is set.
enum class RecipeOwner { MenuItem, Addon };

// Every recipe line (of menu items and add-ons alike) that uses the stock
// item is switched off, as the item itself is.
db::DbResult<void> deactivate_recipes_of_stock_item(db::Connection& conn, std::string_view stock_item_id,
                                                    std::string_view now);

// All rows of the owner, active or not.
db::DbResult<void> delete_recipe(db::Connection& conn, RecipeOwner owner, std::string_view owner_id);

struct NewRecipeRow {
  std::string id;
  RecipeOwner owner = RecipeOwner::MenuItem;
  std::string owner_id;
  std::string stock_item_id;
  double quantity = 0;
  std::string unit;
  std::optional<std::string> notes;
  std::string now;  // created_at and updated_at
};
db::DbResult<void> insert_recipe_row(db::Connection& conn, const NewRecipeRow& row);

// The active rows of one menu item copied onto another, each under a new id
// of 32 hex digits; answers the rows copied.
db::DbResult<int> copy_active_recipe(db::Connection& conn, std::string_view from_menu_item_id,
                                     std::string_view to_menu_item_id, std::string_view now);

// The station's row pointed at the location (id, is_active and created_at
// kept); answers the rows changed.
db::DbResult<int> point_station_at(db::Connection& conn, std::string_view station, std::string_view location_id,
                                   std::string_view now);
db::DbResult<void> insert_station_mapping(db::Connection& conn, std::string_view id, std::string_view station,
                                          std::string_view location_id, std::string_view now);

// A frozen period with its snapshot (JSON text); periods are never changed.
db::DbResult<void> insert_inventory_period(db::Connection& conn, const models::InventoryPeriod& period,
                                           std::string_view snapshot);

// ---- physical counts ------------------------------------------------------------

struct NewPhysicalCount {
  std::string id;
  std::string count_date;
  std::string count_time;
  std::string location_id;
  std::string counted_by;
  std::string count_category;  // "food" or "bar"
  std::optional<std::string> notes;
  std::string now;  // created_at and updated_at
};
db::DbResult<void> insert_physical_count(db::Connection& conn, const NewPhysicalCount& count);
// status "completed", completed_at and updated_at = now.
db::DbResult<void> mark_count_completed(db::Connection& conn, std::string_view count_id, std::string_view now);
// status "cancelled", updated_at = now.
db::DbResult<void> mark_count_cancelled(db::Connection& conn, std::string_view count_id, std::string_view now);

// One line of a count; what is left empty is stored as NULL.
struct CountLine {
  std::string id;
  std::string physical_count_id;
  std::string stock_item_id;
  std::optional<std::string> open_bottle_id;
  std::string count_type;  // "food", "sealed", "open"
  std::int32_t sealed_count = 0;
  std::optional<std::int32_t> tenths_level;
  double actual = 0;
  double theoretical = 0;
  double variance = 0;
  double variance_value = 0;
  std::optional<std::string> notes;
  std::string created_at;
};
db::DbResult<void> insert_count_line(db::Connection& conn, const CountLine& line);
// The line's kind, figures and notes replaced; it keeps its id, bottle and
// created_at.
db::DbResult<void> update_count_line(db::Connection& conn, const CountLine& line);

}  // namespace tavolyn::recipes
