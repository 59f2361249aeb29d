#pragma once
// The recipe stock of a ready KOT. Until recipe deduction from the stations'
// locations is built this deducts nothing and reports every KOT line as
// skipped; callers already claim, log and undo around it as they will then.
//
// Runs on the caller's connection inside the caller's transaction or
// savepoint; looks at no claim.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

struct KotStockDeduction {
  std::int32_t deductions = 0;     // stock items deducted
  std::int32_t items_skipped = 0;  // KOT lines without a recipe, or with a drink recipe
};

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
enum class RecipeOwner { MenuItem, Addon };
db::DbResult<std::vector<RecipeStockLine>> recipe_stock_lines(db::Connection& conn, RecipeOwner owner,
                                                              std::string_view owner_id);

}  // namespace tavolyn::recipes
