#pragma once
// Whether a bar liquor item may be poured: it needs a drink recipe for the
// exact form ordered. Runs on the caller's connection, under the caller's lock.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::bar {

// True when `drink_recipes` holds a row for the item and this variant, or for
// the item with no variant when `variant_id` is absent; a recipe of the other
// kind does not count. The database's text when the question cannot be asked.
Result<bool> has_drink_recipe(db::Connection& conn, std::string_view menu_item_id,
                              const std::optional<std::string>& variant_id);

}  // namespace tavolyn::bar
