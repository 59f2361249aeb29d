#pragma once
// The cost of one portion of a menu item, which an order line stores as its
// `food_cost` and the food cost reports value today's sales at. Runs on the
// caller's connection, under the caller's lock.
//
// Quantities are brought into the stock item's unit through the conversion
// the stock ledger deducts by (stock/units.hpp), so a portion costs what it
// takes off stock.

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

// Over the item's recipe rows with `is_active` 1: the quantity in the stock
// item's unit (unconverted when the units do not convert) times the stock
// item's `cost_per_unit`, summed; 0 for an item without such rows. A row that
// cannot be read is skipped; a query that cannot run gives the database's text.
Result<double> calculate_recipe_cost(db::Connection& conn, std::string_view menu_item_id);

// What one serving of the item in `variant_id` (none: the base serving)
// costs: poured by its drink recipe for exactly that item and variant, as
// the bar pours it, each ingredient's millilitres at its bottle's cost
// (`quantity_ml` / `bottle_size_ml` x `cost_per_unit`; nothing for a bottle
// without a size); else cooked by its recipe as above, as the kitchen's
// deduction takes it. Errors: the database's text.
Result<double> calculate_portion_cost(db::Connection& conn, std::string_view menu_item_id,
                                      const std::optional<std::string>& variant_id);

}  // namespace tavolyn::recipes
