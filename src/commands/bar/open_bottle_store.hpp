#pragma once
// The one file that writes the bar's tables: `open_bottles`, `bottle_pours`,
// `drink_recipes`, `drink_recipe_ingredients` and `bar_wastage_records`, as
// named writes. The stock tables move through commands/stock/stock_store.hpp.
// Creating a liquor stock item with bottles already open records them here
// too (commands/stock).
//
// Every function runs on the caller's connection, under the caller's lock
// and inside the caller's transaction when one is open; none opens one of its
// own. Writes answer the database's error; those that are guarded answer how
// many rows they changed, so that the caller can tell a lost race.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tavolyn::bar {

// ---- open bottles and pours ----------------------------------------------------

struct NewOpenBottle {
  std::string stock_item_id;
  std::string location_id;
  std::int32_t bottle_size_ml = 0;
  double current_ml = 0;  // what is left; the bottle started full
  std::optional<std::string> notes;
  std::string opened_at;  // also its created_at and updated_at
  std::optional<std::string> opened_by{};  // none for bottles the bar opened itself
  std::string id{};                        // a new UUID when empty
};
db::DbResult<void> insert_open_bottle(db::Connection& conn, const NewOpenBottle& bottle);

// A bottle's content set as counted (its status is left as it is).
db::DbResult<void> set_open_bottle_ml(db::Connection& conn, std::string_view bottle_id, double current_ml,
                                      std::string_view now);

// current_ml lowered by `ml` while the bottle is open and holds that much;
// the rows changed (0 or 1).
db::DbResult<int> take_from_bottle(db::Connection& conn, std::string_view bottle_id, double ml, std::string_view now);
// Lowered without the guards: an approved wastage, whose level the caller
// has checked inside its transaction.
db::DbResult<void> lower_bottle(db::Connection& conn, std::string_view bottle_id, double ml, std::string_view now);

// The bottle leaves the open state; `notes` replaces the stored notes when
// given. Guarded by status 'open'; the rows changed.
db::DbResult<int> close_open_bottle(db::Connection& conn, std::string_view bottle_id, std::string_view status,
                                    std::string_view reason, const std::optional<std::string>& notes,
                                    std::string_view now);

struct NewPour {
  std::string id;
  std::string open_bottle_id;
  std::optional<std::string> order_item_id;
  double quantity_ml = 0;
  std::string pour_type;  // "sale"
  double balance_after_ml = 0;
  std::string created_at;
};
db::DbResult<void> insert_pour(db::Connection& conn, const NewPour& pour);

// ---- drink recipes --------------------------------------------------------------

struct NewDrinkRecipe {
  std::string id;
  std::string menu_item_id;
  std::optional<std::string> variant_id;
  std::string consumption_type;
  std::string now;  // created_at and updated_at
};
db::DbResult<void> insert_recipe(db::Connection& conn, const NewDrinkRecipe& recipe);
// The type and updated_at of a recipe saved again; its ingredients are dropped.
db::DbResult<void> rewrite_recipe(db::Connection& conn, std::string_view recipe_id, std::string_view consumption_type,
                                  std::string_view now);

struct NewIngredient {
  std::string recipe_id;
  std::string stock_item_id;
  double quantity_ml = 0;
  bool is_primary = false;
  std::string created_at;
};
db::DbResult<void> insert_ingredient(db::Connection& conn, const NewIngredient& ingredient);
// The recipe and its ingredients; the recipe rows removed (0 or 1).
db::DbResult<int> delete_recipe(db::Connection& conn, std::string_view recipe_id);

// ---- bar wastage --------------------------------------------------------------------

struct NewBarWastage {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> open_bottle_id;
  std::string location_id;
  std::string wastage_type;
  double quantity_ml = 0;
  double quantity_bottles = 0;
  double estimated_value = 0;
  std::string reason;
  std::string recorded_by;
  std::optional<std::string> notes;
  bool exceeds_threshold = false;
  double threshold_percent = 0;
  std::optional<std::string> photo_path;
  std::string business_date;
  std::string now;  // created_at and updated_at
};
db::DbResult<void> insert_wastage(db::Connection& conn, const NewBarWastage& record);
db::DbResult<void> approve_wastage(db::Connection& conn, std::string_view id, std::string_view approver,
                                   std::string_view now);
db::DbResult<void> reject_wastage(db::Connection& conn, std::string_view id, std::string_view reason,
                                  std::string_view approver, std::string_view now);

}  // namespace tavolyn::bar
