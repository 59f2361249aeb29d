#include "commands/recipes/kot_stock.hpp"

namespace tavolyn::recipes {

Result<KotStockDeduction> deduct_kot_stock(db::Connection& conn, std::string_view kot_id) {
  auto lines = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM kot_items WHERE kot_id = ?1", kot_id);
  if (!lines) return err("Failed to query KOT items: " + lines.error().text());
  return KotStockDeduction{0, static_cast<std::int32_t>(*lines)};
}

namespace {

db::DbResult<RecipeStockLine> read_recipe_stock_line(const db::Row& row) {
  return RecipeStockLine{TRY(row.get<std::string>(0)), TRY(row.get<std::string>(1)), TRY(row.get<double>(2)),
                         TRY(row.get<std::string>(3)), TRY(row.get<std::string>(4)), TRY(row.get<double>(5))};
}

}  // namespace

db::DbResult<std::vector<RecipeStockLine>> recipe_stock_lines(db::Connection& conn, RecipeOwner owner,
                                                              std::string_view owner_id) {
  static constexpr const char* kMenuItemLines =
      "SELECT r.stock_item_id, s.name, r.quantity, r.unit, s.unit as stock_unit, s.current_stock FROM recipes r "
      "JOIN stock_items s ON r.stock_item_id = s.id WHERE r.menu_item_id = ?1 AND r.is_active = 1";
  static constexpr const char* kAddonLines =
      "SELECT r.stock_item_id, s.name, r.quantity, r.unit, s.unit as stock_unit, s.current_stock FROM recipes r "
      "JOIN stock_items s ON r.stock_item_id = s.id WHERE r.addon_id = ?1 AND r.is_active = 1";
  return conn.query_map(owner == RecipeOwner::MenuItem ? kMenuItemLines : kAddonLines, read_recipe_stock_line,
                        owner_id);
}

}  // namespace tavolyn::recipes
