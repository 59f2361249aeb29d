#include "commands/wastage/stock_movement_reports.hpp"

#include "models/row.hpp"

namespace tavolyn::wastage {
namespace {

// The open bottles counted when a liquor item's stock was first taken: the
// ones nobody is recorded as having opened, as they stand today.
#define TAVOLYN_INITIAL_LIQUOR "si.is_liquor = 1 AND sm.movement_type = 'stock_in' AND sm.reference_type = 'initial'"
#define TAVOLYN_UNOPENED_BY "FROM open_bottles ob WHERE ob.stock_item_id = sm.stock_item_id AND ob.opened_by IS NULL"
#define TAVOLYN_COST "COALESCE(sm.unit_cost, si.cost_per_unit, 0)"
// Writers record the acting user by id, by sign-in name or as "System": a
// person reads the user's display name, and any other text as it was written.
#define TAVOLYN_CREATED_BY                                                                           \
  "COALESCE((SELECT NULLIF(u.display_name, '') FROM users u WHERE u.id = sm.created_by), (SELECT "      \
  "NULLIF(u.display_name, '') FROM users u WHERE u.username = sm.created_by LIMIT 1), sm.created_by) AS " \
  "created_by"

// The range's condition is appended to this, in one of two forms (below).
constexpr const char* kMovementList =
    "SELECT sm.id, sm.stock_item_id, si.name, si.sku, si.unit, sm.movement_type, sm.quantity, " TAVOLYN_COST
    " AS unit_cost, sm.reason, sm.notes, " TAVOLYN_CREATED_BY ", sm.created_at, COALESCE(si.is_liquor, 0) AS is_liquor, "
    "si.bottle_size_ml, CASE WHEN " TAVOLYN_INITIAL_LIQUOR " THEN (SELECT COUNT(*) " TAVOLYN_UNOPENED_BY
    ") ELSE NULL END AS open_qty, CASE WHEN " TAVOLYN_INITIAL_LIQUOR
    " THEN (SELECT COALESCE(SUM(ob.current_ml), 0) " TAVOLYN_UNOPENED_BY ") ELSE NULL END AS open_ml"
    " FROM stock_movements sm JOIN stock_items si ON sm.stock_item_id = si.id WHERE ";
// The latest 1,000 of a range that ends near today are found fastest by
// walking back from the newest movement (the unary plus keeps the planner
// off the business-date index, which would sort the whole range first);
// a range with many movements after it is read by its business dates.
constexpr const char* kRangeWalkedBack = "+sm.business_date >= ?1 AND +sm.business_date <= ?2";
constexpr const char* kRangeByDate = "sm.business_date >= ?1 AND sm.business_date <= ?2";
constexpr std::int64_t kWalkBackLimit = 20000;
constexpr const char* kMovementsAfterRange =
    "SELECT COUNT(*) FROM (SELECT 1 FROM stock_movements WHERE business_date > ?1 LIMIT ?2)";

// Only the kinds that some total counts are read: the kitchen's own
// consumption, most of a year's ledger, is listed but counted nowhere.
constexpr const char* kMovementSums =
    "SELECT sm.movement_type AS movement_type, SUM(sm.quantity) AS quantity, SUM(sm.quantity * " TAVOLYN_COST
    ") AS value FROM stock_movements sm JOIN stock_items si ON sm.stock_item_id = si.id WHERE sm.movement_type IN "
    "('purchase', 'stock_in', 'opening_stock', 'consumption', 'stock_out', 'sale', 'adjustment', 'wastage', "
    "'transfer') AND sm.business_date >= ?1 AND sm.business_date <= ?2 GROUP BY sm.movement_type";

// Columns: movement_type, quantity, value.
struct KindSums {
  std::string movement_type;
  double quantity = 0;
  double value = 0;
};
constexpr auto json_record(std::type_identity<KindSums>) {
  return json::record<KindSums>("MovementKindSums", models::column("movement_type", &KindSums::movement_type),
                                models::column("quantity", &KindSums::quantity),
                                models::column("value", &KindSums::value));
}

void add_to_summary(StockMovementSummary& s, const KindSums& k) {
  const std::string_view type = k.movement_type;
  if (type == "purchase" || type == "stock_in" || type == "opening_stock") {
    s.total_in += k.quantity;
    s.value_in += k.value;
  } else if (type == "consumption" || type == "stock_out" || type == "sale") {
    s.total_out += k.quantity;
    s.value_out += k.value;
  } else if (type == "adjustment") {
    s.total_adjustments += k.quantity;
  } else if (type == "wastage") {
    s.total_wastage += k.quantity;
    s.value_wastage += k.value;
  } else if (type == "transfer") {
    s.total_transfers += k.quantity;
  }
}

constexpr const char* kOpeningBalances =
    "SELECT sm.id, sm.stock_item_id, si.name, si.sku, si.unit, sm.quantity, " TAVOLYN_COST
    " AS unit_cost, sl.name AS location_name, " TAVOLYN_CREATED_BY ", sm.created_at, "
    "COALESCE(si.is_liquor, 0) = 1 AS is_liquor FROM stock_movements sm JOIN stock_items si ON sm.stock_item_id = "
    "si.id LEFT JOIN storage_locations sl ON sm.location_id = sl.id WHERE sm.movement_type = 'stock_in' AND "
    "sm.reason = 'opening_stock' AND sm.reference_type = 'initial' ORDER BY si.name";

#undef TAVOLYN_CREATED_BY
#undef TAVOLYN_COST
#undef TAVOLYN_UNOPENED_BY
#undef TAVOLYN_INITIAL_LIQUOR

}  // namespace

Result<StockMovementReport> get_stock_movement_report(db::Connection& conn, const commands::Services&,
                                                      const commands::Actor&,
                                                      const commands::GetStockMovementReportArgs& args) {
  auto after = conn.query_one<std::int64_t>(kMovementsAfterRange, args.end_date, kWalkBackLimit);
  if (!after) return err(after.error().text());
  std::string sql = std::string(kMovementList) + (*after < kWalkBackLimit ? kRangeWalkedBack : kRangeByDate);
  std::vector<std::string> values{args.start_date, args.end_date};
  auto add = [&](const char* clause, const std::optional<std::string>& value) {
    if (!value) return;
    values.push_back(*value);
    sql += clause + std::to_string(values.size());
  };
  add(" AND sm.movement_type = ?", args.movement_type);
  add(" AND sm.stock_item_id = ?", args.stock_item_id);
  add(" AND sm.reason = ?", args.reason);
  sql += " ORDER BY sm.created_at DESC LIMIT 1000";

  StockMovementReport report;
  auto listed = [&]() -> db::DbResult<void> {
    auto stmt = TRY(conn.prepare_cached(sql));
    int index = 0;
    for (const auto& v : values) TRY(stmt.bind(++index, v));
    while (TRY(stmt.step())) report.movements.push_back(TRY(read_stock_movement_report_row(stmt.row())));
    return {};
  }();
  if (!listed) return err(listed.error().text());

  auto kinds = conn.query_map(kMovementSums, models::RowReader<KindSums>{}, args.start_date, args.end_date);
  if (!kinds) return err(kinds.error().text());
  for (const auto& k : *kinds) add_to_summary(report.summary, k);
  const auto& s = report.summary;
  // Every line counts: a wastage movement takes stock out as any other does.
  report.summary.net_change = s.total_in + s.total_out + s.total_adjustments + s.total_wastage + s.total_transfers;
  return report;
}

Result<OpeningBalanceReport> get_opening_balance_report(db::Connection& conn, const commands::Services&,
                                                        const commands::Actor&) {
  auto rows = conn.query_map(kOpeningBalances, models::RowReader<OpeningBalanceItem>{});
  if (!rows) return err(rows.error().text());
  OpeningBalanceReport report{std::move(rows).value(), {}};
  for (auto& item : report.items) {
    item.total_value = item.quantity * item.unit_cost;
    report.summary.total_value += item.total_value;
  }
  report.summary.total_items = static_cast<std::int32_t>(report.items.size());
  return report;
}

}  // namespace tavolyn::wastage
