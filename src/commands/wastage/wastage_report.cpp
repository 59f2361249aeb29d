/*
 * Builds the wastage report by running a series of aggregate queries over the same date range and
 * combining their rows. The macros hold the conditions that decide what counts, so the totals and
 * the breakdowns draw on the same movements and records. The totals are read first because the
 * percentages in the breakdowns are shares of their sum. A database error in any query ends the
 * work, and the public function returns its text in place of a partial report.
 */
#include "commands/wastage/wastage_report.hpp"

#include "models/row.hpp"

namespace tavolyn::wastage {
namespace {

// What a movement lost: its magnitude, at its own unit cost, else its item's.
#define TAVOLYN_LOST_VALUE "-sm.quantity * COALESCE(sm.unit_cost, si.cost_per_unit, 0)"
// `IS NOT` keeps the movements that carry no reference type at all.
#define TAVOLYN_WASTAGE_MOVEMENTS                                                                         \
  " FROM stock_movements sm JOIN stock_items si ON sm.stock_item_id = si.id WHERE sm.movement_type = "    \
  "'wastage' AND sm.reference_type IS NOT 'food_wastage' AND sm.business_date >= ?1 AND sm.business_date " \
  "<= ?2"
// Begins with a space because it is joined directly after WHERE, and expects the table alias fwr.
// The numbered parameters let a UNION use the range twice while it is bound once.
#define TAVOLYN_COUNTED_FOOD \
  " fwr.status IN ('approved', 'pending') AND fwr.business_date >= ?1 AND fwr.business_date <= ?2"

// A movement of -2 at a unit cost of 3.5 gives a value of 7. The outer COALESCE turns the NULL sum
// of an empty range into 0.
constexpr const char* kMovementTotals =
    "SELECT COALESCE(SUM(" TAVOLYN_LOST_VALUE "), 0) AS value, COUNT(*) AS incidents" TAVOLYN_WASTAGE_MOVEMENTS;
constexpr const char* kFoodTotals =
    "SELECT COALESCE(SUM(fwr.estimated_value), 0) AS value, COUNT(*) AS incidents FROM food_wastage_records fwr "
    "WHERE" TAVOLYN_COUNTED_FOOD;
// The outer grouping merges both sources where the reason text is the same: 2 movements worth 10
// and 1 food record worth 5 under one reason become a count of 3 worth 15. Missing reasons are
// gathered under 'Unspecified'.
constexpr const char* kByReason =
    "SELECT reason, SUM(cnt) AS count, SUM(val) AS total_value FROM (SELECT COALESCE(sm.reason, 'Unspecified') AS "
    "reason, COUNT(*) AS cnt, COALESCE(SUM(" TAVOLYN_LOST_VALUE "), 0) AS val" TAVOLYN_WASTAGE_MOVEMENTS
    " GROUP BY COALESCE(sm.reason, 'Unspecified') UNION ALL SELECT COALESCE(fwr.reason, 'Unspecified') AS reason, "
    "COUNT(*) AS cnt, COALESCE(SUM(fwr.estimated_value), 0) AS val FROM food_wastage_records fwr WHERE"
    TAVOLYN_COUNTED_FOOD " GROUP BY COALESCE(fwr.reason, 'Unspecified')) combined GROUP BY reason ORDER BY "
    "total_value DESC";
// An item lost through both sources becomes one row, and the limit applies after that merge, so an
// item ranks by its combined value. Movement quantities are negated to add up with food
// quantities, which are summed as stored.
constexpr const char* kByItem =
    "SELECT stock_item_id, item_name, sku, unit, SUM(total_quantity) AS total_quantity, SUM(total_value) AS "
    "total_value, SUM(incident_count) AS incident_count, MAX(is_liquor) AS is_liquor FROM (SELECT "
    "sm.stock_item_id, si.name AS item_name, si.sku, si.unit, -SUM(sm.quantity) AS total_quantity, "
    "COALESCE(SUM(" TAVOLYN_LOST_VALUE "), 0) AS total_value, COUNT(*) AS incident_count, COALESCE(si.is_liquor, "
    "0) AS is_liquor" TAVOLYN_WASTAGE_MOVEMENTS " GROUP BY sm.stock_item_id UNION ALL SELECT fwr.stock_item_id, "
    "si.name AS item_name, si.sku, si.unit, SUM(fwr.quantity) AS total_quantity, COALESCE(SUM(fwr.estimated_value), "
    "0) AS total_value, COUNT(*) AS incident_count, COALESCE(si.is_liquor, 0) AS is_liquor FROM "
    "food_wastage_records fwr JOIN stock_items si ON fwr.stock_item_id = si.id WHERE" TAVOLYN_COUNTED_FOOD
    " GROUP BY fwr.stock_item_id) combined GROUP BY stock_item_id ORDER BY total_value DESC LIMIT 20";
// Only food records have a category. Grouping is by name, so categories that share a name form one
// row.
constexpr const char* kByCategory =
    "SELECT fwc.name AS category_name, COUNT(*) AS count, COALESCE(SUM(fwr.estimated_value), 0) AS total_value "
    "FROM food_wastage_records fwr JOIN food_waste_categories fwc ON fwr.category_id = fwc.id WHERE"
    TAVOLYN_COUNTED_FOOD " GROUP BY fwc.name ORDER BY total_value DESC";
// Uses the table without an alias, so it spells out its conditions instead of using the shared
// macro.
constexpr const char* kPending =
    "SELECT COALESCE(SUM(estimated_value), 0) AS value, COUNT(*) AS incidents FROM food_wastage_records WHERE "
    "status = 'pending' AND business_date >= ?1 AND business_date <= ?2";

#undef TAVOLYN_COUNTED_FOOD
#undef TAVOLYN_WASTAGE_MOVEMENTS
#undef TAVOLYN_LOST_VALUE

// Columns: value, incidents.
struct Totals {
  double value = 0;
  std::int32_t incidents = 0;
};
constexpr auto json_record(std::type_identity<Totals>) {
  return json::record<Totals>("WastageTotals", models::column("value", &Totals::value),
                              models::column("incidents", &Totals::incidents));
}

// A total of zero or less gives 0, which keeps an empty range from dividing by zero.
double share(double value, double total) { return total > 0 ? value / total * 100 : 0; }

db::DbResult<WastageReport> compute(db::Connection& conn, const std::string& start, const std::string& end) {
  WastageReport r;
  const auto movements = TRY(conn.query_row(kMovementTotals, models::from_row<Totals>, start, end));
  const auto food = TRY(conn.query_row(kFoodTotals, models::from_row<Totals>, start, end));
  r.total_wastage_value = movements.value + food.value;
  r.incident_count = movements.incidents + food.incidents;
  r.average_per_incident = r.incident_count >= 1 ? r.total_wastage_value / r.incident_count : 0;
  const double total = r.total_wastage_value;
  // The row reader needs the grand total for its percentage, so this query must run after both
  // totals are known.
  r.by_reason = TRY(conn.query_map(
      kByReason, [&](const db::Row& row) { return read_wastage_reason_row(row, total); }, start, end));
  r.by_item = TRY(conn.query_map(kByItem, read_wastage_item_row, start, end));
  // A source without incidents gets no row, so by_source may hold two rows, one or none.
  if (movements.incidents > 0) {
    r.by_source.push_back({"bar", movements.incidents, movements.value, share(movements.value, total)});
  }
  if (food.incidents > 0) r.by_source.push_back({"food", food.incidents, food.value, share(food.value, total)});
  r.by_category = TRY(conn.query_map(kByCategory, models::RowReader<WastageCategoryRow>{}, start, end));
  // The share is of the whole total, movements included. With 60 from movements and 40 from food,
  // the categories add up to 40 percent, not 100.
  for (auto& c : r.by_category) c.percentage = share(c.total_value, total);
  // Pending records are already in the food totals; these figures are a part of the total and must
  // not be added to it.
  const auto pending = TRY(conn.query_row(kPending, models::from_row<Totals>, start, end));
  r.pending_count = pending.incidents;
  r.pending_value = pending.value;
  return r;
}

}  // namespace

Result<WastageReport> get_wastage_report(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                         const std::string& start_date, const std::string& end_date) {
  auto report = compute(conn, start_date, end_date);
  if (!report) return err(report.error().text());
  return std::move(report).value();
}

}  // namespace tavolyn::wastage
