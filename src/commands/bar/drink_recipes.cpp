#include "commands/bar/drink_recipes.hpp"

namespace tavolyn::bar {

Result<bool> has_drink_recipe(db::Connection& conn, std::string_view menu_item_id,
                              const std::optional<std::string>& variant_id) {
  if (variant_id) {
    return conn.query_one<bool>(
        "SELECT EXISTS(SELECT 1 FROM drink_recipes WHERE menu_item_id = ?1 AND variant_id = ?2)", menu_item_id,
        *variant_id);
  }
  return conn.query_one<bool>(
      "SELECT EXISTS(SELECT 1 FROM drink_recipes WHERE menu_item_id = ?1 AND variant_id IS NULL)", menu_item_id);
}

}  // namespace tavolyn::bar
