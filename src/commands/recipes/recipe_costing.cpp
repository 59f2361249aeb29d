#include "commands/recipes/recipe_costing.hpp"

#include "commands/stock/units.hpp"

namespace tavolyn::recipes {

Result<double> calculate_recipe_cost(db::Connection& conn, std::string_view menu_item_id) {
  struct Line {
    double quantity = 0;
    std::string unit;
    double cost_per_unit = 0;
    std::string stock_unit;
  };
  auto stmt = TRY(conn.prepare_cached(
      "SELECT r.quantity, r.unit, si.cost_per_unit, si.unit FROM recipes r "
      "JOIN stock_items si ON si.id = r.stock_item_id WHERE r.menu_item_id = ?1 AND r.is_active = 1"));
  TRY(stmt.bind_all(menu_item_id));
  std::vector<Line> lines;
  while (TRY(stmt.step())) {
    auto row = stmt.row();
    auto quantity = row.get<double>(0);
    auto unit = row.get<std::string>(1);
    auto cost = row.get<double>(2);
    auto stock_unit = row.get<std::string>(3);
    if (!quantity || !unit || !cost || !stock_unit) continue;
    lines.push_back({*quantity, *unit, *cost, *stock_unit});
  }
  double total = 0;
  for (const auto& line : lines) {
    double converted =
        stock::convert_unit_quantity(conn, line.quantity, line.unit, line.stock_unit).value_or(line.quantity);
    total += line.cost_per_unit * converted;
  }
  return total;
}

}  // namespace tavolyn::recipes
