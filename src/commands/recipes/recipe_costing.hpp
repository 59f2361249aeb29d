#pragma once
// The cost of one portion of a menu item from its active recipe rows, which
// an order line stores as its `food_cost`. Runs on the caller's connection,
// under the caller's lock.

#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

// Over the item's recipe rows with `is_active` 1: the quantity in the stock
// item's unit (unconverted when the units do not convert) times the stock
// item's `cost_per_unit`, summed; 0 for an item without such rows. A row that
// cannot be read is skipped; a query that cannot run gives the database's text.
Result<double> calculate_recipe_cost(db::Connection& conn, std::string_view menu_item_id);

}  // namespace tavolyn::recipes
