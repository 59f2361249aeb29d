#include "commands/reports/food_cost_reports.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

#include "commands/recipes/recipe_costing.hpp"
#include "commands/reports/report_figures.hpp"
#include "db/seed.hpp"
#include "models/menu/projections.hpp"
#include "models/orders/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::reports {
namespace {

// The range's sold lines are read once, as their figures summed by day and
// menu item (the kept ones of the fresh days, the lines of the stale ones,
// report_figures.hpp's layout of parameters); every list of both reports is
// made from those sums. A unit's recipe cost depends on its menu item alone,
// so it is worked out once per item rather than per line sold. Ordered by
// day and item, so that items of equal revenue keep the order they were
// first sold in.
constexpr const char* kSoldByDayAndItem =
    "WITH sold AS (SELECT f.business_date AS day, f.item_id, f.quantity, f.line_count, f.unit_revenue, "
    "f.stored_cost FROM " TAVOLYN_FRESH_FIGURES("report_day_items") " UNION ALL SELECT day, item_id, quantity, "
    "line_count, unit_revenue, stored_cost FROM (" TAVOLYN_DAY_ITEMS ")) "
    "SELECT day AS business_date, item_id, SUM(quantity) AS quantity_sold, SUM(line_count) AS line_count, "
    "COALESCE(SUM(unit_revenue), 0) AS revenue, COALESCE(SUM(stored_cost), 0) AS stored_cost FROM sold "
    "GROUP BY day, item_id ORDER BY day, item_id";

// What one unit of an item costs today is worked out in C++ through the
// conversion the stock ledger deducts by (recipes/recipe_costing.hpp): the
// units the screens store are symbols, which the conversions, kept by unit
// id, do not name.
constexpr const char* kMenuCosting =
    "SELECT mi.id AS item_id, mi.name AS item_name, c.id AS category_id, c.name AS category_name, EXISTS (SELECT 1 "
    "FROM recipes r WHERE r.menu_item_id = mi.id) AS has_recipe, EXISTS (SELECT 1 FROM drink_recipes dr WHERE "
    "dr.menu_item_id = mi.id) AS has_drink_recipe FROM menu_items mi LEFT JOIN categories c ON mi.category_id = c.id "
    "WHERE mi.id <> " TAVOLYN_PLACEHOLDER_MENU_ID;

// A drink's servings in the range by day and variant, each variant pouring
// its own recipe (a 60 ml peg twice a 30 ml one). The kept figures hold no
// variant, so these few lines are read as they are, found through the
// items' index: only drinks' lines are read.
constexpr const char* kDrinksSoldByDayAndVariant =
    "SELECT o.business_date AS business_date, oi.item_id, oi.variant_id, SUM(oi.quantity) AS quantity_sold "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.item_id IN (SELECT menu_item_id FROM "
    "drink_recipes) AND " TAVOLYN_SETTLED("o.") " AND o.business_date >= ?1 AND o.business_date <= ?2 "
    "GROUP BY o.business_date, oi.item_id, oi.variant_id";

// Today's cost of one serving, each item and variant worked out once.
class ServingCosts {
 public:
  explicit ServingCosts(db::Connection& conn) : conn_(conn) {}
  db::DbResult<double> of(const std::string& item_id, const std::optional<std::string>& variant_id) {
    auto key = std::make_pair(item_id, variant_id);
    if (auto found = known_.find(key); found != known_.end()) return found->second;
    auto cost = recipes::calculate_portion_cost(conn_, item_id, variant_id);
    if (!cost) return err(db::DbError::other(cost.error()));
    known_.emplace(std::move(key), *cost);
    return *cost;
  }

 private:
  db::Connection& conn_;
  std::map<std::pair<std::string, std::optional<std::string>>, double> known_;
};

// The drinks' cost by day and item, summed over their variants.
using DrinkCosts = std::map<std::pair<std::string, std::string>, double>;

db::DbResult<DrinkCosts> drink_costs(db::Connection& conn, const std::string& start, const std::string& end,
                                     ServingCosts& costs) {
  auto sold = TRY(conn.query_map(kDrinksSoldByDayAndVariant, models::RowReader<models::SoldVariantDaySums>{},
                                 start, end));
  DrinkCosts out;
  for (const auto& row : sold) {
    const double serving = TRY(costs.of(row.item_id, row.variant_id));
    out[{row.business_date, row.item_id}] += static_cast<double>(row.quantity_sold) * serving;
  }
  return out;
}

double percent(double part, double whole) { return whole > 0 ? part / whole * 100 : 0; }

// One menu item's sums over the range; a line whose menu item is gone counts nowhere.
struct ItemSums {
  const models::MenuItemCosting* item = nullptr;
  std::int64_t quantity = 0;
  std::int64_t lines = 0;
  double revenue = 0;
  double cost = 0;
};

struct Sold {
  std::vector<ItemSums> items;  // in the order first sold
  std::map<std::string, std::pair<double, double>> days;  // revenue, cost
};

// `partial` keeps what was read when a row fails after the first (the
// by-category report's way); otherwise any failure is the report's.
db::DbResult<Sold> read_sold(db::Connection& conn, const std::string& start, const std::string& end,
                             const FigureDays& days, bool recipe_cost,
                             const std::vector<models::MenuItemCosting>& menu, bool partial) {
  std::unordered_map<std::string, const models::MenuItemCosting*> by_id;
  for (const auto& m : menu) by_id.emplace(m.item_id, &m);
  ServingCosts costs(conn);
  DrinkCosts drinks;
  if (recipe_cost) drinks = TRY(drink_costs(conn, start, end, costs));
  Sold sold;
  std::unordered_map<std::string, std::size_t> place;
  auto stmt = TRY(days.reader(conn).prepare_cached(kSoldByDayAndItem));
  TRY(stmt.bind_all(start, end, nullptr, days.stale_json, days.settings.variant()));
  models::RowReader<models::SoldItemDaySums> read;
  for (bool first = true;; first = false) {
    auto has_row = stmt.step();
    if (!has_row) {
      if (partial && !first) break;
      return err(has_row.error());
    }
    if (!*has_row) break;
    auto row = read(stmt.row());
    if (!row) {
      if (partial) continue;
      return err(row.error());
    }
    auto found = by_id.find(row->item_id);
    if (found == by_id.end()) continue;
    double cost = row->stored_cost;
    if (recipe_cost && found->second->has_drink_recipe) {
      auto poured = drinks.find({row->business_date, row->item_id});
      cost = poured == drinks.end() ? 0 : poured->second;
    } else if (recipe_cost) {
      auto serving = costs.of(row->item_id, std::nullopt);
      if (!serving) {
        if (partial && !first) break;
        return err(serving.error());
      }
      cost = static_cast<double>(row->quantity_sold) * *serving;
    }
    auto [at, added] = place.try_emplace(row->item_id, sold.items.size());
    if (added) sold.items.push_back({found->second});
    auto& sums = sold.items[at->second];
    sums.quantity += row->quantity_sold;
    sums.lines += row->line_count;
    sums.revenue += row->revenue;
    sums.cost += cost;
    auto& day = sold.days[row->business_date];
    day.first += row->revenue;
    day.second += cost;
  }
  return sold;
}

db::DbResult<std::int32_t> narrow_quantity(std::int64_t quantity) {
  if (quantity < std::numeric_limits<std::int32_t>::min() || quantity > std::numeric_limits<std::int32_t>::max()) {
    return err(db::DbError::other("Quantity sold " + std::to_string(quantity) + " is out of range"));
  }
  return static_cast<std::int32_t>(quantity);
}

bool by_revenue(const ItemSums& a, const ItemSums& b) { return a.revenue > b.revenue; }

db::DbResult<FoodCostReport> compute_food_cost(db::Connection& conn, const std::string& start,
                                               const std::string& end, const FigureDays& days, bool recipe_cost) {
  const auto menu = TRY(conn.query_map(kMenuCosting, models::RowReader<models::MenuItemCosting>{}));
  Sold sold = TRY(read_sold(conn, start, end, days, recipe_cost, menu, false));
  std::stable_sort(sold.items.begin(), sold.items.end(), by_revenue);

  FoodCostReport r;
  std::unordered_map<std::string, std::size_t> category_place;
  for (const auto& s : sold.items) {
    if (s.item->category_id) {
      auto [at, added] = category_place.try_emplace(*s.item->category_id, r.by_category.size());
      if (added) r.by_category.push_back({*s.item->category_id, s.item->category_name.value_or(""), 0, 0, 0, 0});
      r.by_category[at->second].sales += s.revenue;
      r.by_category[at->second].food_cost += s.cost;
      if (r.by_item.size() < 100) {
        const double cost_percent = percent(s.cost, s.revenue);
        r.by_item.push_back({s.item->item_id, s.item->item_name, s.item->category_name.value_or(""),
                             TRY(narrow_quantity(s.quantity)), s.revenue, s.cost, cost_percent, 100 - cost_percent});
      }
    }
    if (!s.item->has_recipe && !s.item->has_drink_recipe && s.lines > 0) {
      r.missing_recipes.push_back({s.item->item_id, s.item->item_name, s.lines, s.revenue});
    }
  }
  std::stable_sort(r.by_category.begin(), r.by_category.end(),
                   [](const auto& a, const auto& b) { return a.sales > b.sales; });
  for (auto& c : r.by_category) {
    c.cost_percent = percent(c.food_cost, c.sales);
    c.margin_percent = 100 - c.cost_percent;
    r.total_revenue += c.sales;
    r.total_food_cost += c.food_cost;
  }
  for (const auto& [day, sums] : sold.days) {
    r.trend.push_back({day, sums.first, sums.second, percent(sums.second, sums.first)});
  }
  r.overall_food_cost_percent = percent(r.total_food_cost, r.total_revenue);
  return r;
}

}  // namespace

Result<FoodCostReport> get_food_cost_report(db::Connection& conn, const commands::Services& services,
                                            const commands::Actor&, const commands::GetFoodCostReportArgs& args) {
  double target = 33.0;
  if (args.target_percentage) {
    target = *args.target_percentage;
  } else if (auto settings = models::read_settings<models::FoodCostSettings>(conn);
             settings && settings->food_cost_target_percent) {
    target = *settings->food_cost_target_percent;
  }
  const FigureDays days =
      TRY(figure_days(conn, args.start_date, args.end_date, FigureKind::settings_free, family::items));
  auto report = compute_food_cost(conn, args.start_date, args.end_date, days, args.cost_mode == "current");
  if (!report) return err(report.error().text());
  refresh_later(services, days);
  report->target_percentage = target;
  report->variance = report->overall_food_cost_percent - target;
  report->cost_mode = args.cost_mode.value_or("historical");
  return std::move(report).value();
}

Result<FoodCostByCategoryReport> get_food_cost_by_category_report(
    db::Connection& conn, const commands::Services& services, const commands::Actor&,
    const commands::GetFoodCostByCategoryReportArgs& args) {
  const bool recipe_cost = args.cost_mode.value_or("historical") != "historical";
  auto menu = conn.query_map(kMenuCosting, models::RowReader<models::MenuItemCosting>{});
  if (!menu) return err(menu.error().text());
  const FigureDays days =
      TRY(figure_days(conn, args.start_date, args.end_date, FigureKind::settings_free, family::items));
  auto sold = read_sold(conn, args.start_date, args.end_date, days, recipe_cost, *menu, true);
  if (!sold) return err(sold.error().text());
  refresh_later(services, days);
  auto& items = sold->items;
  // By category name, then highest revenue first within it.
  std::stable_sort(items.begin(), items.end(), [](const ItemSums& a, const ItemSums& b) {
    const auto& an = a.item->category_name;
    const auto& bn = b.item->category_name;
    if (an != bn) return an < bn;
    return a.revenue > b.revenue;
  });

  FoodCostByCategoryReport report;
  std::unordered_map<std::string, std::size_t> place;
  for (const auto& s : items) {
    if (!s.item->category_id) continue;
    auto [at, added] = place.try_emplace(*s.item->category_id, report.categories.size());
    if (added) {
      report.categories.push_back({*s.item->category_id, s.item->category_name.value_or(""), 0, 0, 0, 0, {}});
    }
    auto& category = report.categories[at->second];
    ++category.item_count;
    category.total_food_cost += s.cost;
    category.total_revenue += s.revenue;
    category.items.push_back(
        {s.item->item_id, s.item->item_name, s.lines, s.revenue, s.cost, percent(s.cost, s.revenue)});
  }
  for (auto& c : report.categories) c.food_cost_percent = percent(c.total_food_cost, c.total_revenue);
  std::stable_sort(report.categories.begin(), report.categories.end(),
                   [](const auto& a, const auto& b) { return a.total_revenue > b.total_revenue; });
  for (const auto& c : report.categories) {
    report.overall_food_cost += c.total_food_cost;
    report.overall_revenue += c.total_revenue;
  }
  report.overall_food_cost_percent = percent(report.overall_food_cost, report.overall_revenue);
  return report;
}

}  // namespace tavolyn::reports
