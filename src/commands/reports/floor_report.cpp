#include "commands/reports/floor_report.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/figure_sums.hpp"
#include "commands/reports/report_days.hpp"
#include "commands/reports/report_figures.hpp"
#include "db/local_time.hpp"
#include "models/row.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

struct ManualReason {
  std::optional<std::string> discount_reason;
  std::int32_t count = 0;
  double total_amount = 0;
};
constexpr auto json_record(std::type_identity<ManualReason>) {
  using R = ManualReason;
  return json::record<R>("ManualReason", models::column("discount_reason", &R::discount_reason),
                         models::column("count", &R::count), models::column("total_amount", &R::total_amount));
}

struct OfferReason {
  std::optional<std::string> offer_id;
  std::optional<std::string> offer_name;
  std::int32_t count = 0;
  double total_amount = 0;
};
constexpr auto json_record(std::type_identity<OfferReason>) {
  using R = OfferReason;
  return json::record<R>("OfferReason", models::column("offer_id", &R::offer_id),
                         models::column("offer_name", &R::offer_name), models::column("count", &R::count),
                         models::column("total_amount", &R::total_amount));
}

struct ManualType {
  std::optional<std::string> discount_type;
  std::int32_t count = 0;
  double total_amount = 0;
};
constexpr auto json_record(std::type_identity<ManualType>) {
  using R = ManualType;
  return json::record<R>("ManualType", models::column("discount_type", &R::discount_type),
                         models::column("count", &R::count), models::column("total_amount", &R::total_amount));
}

struct DiscountTotals {
  double manual = 0;
  double offer = 0;
  std::int32_t orders = 0;
};
constexpr auto json_record(std::type_identity<DiscountTotals>) {
  using R = DiscountTotals;
  return json::record<R>("DiscountTotals", models::column("manual", &R::manual), models::column("offer", &R::offer),
                         models::column("orders", &R::orders));
}

struct GrossBeforeDiscount {
  double gross = 0;
};
constexpr auto json_record(std::type_identity<GrossBeforeDiscount>) {
  return json::record<GrossBeforeDiscount>("GrossBeforeDiscount",
                                           models::column("gross", &GrossBeforeDiscount::gross));
}

// The hour and weekday of the instant in local time; NULL for no time.
#define LOCAL_HOUR(AT) TAVOLYN_SQL_LOCAL_HOUR(AT)

constexpr const char* kHourlySales =
    "SELECT CAST(substr(created_at, 12, 2) AS INTEGER) AS hour, COUNT(*) AS order_count, "
    "COALESCE(SUM(grand_total), 0) AS amount FROM orders WHERE business_date = ?1 AND " TAVOLYN_SETTLED("orders.")
    " GROUP BY hour ORDER BY hour";

// A sale's figures kept per business date and local hour and weekday of its
// instant, per table, and per table and hour (commands/reports/report_figures.hpp).
// The weekday and hour come from one conversion to local time (db/local_time.hpp);
// the LIMIT keeps SQLite from copying the conversion into both.
#define DAY_HOURS                                                                                           \
  "SELECT day, (CAST(substr(local, 1, 1) AS INTEGER) + 6) % 7 AS weekday, CAST(substr(local, 3, 2) AS "    \
  "INTEGER) AS hour, order_type, COUNT(*) AS orders, SUM(grand_total) AS amount FROM (SELECT "            \
  "o.business_date AS day, strftime('%w %H', o.created_at, " TAVOLYN_SQL_LOCAL("o.created_at") ") AS "   \
  "local, o.order_type, o.grand_total FROM " TAVOLYN_RAW_FROM("orders", "o") " WHERE " TAVOLYN_SETTLED("o.") \
  " LIMIT -1) GROUP BY day, weekday, hour, order_type"
#define HOUR_FIGURES                                                                                        \
  "WITH figures AS (SELECT f.weekday, f.hour, f.order_type, f.orders, f.amount FROM "                     \
  TAVOLYN_FRESH_FIGURES("report_day_hours") " UNION ALL SELECT weekday, hour, order_type, orders, amount "  \
  "FROM (" DAY_HOURS ")) "
// AVG as sums and counts: the dining time counts the dine-in orders with both times.
#define DAY_TABLES                                                                                          \
  "SELECT o.business_date AS day, o.table_number, COUNT(o.id) AS orders, SUM(o.grand_total) AS revenue, "  \
  "COUNT(o.grand_total) AS priced, SUM(o.covers) AS covers_sum, COUNT(o.covers) AS covers_count, "         \
  "SUM(" DINING_TIME ") AS dining_sum, COUNT(" DINING_TIME ") AS dining_count FROM "                       \
  TAVOLYN_RAW_FROM("orders", "o") " WHERE " TAVOLYN_SETTLED("o.") " AND o.table_number IS NOT NULL "            \
  "GROUP BY o.business_date, o.table_number"
#define DINING_TIME                                                                                         \
  "CASE WHEN o.order_type = 'dine_in' AND o.updated_at IS NOT NULL AND o.created_at IS NOT NULL THEN "     \
  "(julianday(o.updated_at) - julianday(o.created_at)) * 24 * 60 ELSE NULL END"
#define TABLE_FIGURES                                                                                       \
  "WITH figures AS (SELECT f.business_date AS day, f.table_number, f.orders, f.revenue, f.priced, "       \
  "f.covers_sum, f.covers_count, f.dining_sum, f.dining_count FROM " TAVOLYN_FRESH_FIGURES("report_day_tables") \
  " UNION ALL SELECT day, table_number, orders, revenue, priced, covers_sum, covers_count, dining_sum, "   \
  "dining_count FROM (" DAY_TABLES ")) "
#define TABLE_AVERAGES                                                                                      \
  "COALESCE(CAST(SUM(f.revenue) AS REAL) / SUM(f.priced), 0) AS average_order_value, "                    \
  "COALESCE(CAST(SUM(f.covers_sum) AS REAL) / SUM(f.covers_count), 0) AS average_covers, "
#define DINING_MINUTES "COALESCE(CAST(SUM(f.dining_sum) AS REAL) / SUM(f.dining_count), 0)"
#define DAY_TABLE_HOURS                                                                                     \
  "SELECT o.business_date AS day, o.table_number, " LOCAL_HOUR("o.created_at") " AS hour, COUNT(*) AS "   \
  "orders, SUM(o.grand_total) AS amount FROM " TAVOLYN_RAW_FROM("orders", "o") " WHERE " TAVOLYN_SETTLED("o.") \
  " AND o.order_type = 'dine_in' AND o.table_number IS NOT NULL "                                           \
  "GROUP BY o.business_date, o.table_number, hour"

constexpr const char* kHourlyDistribution =
    HOUR_FIGURES "SELECT hour, SUM(orders) AS order_count, COALESCE(SUM(amount), 0) AS amount FROM figures "
                 "GROUP BY hour ORDER BY hour";

constexpr const char* kHeatmap =
    HOUR_FIGURES "SELECT weekday AS day_of_week, hour, SUM(orders) AS order_count, COALESCE(SUM(amount), 0) AS "
                 "amount FROM figures GROUP BY weekday, hour ORDER BY weekday, hour";

// ?3 NULL lists every table; a text, even the empty one, only its section's.
constexpr const char* kTables =
    TABLE_FIGURES "SELECT t.id AS table_id, t.table_number, t.section, COALESCE(SUM(f.orders), 0) AS total_orders, "
                  "COALESCE(SUM(f.revenue), 0) AS total_revenue, " TABLE_AVERAGES
                  "COUNT(DISTINCT f.day) AS turnover_count, " DINING_MINUTES " AS dining_minutes FROM tables t "
                  "LEFT JOIN figures f ON t.table_number = f.table_number WHERE (?3 IS NULL OR t.section = ?3) "
                  "GROUP BY t.id, t.table_number, t.section ORDER BY COALESCE(SUM(f.revenue), 0) DESC";

constexpr const char* kSections =
    TABLE_FIGURES "SELECT t.section, COUNT(DISTINCT t.id) AS total_tables, COALESCE(SUM(f.orders), 0) AS "
                  "total_orders, COALESCE(SUM(f.revenue), 0) AS total_revenue, "
                  "COALESCE(CAST(SUM(f.revenue) AS REAL) / SUM(f.priced), 0) AS average_order_value, "
                  DINING_MINUTES " AS dining_minutes, CASE WHEN COUNT(DISTINCT t.id) > 0 THEN "
                  "COALESCE(SUM(f.revenue), 0) / COUNT(DISTINCT t.id) ELSE 0 END AS revenue_per_table FROM tables t "
                  "LEFT JOIN figures f ON t.table_number = f.table_number GROUP BY t.section "
                  "ORDER BY COALESCE(SUM(f.revenue), 0) DESC";

constexpr const char* kPeakHours =
    HOUR_FIGURES "SELECT hour, SUM(orders) AS order_count, COALESCE(SUM(amount), 0) AS amount FROM figures "
                 "WHERE order_type = 'dine_in' GROUP BY hour ORDER BY SUM(orders) DESC LIMIT 5";

constexpr const char* kSectionPeakHours =
    "WITH figures AS (SELECT f.table_number, f.hour, f.orders, f.amount FROM "
    TAVOLYN_FRESH_FIGURES("report_day_table_hours") " UNION ALL SELECT table_number, hour, orders, amount FROM ("
    DAY_TABLE_HOURS ")) SELECT t.section, f.hour, SUM(f.orders) AS order_count, COALESCE(SUM(f.amount), 0) AS "
    "amount FROM figures f JOIN tables t ON f.table_number = t.table_number GROUP BY t.section, f.hour "
    "ORDER BY t.section, SUM(f.orders) DESC, f.hour DESC";

// The same figures' rows as they are, for their sums made in C++
// (section_peak_hours below).
constexpr const char* kTableHourRows =
    "SELECT f.table_number, f.hour, f.orders, f.amount FROM " TAVOLYN_FRESH_FIGURES("report_day_table_hours")
    " UNION ALL SELECT table_number, hour, orders, amount FROM (" DAY_TABLE_HOURS ")";
constexpr const char* kTableSections = "SELECT table_number, section FROM tables";

constexpr const char* kKeepHours =
    "INSERT INTO report_day_hours (business_date, weekday, hour, order_type, orders, amount) SELECT day, weekday, "
    "hour, order_type, orders, amount FROM (" DAY_HOURS ")";
constexpr const char* kKeepTables =
    "INSERT INTO report_day_tables (business_date, table_number, orders, revenue, priced, covers_sum, covers_count, "
    "dining_sum, dining_count) SELECT day, table_number, orders, revenue, priced, covers_sum, covers_count, "
    "dining_sum, dining_count FROM (" DAY_TABLES ")";
constexpr const char* kKeepTableHours =
    "INSERT INTO report_day_table_hours (business_date, table_number, hour, orders, amount) SELECT day, "
    "table_number, hour, orders, amount FROM (" DAY_TABLE_HOURS ")";

// The same days' sales one by one, for their hours' figures summed in C++:
// what DAY_HOURS groups, per sale.
constexpr const char* kHourSales =
    "SELECT day, (weekday + 6) % 7, hour, order_type, grand_total FROM (SELECT o.business_date AS day, "
    TAVOLYN_SQL_LOCAL_WEEKDAY("o.created_at") " AS weekday, " TAVOLYN_SQL_LOCAL_HOUR("o.created_at") " AS hour, "
    "o.order_type, o.grand_total FROM " TAVOLYN_RAW_FROM("orders", "o") " WHERE " TAVOLYN_SETTLED("o.")
    " LIMIT -1)";
// The same days' sales at a table read once, for both kinds of figures
// summed in C++: what DAY_TABLES and DAY_TABLE_HOURS group, per order.
constexpr const char* kTableSales =
    "SELECT o.business_date, o.table_number, o.id IS NOT NULL, o.grand_total, o.covers, " DINING_TIME ", "
    "o.order_type = 'dine_in', CASE WHEN o.order_type = 'dine_in' THEN " LOCAL_HOUR("o.created_at") " END FROM "
    TAVOLYN_RAW_FROM("orders", "o") " WHERE " TAVOLYN_SETTLED("o.") " AND o.table_number IS NOT NULL";

#undef DAY_TABLE_HOURS
#undef TABLE_AVERAGES
#undef TABLE_FIGURES
#undef DINING_TIME
#undef DAY_TABLES
#undef HOUR_FIGURES
#undef DAY_HOURS

// A sale's discounts kept per business date, reason and type, and its
// offers' per business date and offer (commands/reports/report_figures.hpp).
// The manual discounts are the bill's and the lines' own, as the Z counts
// them (reports/sale_figures.hpp). Each discount keeps its own reason and
// type: the bill's those of the order, a line's those it was given with (a
// comp's its comp reason), so an item discount never counts under the
// bill's reason. A sale gives one row of its whole figures, under no reason
// and type, and a row of its manual discounts per reason and type it has
// (`part`); `first` marks the one of them that counts the order under its
// reason, whatever the types. Each order's lines are read once (the sales
// are made once), and the reason and type, which no index holds, are looked
// up only for the bills and lines with a discount, instead of a year's rows
// one by one.
#define LINE_LOG(li, COLUMN)                                                                                     \
  "(SELECT dl." COLUMN " FROM discount_logs dl INDEXED BY idx_discount_logs_item WHERE dl.order_item_id = " li \
  "id ORDER BY dl.created_at DESC, dl.rowid DESC LIMIT 1)"
#define LINE_REASON(li) \
  "CASE WHEN " li "is_comp = 1 THEN NULLIF(" li "comp_reason, '') ELSE NULLIF(" LINE_LOG(li, "reason_text") ", '') END"
#define LINE_TYPE(li) \
  "CASE WHEN " li "is_comp = 1 THEN 'comp' ELSE COALESCE(" LINE_LOG(li, "discount_type") ", 'item') END"
#define BILL_ONLY(COLUMN) "(SELECT r." COLUMN " FROM orders r WHERE r.rowid = sale.order_row)"
// Each sale's columns that its discounts and gross are made of, and its
// lines' own discounts.
#define SETTLED_SALES                                                                                          \
  "SELECT o.rowid AS order_row, o.business_date, o.discount_amount, o.offer_discount_amount, o.subtotal, "    \
  "o.service_charge, o.packaging_charge, o.tax_amount, o.vat_amount, o.round_off, "                          \
  TAVOLYN_LINE_DISCOUNTS("o.") " AS line_discount FROM " TAVOLYN_RAW_FROM("orders", "o") " WHERE "             \
  TAVOLYN_SETTLED("o.")
// Each sale's manual discounts, the bill's and each discounted line's, per
// reason and type.
#define MANUAL_PARTS                                                                                           \
  "parts AS (SELECT order_row, business_date AS day, " BILL_ONLY("discount_reason") " AS discount_reason, "   \
  BILL_ONLY("discount_type") " AS discount_type, discount_amount AS amount, 0 AS line FROM sale WHERE "        \
  "discount_amount > 0 UNION ALL SELECT sale.order_row, sale.business_date, " LINE_REASON("li.") ", "         \
  LINE_TYPE("li.") ", li.discount_amount, 1 FROM sale CROSS JOIN order_items li INDEXED BY "                  \
  "idx_order_items_discounted ON li.order_id = " BILL_ONLY("id") " AND li.discount_amount != 0 "               \
  "WHERE sale.line_discount != 0), grouped AS (SELECT order_row, day, discount_reason, discount_type, "        \
  "SUM(amount) AS part, MIN(line) AS line FROM parts GROUP BY order_row, discount_reason, discount_type) "
// Each sale's day, reason, type and discounts, as the days' figures group them.
#define DAY_DISCOUNTED_SALES                                                                                   \
  "SELECT * FROM (WITH sale AS MATERIALIZED (" SETTLED_SALES "), " MANUAL_PARTS                               \
  "SELECT sale.business_date AS day, NULL AS discount_reason, NULL AS discount_type, "                        \
  TAVOLYN_SALE_MANUAL_DISCOUNT("sale.", "sale.line_discount") " AS manual, "                                   \
  TAVOLYN_SALE_OFFER_DISCOUNT("sale.") " AS offer, " TAVOLYN_SALE_GROSS("sale.", "sale.line_discount")         \
  " AS gross, NULL AS part, NULL AS first FROM sale UNION ALL SELECT day, discount_reason, discount_type, "    \
  "NULL, NULL, NULL, part, ROW_NUMBER() OVER (PARTITION BY order_row, discount_reason ORDER BY line, "         \
  "discount_type) = 1 FROM grouped)"
// The sales of a day with a discount on a line, which the index of
// discounted bills does not hold.
#define DAY_LINE_DISCOUNTED                                                                                    \
  "SELECT o.business_date AS day, o.id AS order_id, o.rowid AS order_row FROM " TAVOLYN_RAW_FROM("orders", "o") " WHERE "           \
  TAVOLYN_SETTLED("o.") " AND EXISTS (SELECT 1 FROM order_items li INDEXED BY idx_order_items_discounted "     \
  "WHERE li.order_id = o.id AND li.discount_amount != 0)"
#define DAY_DISCOUNTS                                                                                          \
  "SELECT day, discount_reason, discount_type, "                                                               \
  "SUM(CASE WHEN manual > 0 OR offer > 0 THEN 1 ELSE 0 END) AS discounted, "                                   \
  "SUM(CASE WHEN manual > 0 OR offer > 0 THEN manual END) AS discounted_manual, "                              \
  "SUM(CASE WHEN manual > 0 OR offer > 0 THEN offer END) AS discounted_offer, "                                \
  "SUM(CASE WHEN part > 0 THEN 1 ELSE 0 END) AS manual_count, "                                                \
  "SUM(CASE WHEN part > 0 THEN part END) AS manual_amount, "                                                   \
  "SUM(CASE WHEN part > 0 AND first = 1 THEN 1 ELSE 0 END) AS reason_count, "                                  \
  "SUM(CASE WHEN offer > 0 THEN 1 ELSE 0 END) AS offer_count, SUM(gross) AS gross FROM ("                      \
  DAY_DISCOUNTED_SALES ") GROUP BY day, discount_reason, discount_type"
#define DISCOUNT_COLUMNS                                                                                       \
  "discount_reason, discount_type, discounted, discounted_manual, discounted_offer, manual_count, "           \
  "manual_amount, offer_count, gross, reason_count"
#define DISCOUNT_FIGURES                                                                                       \
  "WITH figures AS (SELECT f.business_date AS day, " DISCOUNT_COLUMNS " FROM "                                \
  TAVOLYN_FRESH_FIGURES("report_day_discounts") " UNION ALL SELECT day, " DISCOUNT_COLUMNS " FROM ("          \
  DAY_DISCOUNTS ")) "
// An order with two offer rows counts once in each, with its whole discount.
#define DAY_OFFERS                                                                                             \
  "SELECT o.business_date AS day, o.offer_id, oo.offer_name, COUNT(*) AS count, "                             \
  "SUM(o.offer_discount_amount) AS total_amount FROM " TAVOLYN_RAW_FROM("orders", "o")                        \
  " LEFT JOIN order_offers oo ON o.id = oo.order_id WHERE " TAVOLYN_SETTLED("o.") " "                        \
  "AND o.offer_discount_amount > 0 GROUP BY o.business_date, o.offer_id, oo.offer_name"

constexpr const char* kDiscountTotals =
    DISCOUNT_FIGURES "SELECT COALESCE(SUM(discounted_manual), 0) AS manual, COALESCE(SUM(discounted_offer), 0) AS "
                     "offer, COALESCE(SUM(discounted), 0) AS orders FROM figures";

constexpr const char* kManualReasons =
    DISCOUNT_FIGURES "SELECT discount_reason, SUM(reason_count) AS count, SUM(manual_amount) AS total_amount "
                     "FROM figures GROUP BY discount_reason HAVING SUM(manual_count) > 0 "
                     "ORDER BY SUM(manual_amount) DESC";

constexpr const char* kOfferReasons =
    "WITH figures AS (SELECT f.offer_id, f.offer_name, f.count, f.total_amount FROM "
    TAVOLYN_FRESH_FIGURES("report_day_discount_offers") " UNION ALL SELECT offer_id, offer_name, count, "
    "total_amount FROM (" DAY_OFFERS ")) SELECT offer_id, offer_name, SUM(count) AS count, SUM(total_amount) AS "
    "total_amount FROM figures GROUP BY offer_id, offer_name ORDER BY SUM(total_amount) DESC";

constexpr const char* kManualTypes =
    DISCOUNT_FIGURES "SELECT discount_type, SUM(manual_count) AS count, SUM(manual_amount) AS total_amount "
                     "FROM figures GROUP BY discount_type HAVING SUM(manual_count) > 0 "
                     "ORDER BY SUM(manual_amount) DESC";

constexpr const char* kOfferOrders =
    DISCOUNT_FIGURES "SELECT 0 AS manual, 0 AS offer, COALESCE(SUM(offer_count), 0) AS orders FROM figures";

// An order's discount is the whole of it: the bill's, its lines' and its
// offers'; its share is of what its lines came to before any of them (0
// when that was nothing): the subtotal, which the lines' own discounts
// already left, with those put back, but never the bill's, which the
// subtotal never held. Its reason is each of its manual reasons, or its
// offer's name, or "Manual + Offer" for both, looked up for the ten alone.
// The discounted sales are found through the index of discounted bills and
// the days' sales with a discounted line, never among every sale of the
// range, and each one's lines are summed once.
constexpr const char* kTopDiscounted =
    "WITH candidates AS (SELECT o.rowid AS order_row FROM orders o WHERE o.business_date BETWEEN ?1 AND ?2 AND "
    "(o.discount_amount > 0 OR o.offer_discount_amount > 0) UNION SELECT o.rowid FROM (SELECT f.order_id FROM "
    TAVOLYN_FRESH_FIGURES("report_day_line_discounts") ") k CROSS JOIN orders o ON o.id = k.order_id "
    "UNION SELECT order_row FROM (" DAY_LINE_DISCOUNTED ")), "
    "sale AS (SELECT o.id, o.order_number, o.business_date, o.grand_total, o.subtotal, o.discount_amount, "
    "o.offer_discount_amount, o.discount_reason, " TAVOLYN_LINE_DISCOUNTS("o.") " AS line_discount FROM "
    "candidates c CROSS JOIN orders o ON o.rowid = c.order_row WHERE " TAVOLYN_SETTLED("o.") " LIMIT -1), "
    "top AS (SELECT *, " TAVOLYN_SALE_MANUAL_DISCOUNT("", "line_discount") " AS manual, "
    TAVOLYN_SALE_DISCOUNT("", "line_discount") " AS total_disc FROM sale WHERE "
    TAVOLYN_SALE_MANUAL_DISCOUNT("", "line_discount") " > 0 OR offer_discount_amount > 0 "
    "ORDER BY total_disc DESC LIMIT 10) "
    "SELECT id, order_number, business_date, grand_total, total_disc, "
    "COALESCE(total_disc / NULLIF(subtotal + line_discount, 0) * 100, 0) AS disc_percent, "
    "CASE WHEN offer_discount_amount > 0 AND manual > 0 THEN 'Manual + Offer' "
    "WHEN offer_discount_amount > 0 THEN (SELECT offer_name FROM order_offers WHERE order_id = top.id LIMIT 1) "
    "ELSE (SELECT group_concat(reason, ' + ') FROM (SELECT top.discount_reason AS reason WHERE "
    "top.discount_amount > 0 UNION SELECT " LINE_REASON("li.") " FROM order_items li INDEXED BY "
    "idx_order_items_discounted WHERE li.order_id = top.id AND li.discount_amount != 0)) END "
    "AS reason FROM top ORDER BY total_disc DESC";

constexpr const char* kGrossBeforeDiscount =
    DISCOUNT_FIGURES "SELECT COALESCE(SUM(gross), 0) AS gross FROM figures";

constexpr const char* kDiscountDays =
    DISCOUNT_FIGURES "SELECT day AS date, COALESCE(SUM(discounted_manual), 0) AS discount_amount, "
                     "COALESCE(SUM(discounted_offer), 0) AS offer_discount_amount, SUM(discounted) AS order_count "
                     "FROM figures GROUP BY day HAVING SUM(discounted) > 0 ORDER BY date ASC";

constexpr const char* kKeepDiscounts =
    "INSERT INTO report_day_discounts (business_date, " DISCOUNT_COLUMNS ") SELECT day, " DISCOUNT_COLUMNS
    " FROM (" DAY_DISCOUNTS ")";
// The same days' sales one by one with their figures, for their sums made
// in C++, and a row of those sums.
constexpr const char* kDiscountedSales = DAY_DISCOUNTED_SALES;
constexpr const char* kInsertDiscounts =
    "INSERT INTO report_day_discounts (business_date, " DISCOUNT_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11)";
constexpr const char* kKeepLineDiscounted =
    "INSERT INTO report_day_line_discounts (business_date, order_id) SELECT day, order_id FROM ("
    DAY_LINE_DISCOUNTED ")";
constexpr const char* kKeepOffers =
    "INSERT INTO report_day_discount_offers (business_date, offer_id, offer_name, count, total_amount) "
    "SELECT day, offer_id, offer_name, count, total_amount FROM (" DAY_OFFERS ")";

#undef DAY_OFFERS
#undef DISCOUNT_FIGURES
#undef DISCOUNT_COLUMNS
#undef DAY_DISCOUNTS
#undef DAY_LINE_DISCOUNTED
#undef DAY_DISCOUNTED_SALES
#undef MANUAL_PARTS
#undef SETTLED_SALES
#undef BILL_ONLY
#undef LINE_TYPE
#undef LINE_REASON
#undef LINE_LOG
#undef DINING_MINUTES
#undef LOCAL_HOUR

double share_of(double part, double whole) { return whole > 0 ? part / whole * 100 : 0; }

template <class Row>
void by_amount_stably(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.total_amount > b.total_amount; });
}

// The sections' peak hours of kSectionPeakHours, summed in C++ from the
// figures' rows: the statement copied a year's 20,000 rows of tables per hour
// aside and sorted them twice, most of the tables report's time. Nothing
// where a row could be read otherwise than SQL reads it (a value of another
// type than the figures are made with, a count past what the answer holds)
// or a statement fails: the statement answers then.
std::optional<std::vector<models::SectionPeakHour>> section_peak_hours_summed(db::Connection& conn,
                                                                             const std::string& start_date,
                                                                             const std::string& end_date,
                                                                             const std::string& stale_json,
                                                                             std::int64_t variant) {
  using figures::SqlSum;
  using figures::view_of;
  // Each table's section as its place among the sections, which are few;
  // a year's rows are summed into a cell per section and hour.
  figures::Texts sections;
  std::unordered_map<std::string, std::int32_t> section_of;
  enum SectionColumn : int { kSectionTable, kSection };
  auto tables = conn.prepare_cached(kTableSections);
  if (!tables) return std::nullopt;
  for (sqlite3_stmt* row = tables->raw();;) {
    auto stepped = tables->step();
    if (!stepped) return std::nullopt;
    if (!*stepped) break;
    if (sqlite3_column_type(row, kSectionTable) != SQLITE_TEXT || sqlite3_column_type(row, kSection) != SQLITE_TEXT) {
      return std::nullopt;
    }
    section_of.try_emplace(std::string(view_of(row, kSectionTable)), sections.place_of(view_of(row, kSection)));
  }
  constexpr std::int64_t kHours = 24;
  struct Cell {
    bool any = false;
    SqlSum orders, amount;
  };
  std::vector<Cell> cells(sections.size() * kHours);
  // A day's rows of one table follow each other: its section is looked up once for them.
  std::string last_table;
  std::int32_t last_section = -1;
  enum TableHourColumn : int { kHourTable, kTableHour, kHourOrders, kHourAmount };
  auto read = conn.prepare_cached(kTableHourRows);
  if (!read || !read->bind_all(start_date, end_date, nullptr, stale_json, variant)) return std::nullopt;
  for (sqlite3_stmt* row = read->raw();;) {
    auto stepped = read->step();
    if (!stepped) return std::nullopt;
    if (!*stepped) break;
    if (sqlite3_column_type(row, kHourTable) != SQLITE_TEXT || sqlite3_column_type(row, kTableHour) != SQLITE_INTEGER ||
        sqlite3_column_type(row, kHourOrders) != SQLITE_INTEGER || !figures::is_number_or_null(row, kHourAmount)) {
      return std::nullopt;
    }
    const std::string_view table = view_of(row, kHourTable);
    if (table != last_table || last_table.empty()) {
      last_table = table;
      const auto found = section_of.find(last_table);
      last_section = found == section_of.end() ? -1 : found->second;
    }
    if (last_section < 0) continue;
    const std::int64_t hour = sqlite3_column_int64(row, kTableHour);
    // An hour no clock gives is left to the statement.
    if (hour < 0 || hour >= kHours) return std::nullopt;
    Cell& cell = cells[static_cast<std::size_t>(last_section * kHours + hour)];
    cell.any = true;
    cell.orders.add(SqlSum::of(row, kHourOrders));
    cell.amount.add(SqlSum::of(row, kHourAmount));
    if (cell.orders.overflow || cell.amount.overflow) return std::nullopt;
  }
  std::vector<models::SectionPeakHour> out;
  for (std::int32_t section = 0; section < static_cast<std::int32_t>(sections.size()); ++section) {
    for (std::int32_t hour = 0; hour < kHours; ++hour) {
      const Cell& cell = cells[static_cast<std::size_t>(section * kHours + hour)];
      if (!cell.any) continue;
      const std::int64_t orders = cell.orders.whole;
      if (orders < INT32_MIN || orders > INT32_MAX) return std::nullopt;
      out.push_back({sections[section], hour, static_cast<std::int32_t>(orders), cell.amount.real});
    }
  }
  // Each section's hours with the most orders first, and of as many the later first, as the statement orders them.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.section != b.section) return a.section < b.section;
    return a.order_count != b.order_count ? a.order_count > b.order_count : a.hour > b.hour;
  });
  return out;
}

Result<std::vector<models::SectionPeakHour>> section_peak_hours(db::Connection& conn, const std::string& start_date,
                                                                const std::string& end_date,
                                                                const std::string& stale_json, std::int64_t variant) {
  if (auto summed = section_peak_hours_summed(conn, start_date, end_date, stale_json, variant)) {
    return std::move(*summed);
  }
  return read_rows<models::SectionPeakHour>(conn, kSectionPeakHours, UnreadRow::skip, "", start_date, end_date,
                                            nullptr, stale_json, variant);
}

}  // namespace

Result<std::vector<models::HourlySalesRow>> get_hourly_sales(db::Connection& conn, const Services&, const Actor&,
                                                             const std::string& date) {
  return read_rows<models::HourlySalesRow>(conn, kHourlySales, UnreadRow::fail, "Failed to parse hourly sales: ",
                                           date);
}

namespace figures {

namespace {

// A day's sales in a local hour of a weekday, per order type, as DAY_HOURS
// sums them.
struct HourSums {
  std::int64_t orders = 0;
  SqlSum amount;
};

enum HourColumn : int { kHourDay, kWeekday, kLocalHour, kOrderType, kAmount };

// The hours' figures of the days in ?4 from one read of their sales,
// grouped in C++: SQL's GROUP BY sorted each day's sales first. Days with a
// sale SQL would read otherwise (a text or blob where it sums or groups
// numbers) are summed by kKeepHours instead.
db::DbResult<void> keep_hours(db::Connection& conn, const std::string& days_json) {
  auto read = TRY(conn.prepare_cached(kHourSales));
  TRY(read.bind_all(nullptr, nullptr, nullptr, days_json));
  Texts days, types;
  using Key = std::tuple<std::int32_t, std::optional<std::int64_t>, std::optional<std::int64_t>, std::int32_t>;
  std::map<Key, HourSums> sums;
  sqlite3_stmt* row = read.raw();
  while (TRY(read.step())) {
    if (sqlite3_column_type(row, kHourDay) != SQLITE_TEXT || sqlite3_column_type(row, kOrderType) != SQLITE_TEXT ||
        !is_whole_or_null(row, kWeekday) || !is_whole_or_null(row, kLocalHour) || !is_number_or_null(row, kAmount)) {
      TRY(read.reset());
      return run_day_statements(conn, {kKeepHours}, days_json);
    }
    HourSums& sum = sums[{days.place_of(view_of(row, kHourDay)), whole_or_null(row, kWeekday),
                          whole_or_null(row, kLocalHour), types.place_of(view_of(row, kOrderType))}];
    ++sum.orders;
    sum.amount.add(SqlSum::of(row, kAmount));
    if (sum.amount.overflow) return err(sum_overflow());
  }
  auto insert = TRY(conn.prepare_cached(
      "INSERT INTO report_day_hours (business_date, weekday, hour, order_type, orders, amount) VALUES (?1, ?2, ?3, "
      "?4, ?5, ?6)"));
  sqlite3_stmt* s = insert.raw();
  for (const auto& [key, sum] : sums) {
    const auto& [day, weekday, hour, type] = key;
    bind_text(s, 1, days[day]);
    bind_whole_or_null(s, 2, weekday);
    bind_whole_or_null(s, 3, hour);
    bind_text(s, 4, types[type]);
    sqlite3_bind_int64(s, 5, sum.orders);
    sum.amount.bind(s, 6);
    TRY(insert.step());
    TRY(insert.reset());
  }
  return {};
}

}  // namespace

db::DbResult<void> refresh_floor_hours(db::Connection& conn, const std::string& days_json) {
  TRY(run_day_statements(conn, {TAVOLYN_FORGET_DAYS("report_day_hours")}, days_json));
  return keep_hours(conn, days_json);
}

namespace {

// A day's sales at a table, as DAY_TABLES sums them.
struct TableSums {
  std::int64_t orders = 0;
  SqlSum revenue;
  std::int64_t priced = 0;
  SqlSum covers;
  std::int64_t covers_count = 0;
  SqlSum dining;
  std::int64_t dining_count = 0;
};

// And a day's dinners at a table in an hour, as DAY_TABLE_HOURS sums them.
struct TableHourSums {
  std::int64_t orders = 0;
  SqlSum amount;
};

enum TableColumn : int { kDay, kTable, kHasId, kTotal, kCovers, kDining, kDineIn, kHour };

// Whether a sale's columns are what the C++ sums take: texts where SQL
// groups, numbers or NULL where it sums, an hour or none.
bool plain_table_sale(sqlite3_stmt* row) {
  if (sqlite3_column_type(row, kDay) != SQLITE_TEXT || sqlite3_column_type(row, kTable) != SQLITE_TEXT) return false;
  return is_number_or_null(row, kTotal) && is_number_or_null(row, kCovers) && is_number_or_null(row, kDining) &&
         is_whole_or_null(row, kHour);
}

// Both kinds of table figures of the days in ?4 from one read of their
// sales, grouped in C++: the two statements read the days' sales twice and
// sorted each. Days with a sale SQL would read otherwise are summed by the
// statements instead.
db::DbResult<void> keep_tables(db::Connection& conn, const std::string& days_json) {
  auto read = TRY(conn.prepare_cached(kTableSales));
  TRY(read.bind_all(nullptr, nullptr, nullptr, days_json));
  Texts days, tables;
  std::map<std::pair<std::int32_t, std::int32_t>, TableSums> per_table;
  std::map<std::tuple<std::int32_t, std::int32_t, std::optional<std::int64_t>>, TableHourSums> per_hour;
  sqlite3_stmt* row = read.raw();
  while (TRY(read.step())) {
    if (!plain_table_sale(row)) {
      TRY(read.reset());
      return run_day_statements(conn, {kKeepTables, kKeepTableHours}, days_json);
    }
    const std::int32_t day = days.place_of(view_of(row, kDay));
    const std::int32_t table = tables.place_of(view_of(row, kTable));
    TableSums& t = per_table[{day, table}];
    if (sqlite3_column_int64(row, kHasId) != 0) ++t.orders;
    const SqlSum total = SqlSum::of(row, kTotal);
    t.revenue.add(total);
    if (total.any) ++t.priced;
    const SqlSum covers = SqlSum::of(row, kCovers);
    t.covers.add(covers);
    if (covers.any) ++t.covers_count;
    const SqlSum dining = SqlSum::of(row, kDining);
    t.dining.add(dining);
    if (dining.any) ++t.dining_count;
    if (t.revenue.overflow || t.covers.overflow || t.dining.overflow) return err(sum_overflow());
    if (sqlite3_column_int64(row, kDineIn) == 0) continue;
    TableHourSums& h = per_hour[{day, table, whole_or_null(row, kHour)}];
    ++h.orders;
    h.amount.add(total);
    if (h.amount.overflow) return err(sum_overflow());
  }
  auto insert = TRY(conn.prepare_cached(
      "INSERT INTO report_day_tables (business_date, table_number, orders, revenue, priced, covers_sum, covers_count, "
      "dining_sum, dining_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  sqlite3_stmt* s = insert.raw();
  for (const auto& [key, sum] : per_table) {
    bind_text(s, 1, days[key.first]);
    bind_text(s, 2, tables[key.second]);
    sqlite3_bind_int64(s, 3, sum.orders);
    sum.revenue.bind(s, 4);
    sqlite3_bind_int64(s, 5, sum.priced);
    sum.covers.bind(s, 6);
    sqlite3_bind_int64(s, 7, sum.covers_count);
    sum.dining.bind(s, 8);
    sqlite3_bind_int64(s, 9, sum.dining_count);
    TRY(insert.step());
    TRY(insert.reset());
  }
  auto insert_hour = TRY(conn.prepare_cached(
      "INSERT INTO report_day_table_hours (business_date, table_number, hour, orders, amount) VALUES (?1, ?2, ?3, ?4, "
      "?5)"));
  s = insert_hour.raw();
  for (const auto& [key, sum] : per_hour) {
    const auto& [day, table, hour] = key;
    bind_text(s, 1, days[day]);
    bind_text(s, 2, tables[table]);
    bind_whole_or_null(s, 3, hour);
    sqlite3_bind_int64(s, 4, sum.orders);
    sum.amount.bind(s, 5);
    TRY(insert_hour.step());
    TRY(insert_hour.reset());
  }
  return {};
}

}  // namespace

db::DbResult<void> refresh_floor_tables(db::Connection& conn, const std::string& days_json) {
  TRY(run_day_statements(
      conn, {TAVOLYN_FORGET_DAYS("report_day_tables"), TAVOLYN_FORGET_DAYS("report_day_table_hours")}, days_json));
  return keep_tables(conn, days_json);
}

namespace {

// A day's sales of one reason and type, as DAY_DISCOUNTS sums them: a
// sale's whole row (under no reason) or one of its manual parts.
struct DiscountSums {
  std::int64_t discounted = 0;
  SqlSum discounted_manual;
  SqlSum discounted_offer;
  std::int64_t manual_count = 0;
  SqlSum manual_amount;
  std::int64_t offer_count = 0;
  SqlSum gross;
  std::int64_t reason_count = 0;
};

enum SaleColumn : int {
  kSaleDay,
  kSaleReason,
  kSaleType,
  kSaleManual,
  kSaleOffer,
  kSaleGross,
  kSalePart,
  kSaleFirst,
  kSaleColumns
};

// Whether a sale's row is what the C++ sums take: a text for its day, a
// text or NULL for its reason and type, numbers or NULL for its figures.
bool plain_discounted_sale(sqlite3_stmt* row) {
  if (sqlite3_column_type(row, kSaleDay) != SQLITE_TEXT) return false;
  for (const int column : {kSaleReason, kSaleType}) {
    const int type = sqlite3_column_type(row, column);
    if (type != SQLITE_TEXT && type != SQLITE_NULL) return false;
  }
  for (int column = kSaleManual; column < kSaleColumns; ++column) {
    if (!is_number_or_null(row, column)) return false;
  }
  return true;
}

// A number read above 0, as SQL compares it (NULL is not).
bool above_zero(const SqlSum& value) {
  if (!value.any) return false;
  return value.fraction ? value.real > 0 : value.whole > 0;
}

std::optional<std::string> text_or_none(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) == SQLITE_NULL) return std::nullopt;
  return std::string(view_of(row, column));
}

// The discount figures of the days in ?4 from one read of their sales,
// each sale's figures worked out once by the day's own formulas and grouped
// in C++: grouped by SQL, each sale's figures were worked out six times over
// and a year of them sorted first, about three times what reading them
// costs. Days with a sale SQL would read otherwise are summed by
// kKeepDiscounts instead.
db::DbResult<void> keep_discounts(db::Connection& conn, const std::string& days_json) {
  Texts days;
  // Per day, reason and type: NULL first and texts by their bytes, as SQL groups them.
  using Key = std::tuple<std::int32_t, std::optional<std::string>, std::optional<std::string>>;
  std::map<Key, DiscountSums> sums;
  {
    auto read = TRY(conn.prepare_cached(kDiscountedSales));
    TRY(read.bind_all(nullptr, nullptr, nullptr, days_json));
    sqlite3_stmt* row = read.raw();
    while (TRY(read.step())) {
      if (!plain_discounted_sale(row)) {
        TRY(read.reset());
        return run_day_statements(conn, {kKeepDiscounts}, days_json);
      }
      const SqlSum manual = SqlSum::of(row, kSaleManual);
      const SqlSum offer = SqlSum::of(row, kSaleOffer);
      const SqlSum part = SqlSum::of(row, kSalePart);
      const bool manual_off = above_zero(manual);
      const bool offer_off = above_zero(offer);
      DiscountSums& sum = sums[{days.place_of(view_of(row, kSaleDay)), text_or_none(row, kSaleReason),
                                text_or_none(row, kSaleType)}];
      if (manual_off || offer_off) {
        ++sum.discounted;
        sum.discounted_manual.add(manual);
        sum.discounted_offer.add(offer);
      }
      if (above_zero(part)) {
        ++sum.manual_count;
        sum.manual_amount.add(part);
        if (sqlite3_column_type(row, kSaleFirst) == SQLITE_INTEGER && sqlite3_column_int64(row, kSaleFirst) == 1) {
          ++sum.reason_count;
        }
      }
      if (offer_off) ++sum.offer_count;
      sum.gross.add(SqlSum::of(row, kSaleGross));
      for (const SqlSum* s : {&sum.discounted_manual, &sum.discounted_offer, &sum.manual_amount, &sum.gross}) {
        if (s->overflow) return err(sum_overflow());
      }
    }
  }
  auto insert = TRY(conn.prepare_cached(kInsertDiscounts));
  sqlite3_stmt* s = insert.raw();
  for (const auto& [key, sum] : sums) {
    const auto& [day, reason, type] = key;
    bind_text(s, 1, days[day]);
    bind_text_or_null(s, 2, reason);
    bind_text_or_null(s, 3, type);
    sqlite3_bind_int64(s, 4, sum.discounted);
    sum.discounted_manual.bind(s, 5);
    sum.discounted_offer.bind(s, 6);
    sqlite3_bind_int64(s, 7, sum.manual_count);
    sum.manual_amount.bind(s, 8);
    sqlite3_bind_int64(s, 9, sum.offer_count);
    sum.gross.bind(s, 10);
    sqlite3_bind_int64(s, 11, sum.reason_count);
    TRY(insert.step());
    TRY(insert.reset());
  }
  return {};
}

}  // namespace

db::DbResult<void> refresh_discounts(db::Connection& conn, const std::string& days_json) {
  TRY(run_day_statements(conn, {TAVOLYN_FORGET_DAYS("report_day_discounts")}, days_json));
  TRY(keep_discounts(conn, days_json));
  return run_day_statements(conn,
                            {TAVOLYN_FORGET_DAYS("report_day_discount_offers"), kKeepOffers,
                             TAVOLYN_FORGET_DAYS("report_day_line_discounts"), kKeepLineDiscounted},
                            days_json);
}

}  // namespace figures

Result<models::HourlyDistribution> get_hourly_distribution(db::Connection& conn, const Services& services,
                                                           const Actor&, const std::string& start_date,
                                                           const std::string& end_date) {
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free,
                                          family::floor_hours));
  const auto rows = TRY(read_rows<models::HourlySalesRow>(days.reader(conn), kHourlyDistribution, UnreadRow::skip, "", start_date,
                                                          end_date, nullptr, days.stale_json,
                                                          days.settings.variant()));
  models::HourlyDistribution out;
  out.start_date = start_date;
  out.end_date = end_date;
  out.hours.resize(24);
  for (std::int32_t h = 0; h < 24; ++h) out.hours[static_cast<std::size_t>(h)].hour = h;
  for (const auto& row : rows) {
    if (row.hour >= 0 && row.hour < 24) out.hours[static_cast<std::size_t>(row.hour)] = row;
  }
  for (const auto& hour : out.hours) {
    if (hour.amount > out.peak_amount) {
      out.peak_amount = hour.amount;
      out.peak_hour = hour.hour;
    }
  }
  out.total_days = days_in_range(start_date, end_date);
  refresh_later(services, days);
  return out;
}

Result<models::SalesHeatmap> get_sales_heatmap(db::Connection& conn, const Services& services, const Actor&,
                                               const std::string& start_date, const std::string& end_date) {
  models::SalesHeatmap out;
  out.start_date = start_date;
  out.end_date = end_date;
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free,
                                          family::floor_hours));
  out.cells = TRY(read_rows<models::HeatmapCell>(days.reader(conn), kHeatmap, UnreadRow::skip, "", start_date, end_date, nullptr,
                                                 days.stale_json, days.settings.variant()));
  for (const auto& cell : out.cells) {
    out.max_amount = std::max(out.max_amount, cell.amount);
    out.max_orders = std::max(out.max_orders, cell.order_count);
  }
  out.total_days = days_in_range(start_date, end_date);
  refresh_later(services, days);
  return out;
}

Result<models::TableReport> get_table_report(db::Connection& conn, const Services& services, const Actor&,
                                             const std::string& start_date, const std::string& end_date,
                                             const std::optional<std::string>& section) {
  models::TableReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free,
                                          family::floor_tables | family::floor_hours));
  const std::int64_t variant = days.settings.variant();
  out.tables = TRY(read_rows<models::TablePerformance>(days.reader(conn), kTables, UnreadRow::skip, "", start_date, end_date,
                                                       section, days.stale_json, variant));
  out.sections = TRY(read_rows<models::SectionPerformance>(days.reader(conn), kSections, UnreadRow::skip, "", start_date,
                                                           end_date, nullptr, days.stale_json, variant));
  out.peak_hours = TRY(read_rows<models::HourlySalesRow>(days.reader(conn), kPeakHours, UnreadRow::skip, "", start_date, end_date,
                                                         nullptr, days.stale_json, variant));
  out.section_peak_hours =
      TRY(section_peak_hours(days.reader(conn), start_date, end_date, days.stale_json, variant));
  refresh_later(services, days);
  return out;
}

Result<models::DiscountReport> get_discount_report(db::Connection& conn, const Services& services, const Actor&,
                                                   const std::string& start_date, const std::string& end_date) {
  models::DiscountReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free,
                                          family::discounts));
  const std::int64_t variant = days.settings.variant();
  const auto& raw = days.stale_json;
  const auto totals = sums_or_zero<DiscountTotals>(days.reader(conn), kDiscountTotals, start_date, end_date, nullptr, raw, variant);
  out.total_discounts = totals.manual + totals.offer;
  out.discount_count = totals.orders;
  out.average_discount = totals.orders >= 1 ? out.total_discounts / totals.orders : 0;

  for (const auto& r : TRY(read_rows<ManualReason>(days.reader(conn), kManualReasons, UnreadRow::skip, "", start_date, end_date, nullptr, raw, variant))) {
    out.by_reason.push_back({std::nullopt, r.discount_reason.value_or("Manual Discount"), r.count, r.total_amount,
                             share_of(r.total_amount, out.total_discounts)});
  }
  for (const auto& r : TRY(read_rows<OfferReason>(days.reader(conn), kOfferReasons, UnreadRow::skip, "", start_date, end_date, nullptr, raw, variant))) {
    out.by_reason.push_back({r.offer_id, r.offer_name.value_or("Offer Discount"), r.count, r.total_amount,
                             share_of(r.total_amount, out.total_discounts)});
  }
  by_amount_stably(out.by_reason);

  for (const auto& t : TRY(read_rows<ManualType>(days.reader(conn), kManualTypes, UnreadRow::skip, "", start_date, end_date, nullptr, raw, variant))) {
    out.by_type.push_back({t.discount_type.value_or("manual"), t.count, t.total_amount});
  }
  if (totals.offer > 0) {
    const auto offers = sums_or_zero<DiscountTotals>(days.reader(conn), kOfferOrders, start_date, end_date, nullptr, raw, variant);
    out.by_type.push_back({"offer", offers.orders, totals.offer});
    by_amount_stably(out.by_type);
  }

  out.top_discounted_orders = TRY(read_rows<models::TopDiscountedOrder>(
      days.reader(conn), kTopDiscounted, UnreadRow::skip, "", start_date, end_date, nullptr, raw, variant));
  out.impact_analysis.gross_sales_before_discount =
      sums_or_zero<GrossBeforeDiscount>(days.reader(conn), kGrossBeforeDiscount, start_date, end_date, nullptr, raw, variant).gross;
  out.impact_analysis.total_discounts = out.total_discounts;
  out.impact_analysis.net_impact_percentage =
      share_of(out.total_discounts, out.impact_analysis.gross_sales_before_discount);
  refresh_later(services, days);
  out.daily_breakdown =
      TRY(read_rows<models::DiscountDayRow>(days.reader(conn), kDiscountDays, UnreadRow::skip, "", start_date, end_date, nullptr, raw, variant));
  return out;
}

}  // namespace tavolyn::reports
