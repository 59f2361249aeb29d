#pragma once
// Writes of `recipes`, as named operations. Runs on the caller's connection
// and transaction; answers the database's error.

#include <string_view>

#include "db/sqlite.hpp"

namespace tavolyn::recipes {

// Every recipe line (of menu items and add-ons alike) that uses the stock
// item is switched off, as the item itself is.
db::DbResult<void> deactivate_recipes_of_stock_item(db::Connection& conn, std::string_view stock_item_id,
                                                    std::string_view now);

}  // namespace tavolyn::recipes
