/*
 * Prices one portion of a menu item from its recipe. A drink recipe for the item and variant takes
 * precedence and is priced by the pour; otherwise the active recipe lines are converted to stock
 * units and priced per unit. Add-ons are not part of either sum, and an item with no recipe lines
 * costs 0.
 */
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

// One ingredient of a drink recipe with its bottle.
struct Pour {
  double quantity_ml = 0;
  std::optional<double> bottle_size_ml;
  double cost_per_unit = 0;
};
constexpr auto json_record(std::type_identity<Pour>) {
  using models::column;
  return json::record<Pour>("Pour", column("quantity_ml", &Pour::quantity_ml),
                            column("bottle_size_ml", &Pour::bottle_size_ml),
                            column("cost_per_unit", &Pour::cost_per_unit));
}

// IS lets a portion without a variant, bound as NULL, find the recipe whose variant_id is NULL.
constexpr const char* kDrinkRecipeOf =
    "SELECT id FROM drink_recipes WHERE menu_item_id = ?1 AND variant_id IS ?2 LIMIT 1";

Result<double> pour_cost(db::Connection& conn, const std::string& drink_recipe_id) {
  auto stmt = TRY(conn.prepare_cached(
      "SELECT dri.quantity_ml, si.bottle_size_ml, si.cost_per_unit FROM drink_recipe_ingredients dri "
      "JOIN stock_items si ON si.id = dri.stock_item_id WHERE dri.drink_recipe_id = ?1"));
  TRY(stmt.bind_all(drink_recipe_id));
  models::RowReader<Pour> read_pour;
  double total = 0;
  while (TRY(stmt.step())) {
    auto pour = read_pour(stmt.row());
    // An ingredient without a positive bottle size has no price per millilitre and is left out;
    // the others still count.
    if (!pour || !pour->bottle_size_ml || *pour->bottle_size_ml <= 0) continue;
    // A 45 ml pour from a 750 ml bottle costing 20 adds 0.06 * 20 = 1.2.
    total += pour->quantity_ml / *pour->bottle_size_ml * pour->cost_per_unit;
  }
  return total;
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
    // Falls back to the unconverted quantity just as the stock deduction does, so cost and
    // deduction agree on such a line.
    double converted =
        stock::convert_unit_quantity(conn, line.quantity, line.unit, line.stock_unit).value_or(line.quantity);
    total += line.cost_per_unit * converted;
  }
  return total;
}

Result<double> calculate_portion_cost(db::Connection& conn, std::string_view menu_item_id,
                                      const std::optional<std::string>& variant_id) {
  // Keeps a failed read apart from an absent recipe: the first is returned as an error, and only
  // the second falls through to the ordinary recipe.
  auto drink = conn.query_optional<std::string>(kDrinkRecipeOf, menu_item_id, variant_id);
  if (!drink) return err(drink.error().text());
  if (*drink) return pour_cost(conn, **drink);
  return calculate_recipe_cost(conn, menu_item_id);
}

}  // namespace tavolyn::recipes
