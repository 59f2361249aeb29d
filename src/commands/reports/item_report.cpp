#include "commands/reports/item_report.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <tuple>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/figure_sums.hpp"
#include "commands/reports/report_figures.hpp"
#include "db/seed.hpp"
#include "models/row.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

// What the range sold in all, read in one statement: on stale days each
// statement sums a year of lines again.
struct ItemsSoldInAll {
  std::int32_t units = 0;
  double revenue = 0;
};
constexpr auto json_record(std::type_identity<ItemsSoldInAll>) {
  using S = ItemsSoldInAll;
  return json::record<S>("ItemsSoldInAll", models::column("units", &S::units), models::column("revenue", &S::revenue));
}

struct SoldItem {
  std::string item_id;
  std::string item_name;
  std::string category_name;
  std::int32_t quantity_sold = 0;
  double revenue = 0;
  double average_price = 0;
  double unit_food_cost = 0;
  bool has_recipe = false;
};
constexpr auto json_record(std::type_identity<SoldItem>) {
  using S = SoldItem;
  return json::record<S>("SoldItem", models::column("item_id", &S::item_id),
                         models::column("item_name", &S::item_name),
                         models::column("category_name", &S::category_name),
                         models::column("quantity_sold", &S::quantity_sold), models::column("revenue", &S::revenue),
                         models::column("average_price", &S::average_price),
                         models::column("unit_food_cost", &S::unit_food_cost),
                         models::column("has_recipe", &S::has_recipe));
}

// The lines' figures per business date, order type and menu item
// (commands/reports/report_figures.hpp); the names, categories and recipes
// of the menu are read with the report.
// What one sold for on average: the revenue shown over the quantity shown,
// so that a discounted line brings its price down as it brought the revenue
// down (the mean of the lines' list prices did not). NULL when none sold.
#define AVERAGE_PRICE "CAST(SUM(f.revenue) AS REAL) / NULLIF(SUM(f.quantity), 0)"
// ?3 a category id and ?6 a name fragment, each NULL for no filter; ?7 the limit.
// A platform's dishes that are mapped to no menu item sold all the same:
// they are counted in the totals, so they stand as a row of their own
// under the placeholder's name ("Unmapped platform item"), and the rows add
// up to the totals. Only the slow movers, a list of the menu's dishes to
// act on, leave the placeholder out.
#define ITEM_FILTERS "(?3 IS NULL OR mi.category_id = ?3) AND (?6 IS NULL OR mi.name LIKE '%' || ?6 || '%')"

constexpr const char* kSoldInAll = "WITH " TAVOLYN_ITEM_FIGURES
                                   "SELECT COALESCE(SUM(quantity), 0) AS units, COALESCE(SUM(revenue), 0) AS revenue "
                                   "FROM figures";

// A liquor flag other than 1 is no flag.
#define TOP_SELLERS(ORDER)                                                                                  \
  "WITH " TAVOLYN_ITEM_FIGURES "SELECT mi.id AS item_id, mi.name AS item_name, c.name AS category_name, "          \
  "SUM(f.quantity) AS quantity_sold, SUM(f.revenue) AS revenue, " AVERAGE_PRICE " AS average_price, "      \
  "MAX(f.liquor) = 1 AS is_liquor FROM figures f JOIN menu_items mi ON f.item_id = mi.id "                 \
  "JOIN categories c ON mi.category_id = c.id WHERE " ITEM_FILTERS " GROUP BY mi.id, mi.name, c.name "     \
  "ORDER BY " ORDER " LIMIT ?7"

struct SortChoice {
  std::string_view key;
  std::string_view ascending;
  std::string_view descending;
};
constexpr std::array<SortChoice, 4> kTopSellers{{
    {"quantity", TOP_SELLERS("SUM(f.quantity) ASC"), TOP_SELLERS("SUM(f.quantity) DESC")},
    {"revenue", TOP_SELLERS("SUM(f.revenue) ASC"), TOP_SELLERS("SUM(f.revenue) DESC")},
    {"name", TOP_SELLERS("mi.name ASC"), TOP_SELLERS("mi.name DESC")},
    {"average_price", TOP_SELLERS(AVERAGE_PRICE " ASC"), TOP_SELLERS(AVERAGE_PRICE " DESC")},
}};

// Every available item, sold or not; liquor when its category or any above
// it is marked alcohol (UNION ends a cycle in the parent links).
constexpr const char* kSlowMovers =
    "WITH RECURSIVE " TAVOLYN_ITEM_FIGURES ", chain(item_id, category_id) AS (SELECT id, category_id FROM menu_items "
    "UNION SELECT chain.item_id, c.parent_id FROM chain JOIN categories c ON c.id = chain.category_id "
    "WHERE c.parent_id IS NOT NULL), "
    "liquor AS (SELECT chain.item_id, MAX(COALESCE(c.is_alcohol, 0)) = 1 AS is_liquor FROM chain "
    "JOIN categories c ON c.id = chain.category_id GROUP BY chain.item_id), "
    "sold AS (SELECT f.item_id, SUM(f.quantity) AS quantity, SUM(f.revenue) AS revenue, " AVERAGE_PRICE
    " AS average_price FROM figures f GROUP BY f.item_id) "
    "SELECT mi.id AS item_id, mi.name AS item_name, c.name AS category_name, COALESCE(s.quantity, 0) AS "
    "quantity_sold, COALESCE(s.revenue, 0) AS revenue, COALESCE(s.average_price, mi.price) AS average_price, "
    "COALESCE(l.is_liquor, 0) AS is_liquor FROM menu_items mi JOIN categories c ON mi.category_id = c.id "
    "LEFT JOIN sold s ON s.item_id = mi.id LEFT JOIN liquor l ON l.item_id = mi.id "
    "WHERE mi.is_available = 1 AND mi.id <> " TAVOLYN_PLACEHOLDER_MENU_ID " AND " ITEM_FILTERS
    " AND COALESCE(s.quantity, 0) < 5 "
    "ORDER BY quantity_sold ASC LIMIT ?7";

constexpr const char* kCategories =
    "WITH " TAVOLYN_ITEM_FIGURES "SELECT c.id AS category_id, c.name AS category_name, SUM(f.quantity) AS items_sold, "
    "SUM(f.revenue) AS revenue, COUNT(DISTINCT mi.id) AS unique_item_count, MAX(f.liquor) = 1 AS is_liquor "
    "FROM figures f JOIN menu_items mi ON f.item_id = mi.id JOIN categories c ON mi.category_id = c.id "
    "GROUP BY c.id, c.name ORDER BY SUM(f.revenue) DESC";

// The food cost at today's recipe and stock costs. ?3 a category id or
// NULL; ?6 the limit, -1 for none.
#define PROFITABILITY(ORDER)                                                                                \
  "WITH " TAVOLYN_ITEM_FIGURES "SELECT mi.id AS item_id, mi.name AS item_name, c.name AS category_name, "          \
  "SUM(f.quantity) AS quantity_sold, SUM(f.revenue) AS revenue, " AVERAGE_PRICE " AS average_price, "      \
  "(SELECT COALESCE(SUM(r.quantity * s.cost_per_unit), 0) FROM recipes r JOIN stock_items s "               \
  "ON r.stock_item_id = s.id WHERE r.menu_item_id = mi.id) AS unit_food_cost, "                             \
  "EXISTS(SELECT 1 FROM recipes r WHERE r.menu_item_id = mi.id) AS has_recipe FROM figures f "              \
  "JOIN menu_items mi ON f.item_id = mi.id JOIN categories c ON mi.category_id = c.id "                     \
  "WHERE (?3 IS NULL OR c.id = ?3) GROUP BY mi.id, mi.name, c.name ORDER BY " ORDER " LIMIT ?6"

constexpr std::array<SortChoice, 3> kProfitability{{
    {"revenue", PROFITABILITY("SUM(f.revenue) ASC"), PROFITABILITY("SUM(f.revenue) DESC")},
    {"quantity", PROFITABILITY("SUM(f.quantity) ASC"), PROFITABILITY("SUM(f.quantity) DESC")},
    {"food_cost", PROFITABILITY("unit_food_cost ASC"), PROFITABILITY("unit_food_cost DESC")},
}};

constexpr const char* kKeepItems =
    "INSERT INTO report_day_items (business_date, order_type, item_id, quantity, revenue, price_sum, priced_lines, "
    "liquor, line_count, unit_revenue, stored_cost) SELECT day, order_type, item_id, quantity, revenue, price_sum, "
    "priced_lines, liquor, line_count, unit_revenue, stored_cost FROM (" TAVOLYN_DAY_ITEMS ")";

// The same days' lines read once, for their figures summed in C++: what
// TAVOLYN_DAY_ITEMS groups, per line.
constexpr const char* kItemLines =
    "SELECT o.business_date, o.order_type, oi.item_id, oi.quantity, oi.total_price, oi.unit_price, "
    "COALESCE(oi.is_liquor, 0), oi.id IS NOT NULL, oi.quantity * oi.unit_price, "
    "oi.quantity * COALESCE(oi.food_cost, 0) FROM " TAVOLYN_RAW_FROM("orders", "o")
    " JOIN order_items oi ON oi.order_id = o.id WHERE " TAVOLYN_SETTLED("o.");

#undef PROFITABILITY
#undef TOP_SELLERS
#undef ITEM_FILTERS
#undef AVERAGE_PRICE

std::int32_t clamp_limit(const std::optional<std::int32_t>& limit, std::int32_t absent) {
  return limit ? std::clamp(*limit, 1, 500) : absent;
}

std::optional<std::string> filter(const std::optional<std::string>& value) {
  return value && !value->empty() ? value : std::nullopt;
}

// The first choice when `key` names none.
const SortChoice& choose(std::span<const SortChoice> choices, const std::optional<std::string>& key) {
  for (const auto& c : choices) {
    if (key && *key == c.key) return c;
  }
  return choices.front();
}

}  // namespace

namespace figures {

namespace {

// A day's lines per order type and item, as TAVOLYN_DAY_ITEMS sums them.
struct ItemSums {
  SqlSum quantity, revenue, price_sum, unit_revenue, stored_cost;
  std::int64_t priced_lines = 0;
  std::int64_t line_count = 0;
  // MAX keeps the first of equal values, in its own type.
  SqlSum liquor;
};

enum ItemColumn : int { kDay, kOrderType, kItem, kQuantity, kRevenue, kUnitPrice, kLiquor, kHasId, kUnitRevenue, kCost };

// Whether a line's columns are what the C++ sums take: texts where SQL
// groups, numbers or NULL where it sums. Anything else is summed by SQL.
bool plain_line(sqlite3_stmt* row) {
  for (const int c : {kDay, kOrderType, kItem}) {
    if (sqlite3_column_type(row, c) != SQLITE_TEXT) return false;
  }
  for (const int c : {kQuantity, kRevenue, kUnitPrice, kLiquor, kUnitRevenue, kCost}) {
    if (!is_number_or_null(row, c)) return false;
  }
  return true;
}

// The item figures of the days in ?4 made from one read of their lines,
// grouped in C++: SQL's GROUP BY sorted each day's lines first, most of what
// a stale year's item figures took. Days with a line SQL would read
// otherwise (text in a number) are summed by kKeepItems instead.
db::DbResult<void> keep_items(db::Connection& conn, const std::string& days_json) {
  auto read = TRY(conn.prepare_cached(kItemLines));
  TRY(read.bind_all(nullptr, nullptr, nullptr, days_json));
  Texts days, types, items;
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, ItemSums> sums;
  sqlite3_stmt* row = read.raw();
  while (TRY(read.step())) {
    if (!plain_line(row)) {
      TRY(read.reset());
      return run_day_statements(conn, {kKeepItems}, days_json);
    }
    ItemSums& s = sums[{days.place_of(view_of(row, kDay)), types.place_of(view_of(row, kOrderType)),
                        items.place_of(view_of(row, kItem))}];
    s.quantity.add(SqlSum::of(row, kQuantity));
    s.revenue.add(SqlSum::of(row, kRevenue));
    s.price_sum.add(SqlSum::of(row, kUnitPrice));
    if (sqlite3_column_type(row, kUnitPrice) != SQLITE_NULL) ++s.priced_lines;
    const SqlSum liquor = SqlSum::of(row, kLiquor);
    if (liquor.any && (!s.liquor.any || liquor.real > s.liquor.real)) s.liquor = liquor;
    if (sqlite3_column_int64(row, kHasId) != 0) ++s.line_count;
    s.unit_revenue.add(SqlSum::of(row, kUnitRevenue));
    s.stored_cost.add(SqlSum::of(row, kCost));
    for (const SqlSum* sum : {&s.quantity, &s.revenue, &s.price_sum, &s.unit_revenue, &s.stored_cost}) {
      if (sum->overflow) return err(sum_overflow());
    }
  }
  auto insert = TRY(conn.prepare_cached(
      "INSERT INTO report_day_items (business_date, order_type, item_id, quantity, revenue, price_sum, priced_lines, "
      "liquor, line_count, unit_revenue, stored_cost) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  sqlite3_stmt* s = insert.raw();
  for (const auto& [key, sum] : sums) {
    const auto& [day, type, item] = key;
    bind_text(s, 1, days[day]);
    bind_text(s, 2, types[type]);
    bind_text(s, 3, items[item]);
    sum.quantity.bind(s, 4);
    sum.revenue.bind(s, 5);
    sum.price_sum.bind(s, 6);
    sqlite3_bind_int64(s, 7, sum.priced_lines);
    sum.liquor.bind(s, 8);
    sqlite3_bind_int64(s, 9, sum.line_count);
    sum.unit_revenue.bind(s, 10);
    sum.stored_cost.bind(s, 11);
    TRY(insert.step());
    TRY(insert.reset());
  }
  return {};
}

}  // namespace

db::DbResult<void> refresh_items(db::Connection& conn, const std::string& days_json) {
  TRY(run_day_statements(conn, {TAVOLYN_FORGET_DAYS("report_day_items")}, days_json));
  return keep_items(conn, days_json);
}

}  // namespace figures

Result<models::ItemSalesReport> get_item_sales_report(db::Connection& conn, const Services& services, const Actor&,
                                                      const commands::ItemSalesReportArgs& args) {
  const std::int32_t limit = clamp_limit(args.limit, 20);
  const auto category = filter(args.category_id);
  const auto search = filter(args.search_query);
  const bool ascending = args.sort_order == "asc";
  const auto& sort = choose(kTopSellers, args.sort_by);

  models::ItemSalesReport out;
  out.start_date = args.start_date;
  out.end_date = args.end_date;
  const FigureDays days =
      TRY(figure_days(conn, args.start_date, args.end_date, FigureKind::settings_free, family::items));
  const std::int64_t variant = days.settings.variant();
  const auto& start = args.start_date;
  const auto& end = args.end_date;
  const auto in_all = sums_or_zero<ItemsSoldInAll>(days.reader(conn), kSoldInAll, start, end, nullptr, days.stale_json, variant);
  out.total_items_sold = in_all.units;
  out.top_sellers =
      TRY(read_rows<models::ItemSalesEntry>(days.reader(conn), ascending ? sort.ascending : sort.descending, UnreadRow::skip, "",
                                            start, end, category, days.stale_json, variant, search, limit));
  out.slow_movers = TRY(read_rows<models::ItemSalesEntry>(days.reader(conn), kSlowMovers, UnreadRow::skip, "", start, end,
                                                          category, days.stale_json, variant, search, limit));
  out.total_revenue = in_all.revenue;
  out.category_performance = TRY(read_rows<models::CategoryPerformanceEntry>(
      days.reader(conn), kCategories, UnreadRow::skip, "", start, end, nullptr, days.stale_json, variant));
  for (auto& c : out.category_performance) {
    c.average_item_value = c.items_sold >= 1 ? c.revenue / c.items_sold : 0;
    c.percentage_of_total = out.total_revenue > 0 ? c.revenue / out.total_revenue * 100 : 0;
  }
  refresh_later(services, days);
  return out;
}

Result<models::ItemProfitabilityReport> get_item_profitability(db::Connection& conn, const Services& services,
                                                               const Actor&,
                                                               const commands::ItemProfitabilityArgs& args) {
  const std::int32_t limit = clamp_limit(args.limit, 50);
  const bool ascending = args.sort_order == "asc";
  const bool by_margin = args.sort_by == "margin";
  const bool by_margin_percent = args.sort_by == "margin_percent";
  const bool sorted_after = by_margin || by_margin_percent;
  const auto& sort = choose(kProfitability, args.sort_by);
  const FigureDays days =
      TRY(figure_days(conn, args.start_date, args.end_date, FigureKind::settings_free, family::items));
  const auto rows = TRY(read_rows<SoldItem>(days.reader(conn), ascending ? sort.ascending : sort.descending, UnreadRow::skip, "",
                                            args.start_date, args.end_date, filter(args.category_id),
                                            days.stale_json, days.settings.variant(), sorted_after ? -1 : limit));
  models::ItemProfitabilityReport out;
  out.start_date = args.start_date;
  out.end_date = args.end_date;
  for (const auto& row : rows) {
    models::ItemProfitability item{row.item_id,  row.item_name,     row.category_name, row.quantity_sold,
                                   row.revenue, row.average_price, {}, {}, {}, {}, row.has_recipe};
    if (row.has_recipe) {
      item.food_cost_per_unit = row.unit_food_cost;
      item.food_cost = row.quantity_sold * row.unit_food_cost;
      item.margin = row.revenue - *item.food_cost;
      item.margin_percent = row.revenue > 0 ? *item.margin / row.revenue * 100 : 0;
    }
    out.items.push_back(std::move(item));
  }
  if (sorted_after) {
    // No margin counts as lower than any.
    const auto key = [&](const models::ItemProfitability& i) {
      const auto& v = by_margin ? i.margin : i.margin_percent;
      return v.value_or(-std::numeric_limits<double>::infinity());
    };
    std::stable_sort(out.items.begin(), out.items.end(), [&](const auto& a, const auto& b) {
      return ascending ? key(a) < key(b) : key(a) > key(b);
    });
    if (out.items.size() > static_cast<std::size_t>(limit)) out.items.resize(static_cast<std::size_t>(limit));
  }
  for (const auto& item : out.items) {
    ++out.total_items;
    if (item.has_recipe) ++out.items_with_recipe;
    out.total_revenue += item.revenue;
    if (item.food_cost) out.total_food_cost += *item.food_cost;
  }
  out.overall_margin_percent =
      out.total_revenue > 0 ? (out.total_revenue - out.total_food_cost) / out.total_revenue * 100 : 0;
  refresh_later(services, days);
  return out;
}

}  // namespace tavolyn::reports
