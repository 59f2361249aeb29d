/*
 * Works out what sold food cost against what it earned, from order lines of completed or paid
 * orders in a range of business dates. SQL text is put together from shared macros, so the queries
 * agree on which orders count and how revenue is summed, and the unit cost expression is the part
 * that varies: the cost stored on the line, or the recipe at today's prices. One report collects
 * totals, items, days and unreciped items through compute_food_cost; the other walks a single item
 * query and groups it by category in memory. Both express cost as a percentage of revenue.
 */
#include "commands/wastage/food_cost_reports.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "models/orders/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::wastage {
namespace {

// One unit of the menu item at its active recipe and today's ingredient
// costs; a recipe unit without a conversion to the stock unit counts as 1:1.
#define TAVOLYN_RECIPE_UNIT_COST                                                                               \
  "(SELECT COALESCE(SUM(r.quantity * COALESCE(uc.factor, 1.0) * s.cost_per_unit), 0) FROM recipes r JOIN "      \
  "stock_items s ON r.stock_item_id = s.id LEFT JOIN unit_conversions uc ON uc.from_unit_id = r.unit AND "      \
  "uc.to_unit_id = s.unit WHERE r.menu_item_id = mi.id AND r.is_active = 1)"
// A line with no stored cost counts as costing nothing while its revenue still counts, which
// lowers the percentage.
#define TAVOLYN_STORED_UNIT_COST "COALESCE(oi.food_cost, 0)"
#define TAVOLYN_REVENUE "COALESCE(SUM(oi.quantity * oi.unit_price), 0) AS revenue"
#define TAVOLYN_SOLD_LINES \
  " FROM order_items oi JOIN menu_items mi ON oi.item_id = mi.id JOIN categories c ON mi.category_id = c.id JOIN " \
  "orders o ON oi.order_id = o.id"
// Both ends are included, so equal start and end dates cover that one day. The numbered parameters
// mean callers must bind start first, then end.
#define TAVOLYN_COUNTED " WHERE o.status IN ('completed', 'paid') AND o.business_date >= ?1 AND o.business_date <= ?2"

// unit_cost is pasted into the SQL, so it must be one of the two cost macros and never text from a
// caller. Dates go in as bound values instead.
std::string food_cost(const char* unit_cost) {
  return std::string("COALESCE(SUM(oi.quantity * ") + unit_cost + "), 0) AS food_cost";
}

std::string by_category_sql(const char* unit_cost) {
  return "SELECT c.id AS key, c.name AS name, " TAVOLYN_REVENUE ", " + food_cost(unit_cost) +
         TAVOLYN_SOLD_LINES TAVOLYN_COUNTED " GROUP BY c.id ORDER BY revenue DESC";
}

// The caller supplies the ordering, because one report wants the top sellers and the other wants
// the rows by category name. order_and_limit is pasted in as SQL, so it has to be a fixed string.
std::string by_item_sql(const char* unit_cost, const char* order_and_limit) {
  return "SELECT mi.id AS item_id, mi.name AS item_name, c.id AS category_id, c.name AS category_name, "
         "SUM(oi.quantity) AS quantity_sold, COUNT(oi.id) AS line_count, " TAVOLYN_REVENUE ", " +
         food_cost(unit_cost) + TAVOLYN_SOLD_LINES TAVOLYN_COUNTED " GROUP BY mi.id " + order_and_limit;
}

// No category join: a line of an item without a category still counts by day.
std::string trend_sql(const char* unit_cost) {
  return "SELECT o.business_date AS key, NULL AS name, " TAVOLYN_REVENUE ", " + food_cost(unit_cost) +
         " FROM order_items oi JOIN menu_items mi ON oi.item_id = mi.id JOIN orders o ON oi.order_id = o.id"
         TAVOLYN_COUNTED " GROUP BY o.business_date ORDER BY key";
}

// The left join with the NULL test keeps only items that have no recipe row. Since no recipe
// matches, each sold line appears once and the revenue is not multiplied.
constexpr const char* kMissingRecipes =
    "SELECT mi.id AS item_id, mi.name AS item_name, COUNT(oi.id) AS line_count, " TAVOLYN_REVENUE
    " FROM order_items oi JOIN menu_items mi ON oi.item_id = mi.id JOIN orders o ON oi.order_id = o.id LEFT JOIN "
    "recipes r ON r.menu_item_id = mi.id" TAVOLYN_COUNTED " AND r.id IS NULL GROUP BY mi.id HAVING COUNT(oi.id) > 0 "
    "ORDER BY revenue DESC";

// Zero or negative revenue gives 0 instead of a division by zero. A cost of 30 on revenue of 120
// gives 25. Callers that show the remainder as 100 minus this value get 100 for a group without
// revenue.
double percent(double part, double whole) { return whole > 0 ? part / whole * 100 : 0; }

// The database sums in 64 bits but the report holds 32. A quantity of 2147483648 is one too many
// and becomes an error, which fails the whole report rather than wrapping to a negative number.
db::DbResult<std::int32_t> narrow_quantity(std::int64_t quantity) {
  if (quantity < std::numeric_limits<std::int32_t>::min() || quantity > std::numeric_limits<std::int32_t>::max()) {
    return err(db::DbError::other("Quantity sold " + std::to_string(quantity) + " is out of range"));
  }
  return static_cast<std::int32_t>(quantity);
}

// Runs four queries over the same dates and stops at the first that fails. The totals are added up
// from the category rows, so they cover every category even though the item list is cut off.
db::DbResult<FoodCostReport> compute_food_cost(db::Connection& conn, const std::string& start,
                                               const std::string& end, const char* unit_cost) {
  FoodCostReport r;
  auto categories = TRY(conn.query_map(by_category_sql(unit_cost), models::RowReader<models::SoldGroupSums>{},
                                       start, end));
  for (auto& c : categories) {
    const double cost_percent = percent(c.food_cost, c.revenue);
    r.total_revenue += c.revenue;
    r.total_food_cost += c.food_cost;
    r.by_category.push_back({std::move(c.key), c.name.value_or(""), c.revenue, c.food_cost, cost_percent,
                             100 - cost_percent});
  }
  // Only the 100 items with the highest revenue are listed, so the item rows may add up to less
  // than the totals.
  auto items = TRY(conn.query_map(by_item_sql(unit_cost, "ORDER BY revenue DESC LIMIT 100"),
                                  models::RowReader<models::SoldItemSums>{}, start, end));
  for (auto& i : items) {
    const double cost_percent = percent(i.food_cost, i.revenue);
    r.by_item.push_back({std::move(i.item_id), std::move(i.item_name), std::move(i.category_name),
                         TRY(narrow_quantity(i.quantity_sold)), i.revenue, i.food_cost, cost_percent,
                         100 - cost_percent});
  }
  // Days can add up to more than the totals, because this query also counts items without a
  // category, which the category query's join drops.
  auto days = TRY(conn.query_map(trend_sql(unit_cost), models::RowReader<models::SoldGroupSums>{}, start, end));
  for (auto& d : days) r.trend.push_back({std::move(d.key), d.revenue, d.food_cost, percent(d.food_cost, d.revenue)});
  auto missing = TRY(conn.query_map(kMissingRecipes, models::RowReader<models::UnrecipedItemSales>{}, start, end));
  for (auto& m : missing) r.missing_recipes.push_back({std::move(m.item_id), std::move(m.item_name), m.line_count, m.revenue});
  // Taken from the summed amounts, not by averaging the category percentages, so large categories
  // weigh more than small ones.
  r.overall_food_cost_percent = percent(r.total_food_cost, r.total_revenue);
  return r;
}

#undef TAVOLYN_COUNTED
#undef TAVOLYN_SOLD_LINES
#undef TAVOLYN_REVENUE

}  // namespace

Result<FoodCostReport> get_food_cost_report(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                            const commands::GetFoodCostReportArgs& args) {
  // The target comes from the request, then from the settings, then from this default. Settings
  // that cannot be read are treated like settings without a target, so they do not fail the
  // report.
  double target = 33.0;
  if (args.target_percentage) {
    target = *args.target_percentage;
  } else if (auto settings = models::read_settings<models::FoodCostSettings>(conn);
             settings && settings->food_cost_target_percent) {
    target = *settings->food_cost_target_percent;
  }
  // Only the exact value "current" selects recipe costs here; a missing mode uses the stored ones.
  const char* unit_cost = args.cost_mode == "current" ? TAVOLYN_RECIPE_UNIT_COST : TAVOLYN_STORED_UNIT_COST;
  auto report = compute_food_cost(conn, args.start_date, args.end_date, unit_cost);
  if (!report) return err(report.error().text());
  report->target_percentage = target;
  // In percentage points: an overall 36 against a target of 33 gives 3, and a negative value means
  // cost stayed below the target.
  report->variance = report->overall_food_cost_percent - target;
  report->cost_mode = args.cost_mode.value_or("historical");
  return std::move(report).value();
}

Result<FoodCostByCategoryReport> get_food_cost_by_category_report(
    db::Connection& conn, const commands::Services&, const commands::Actor&,
    const commands::GetFoodCostByCategoryReportArgs& args) {
  const bool stored = args.cost_mode.value_or("historical") == "historical";
  auto stmt = conn.prepare_cached(by_item_sql(stored ? TAVOLYN_STORED_UNIT_COST : TAVOLYN_RECIPE_UNIT_COST,
                                       "ORDER BY c.name, revenue DESC"));
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind_all(args.start_date, args.end_date); !bound) return err(bound.error().text());

  FoodCostByCategoryReport report;
  // Maps a category id to its index in report.categories. Indexes are kept because push_back may
  // move the elements, and the map must not be used after the sort below reorders them.
  std::unordered_map<std::string, std::size_t> place;
  models::RowReader<models::SoldItemSums> read;
  bool first = true;
  while (true) {
    auto has_row = stmt->step();
    // A failure to start is the report's; one later ends the walk with what was read.
    if (!has_row && first) return err(has_row.error().text());
    first = false;
    if (!has_row || !*has_row) break;
    auto row = read(stmt->row());
    // A row that cannot be read is left out and the walk goes on, so it is missing from the totals
    // too.
    if (!row) continue;
    // Grouping goes by id, not by watching for a change of name: two categories with the same name
    // would have their rows mixed by the ordering, yet still end up apart.
    auto [at, added] = place.try_emplace(row->category_id, report.categories.size());
    if (added) report.categories.push_back({row->category_id, row->category_name, 0, 0, 0, 0, {}});
    auto& category = report.categories[at->second];
    ++category.item_count;
    category.total_food_cost += row->food_cost;
    category.total_revenue += row->revenue;
    category.items.push_back({row->item_id, row->item_name, row->line_count, row->revenue, row->food_cost,
                              percent(row->food_cost, row->revenue)});
  }
  // Done after the walk, when the sums are complete. Items with revenue 120 and 80 and costs 30
  // and 34 give 64 of 200, or 32.
  for (auto& c : report.categories) c.food_cost_percent = percent(c.total_food_cost, c.total_revenue);
  // The rows arrived in name order and the sort is stable, so categories with equal revenue stay
  // in that order. Items within a category keep the query's order, highest revenue first.
  std::stable_sort(report.categories.begin(), report.categories.end(),
                   [](const auto& a, const auto& b) { return a.total_revenue > b.total_revenue; });
  for (const auto& c : report.categories) {
    report.overall_food_cost += c.total_food_cost;
    report.overall_revenue += c.total_revenue;
  }
  report.overall_food_cost_percent = percent(report.overall_food_cost, report.overall_revenue);
  return report;
}

#undef TAVOLYN_STORED_UNIT_COST
#undef TAVOLYN_RECIPE_UNIT_COST

}  // namespace tavolyn::wastage
