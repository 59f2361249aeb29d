#include "commands/recipes/recipe_store.hpp"

namespace tavolyn::recipes {

db::DbResult<void> deactivate_recipes_of_stock_item(db::Connection& conn, std::string_view stock_item_id,
                                                    std::string_view now) {
  TRY(conn.execute("UPDATE recipes SET is_active = 0, updated_at = ?1 WHERE stock_item_id = ?2", now, stock_item_id));
  return {};
}

}  // namespace tavolyn::recipes
