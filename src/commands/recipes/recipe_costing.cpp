#include "commands/recipes/recipe_costing.hpp"

#include "commands/stock/units.hpp"
#include "models/row.hpp"

namespace tavolyn::recipes {
namespace {

// One active recipe line with its stock item's cost and unit.
struct Line {
  double quantity = 0;
  std::string unit;
  double cost_per_unit = 0;
  std::string stock_unit;
};
constexpr auto json_record(std::type_identity<Line>) {
  using models::column;
  return json::record<Line>("Line", column("quantity", &Line::quantity), column("unit", &Line::unit),
                            column("cost_per_unit", &Line::cost_per_unit), column("stock_unit", &Line::stock_unit));
}

}  // namespace

Result<double> calculate_recipe_cost(db::Connection& conn, std::string_view menu_item_id) {
  auto stmt = TRY(conn.prepare_cached(
      "SELECT r.quantity, r.unit, si.cost_per_unit, si.unit AS stock_unit FROM recipes r "
      "JOIN stock_items si ON si.id = r.stock_item_id WHERE r.menu_item_id = ?1 AND r.is_active = 1"));
  TRY(stmt.bind_all(menu_item_id));
  std::vector<Line> lines;
  models::RowReader<Line> read_line;
  while (TRY(stmt.step())) {
    auto line = read_line(stmt.row());
    if (!line) continue;
    lines.push_back(std::move(line).value());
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
