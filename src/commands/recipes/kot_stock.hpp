#pragma once
// The recipe stock of a ready KOT: every line's menu item recipe and its
// add-ons' recipes, in the stock items' own units, times the line's
// quantity, summed per stock item and taken out once per item, from the
// total and from the location that serves the KOT's station, or the item's
// home location (stock::home_location) when the station has none ("stock_out"
// movements of reference type "kot_consumption"). Lines whose menu item has
// a drink recipe are the bar's and are skipped, as are lines without recipe.
//
// Runs on the caller's connection inside the caller's transaction or
// savepoint; looks at no claim and no setting: the callers claim the KOT
// (`stock_deducted_at`) and undo their frame on a failure. The stock may go
// negative. The low-stock checks run after the writes and never fail it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipes/recipe_store.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

// One stock item taken out, in its own unit.
struct IngredientDeduction {
  std::string stock_item_id;
  std::string stock_item_name;
  std::string unit;
  double quantity_deducted = 0;
  double previous_stock = 0;
  double new_stock = 0;
};

struct KotStockDeduction {
  std::int32_t deductions = 0;     // stock items deducted
  std::int32_t items_skipped = 0;  // KOT lines without a recipe, or with a drink recipe
  std::vector<IngredientDeduction> ingredients;  // in the order written
  std::vector<std::string> skipped;              // each text once: the item's name, + " (has drink recipe)"
};

// Errors name the step ("Failed to query KOT items: ", "Failed to query
// recipe: ", "Failed to get stock item <id>: ", "Failed to update stock for
// <id>: ", "Failed to create stock movement: " + the database's text); what
// was written before stays in the caller's frame.
Result<KotStockDeduction> deduct_kot_stock(db::Connection& conn, std::string_view kot_id);

// One active recipe line of a menu item or an add-on, with its stock item's
// name, unit and stock: what the deduction converts and subtracts.
struct RecipeStockLine {
  std::string stock_item_id;
  std::string name;
  double quantity = 0;  // per unit sold, in `unit`
  std::string unit;
  std::string stock_unit;
  double current_stock = 0;
};
// The whole list or the first row's failure: a deduction that cannot read
// one line of a recipe must deduct none of it, not a part. An INTEGER
// quantity or stock reads as a real; a NULL anywhere fails.
db::DbResult<std::vector<RecipeStockLine>> recipe_stock_lines(db::Connection& conn, RecipeOwner owner,
                                                              std::string_view owner_id);

// The storage location that serves the KOT's station: its active mapping's
// location, none without a KOT row or a mapping (or when either read fails).
std::optional<std::string> kot_location(db::Connection& conn, std::string_view kot_id);

}  // namespace tavolyn::recipes
