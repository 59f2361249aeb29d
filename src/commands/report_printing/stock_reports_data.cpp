#include "commands/report_printing/stock_reports_data.hpp"

#include "commands/printing/report_rows.hpp"
#include "commands/report_printing/report_frame.hpp"
#include "models/row.hpp"

namespace tavolyn::report_printing {
namespace {

namespace layout = printing::report;
using print_commands::collect_report_rows;

#define TAVOLYN_STOCK_OVERVIEW_SELECT                                                                              \
  "SELECT s.name AS name, s.unit AS unit, s.current_stock AS current_stock, s.minimum_stock AS minimum_stock, "     \
  "s.cost_per_unit AS cost_per_unit, sup.name AS supplier_name, COALESCE(s.is_liquor, 0) AS is_liquor, "           \
  "COALESCE(s.current_sealed_bottles, 0) AS current_sealed_bottles, "                                             \
  "COALESCE(s.current_open_bottles, 0) AS current_open_bottles, "                                                 \
  "(SELECT SUM(ob.current_ml) FROM open_bottles ob WHERE ob.stock_item_id = s.id AND ob.status = 'open') "       \
  "AS open_bottles_total_ml, s.bottle_size_ml AS bottle_size_ml "                                                 \
  "FROM stock_items s LEFT JOIN suppliers sup ON s.supplier_id = sup.id WHERE s.is_active = 1 "

constexpr std::string_view kAllStock = TAVOLYN_STOCK_OVERVIEW_SELECT "ORDER BY s.name";
constexpr std::string_view kLiquorStock = TAVOLYN_STOCK_OVERVIEW_SELECT "AND s.is_liquor = 1 ORDER BY s.name";
constexpr std::string_view kNonLiquorStock =
    TAVOLYN_STOCK_OVERVIEW_SELECT "AND COALESCE(s.is_liquor, 0) = 0 ORDER BY s.name";
#undef TAVOLYN_STOCK_OVERVIEW_SELECT

// What a wastage movement lost, as the wastage report counts it: the stored
// quantity (below 0) turned to its size, at its own unit cost, else its
// item's, else 0. The movement a food record's approval books is left out:
// the record itself is counted as food.
#define TAVOLYN_MOVEMENT_VALUE "-sm.quantity * COALESCE(sm.unit_cost, si.cost_per_unit, 0)"
#define TAVOLYN_WASTAGE_MOVEMENTS                                                                                  \
  " FROM stock_movements sm JOIN stock_items si ON si.id = sm.stock_item_id WHERE sm.movement_type = 'wastage' "   \
  "AND sm.reference_type IS NOT 'food_wastage' AND sm.business_date >= ?1 AND sm.business_date <= ?2"
#define TAVOLYN_COUNTED_FOOD " status IN ('approved', 'pending') AND business_date >= ?1 AND business_date <= ?2"

constexpr std::string_view kMovementShare = "SELECT COALESCE(SUM(" TAVOLYN_MOVEMENT_VALUE
                                            "), 0) AS value, COUNT(*) AS incidents" TAVOLYN_WASTAGE_MOVEMENTS;
constexpr std::string_view kFoodShare =
    "SELECT COALESCE(SUM(estimated_value), 0) AS value, COUNT(*) AS incidents FROM food_wastage_records WHERE"
    TAVOLYN_COUNTED_FOOD;
constexpr std::string_view kPendingShare =
    "SELECT COALESCE(SUM(estimated_value), 0) AS value, COUNT(*) AS incidents FROM food_wastage_records "
    "WHERE status = 'pending' AND business_date >= ?1 AND business_date <= ?2";
constexpr std::string_view kWastageByReason =
    "SELECT reason AS label, SUM(incidents) AS count, SUM(value) AS amount FROM ("
    "SELECT COALESCE(sm.reason, 'Unspecified') AS reason, COUNT(*) AS incidents, COALESCE(SUM(" TAVOLYN_MOVEMENT_VALUE
    "), 0) AS value" TAVOLYN_WASTAGE_MOVEMENTS " GROUP BY COALESCE(sm.reason, 'Unspecified') "
    "UNION ALL SELECT COALESCE(reason, 'Unspecified'), COUNT(*), COALESCE(SUM(estimated_value), 0) "
    "FROM food_wastage_records WHERE" TAVOLYN_COUNTED_FOOD " GROUP BY COALESCE(reason, 'Unspecified')"
    ") GROUP BY reason ORDER BY amount DESC";
constexpr std::string_view kWastageByItem =
    "SELECT item_name, SUM(quantity) AS total_quantity, unit, SUM(value) AS total_value, SUM(incidents) AS "
    "incident_count, MAX(liquor) AS is_liquor FROM ("
    "SELECT si.name AS item_name, -SUM(sm.quantity) AS quantity, si.unit AS unit, COALESCE(SUM(" TAVOLYN_MOVEMENT_VALUE
    "), 0) AS value, COUNT(*) AS incidents, COALESCE(si.is_liquor, 0) AS liquor" TAVOLYN_WASTAGE_MOVEMENTS
    " GROUP BY sm.stock_item_id "
    "UNION ALL SELECT si.name, SUM(f.quantity), si.unit, COALESCE(SUM(f.estimated_value), 0), COUNT(*), "
    "COALESCE(si.is_liquor, 0) FROM food_wastage_records f JOIN stock_items si ON si.id = f.stock_item_id "
    "WHERE f.status IN ('approved', 'pending') AND f.business_date >= ?1 AND f.business_date <= ?2 "
    "GROUP BY f.stock_item_id"
    ") GROUP BY item_name ORDER BY total_value DESC LIMIT 20";
#undef TAVOLYN_COUNTED_FOOD
#undef TAVOLYN_WASTAGE_MOVEMENTS
#undef TAVOLYN_MOVEMENT_VALUE

// Newest first as instants: the log holds both "YYYY-MM-DD HH:MM:SS" and
// RFC 3339 texts, whose text order is not their time order.
constexpr std::string_view kSyncLog =
    "SELECT id, php_transfer_id, transfer_date, items_processed, items_skipped, status, error_message, synced_at "
    "FROM bar_transfer_sync_log WHERE DATE(synced_at) >= ?1 AND DATE(synced_at) <= ?2 "
    "ORDER BY julianday(synced_at) DESC, synced_at DESC";
constexpr std::string_view kTransferLines =
    "SELECT si.name AS name, sm.quantity AS quantity, si.unit AS unit, COALESCE(sm.unit_cost, 0) AS unit_cost "
    "FROM stock_movements sm JOIN stock_items si ON sm.stock_item_id = si.id "
    "WHERE sm.reference_type = 'bar_transfer' AND sm.reference_id = ?1 ORDER BY si.name";

// Columns: value, incidents.
struct Share {
  double value = 0;
  std::int32_t incidents = 0;
};
constexpr auto json_record(std::type_identity<Share>) {
  return json::record<Share>("WastageShare", models::column("value", &Share::value),
                             models::column("incidents", &Share::incidents));
}

template <class Read, class... Args>
auto all_rows(db::Connection& conn, std::string_view sql, Read&& read, const Args&... args)
    -> db::DbResult<std::vector<typename std::invoke_result_t<Read&, const db::Row&>::value_type>> {
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  return collect_report_rows(stmt, read);
}

}  // namespace

Result<layout::StockOverviewPrintData> fetch_stock_overview_print_data(db::Connection& conn,
                                                                       const std::string& item_type) {
  layout::StockOverviewPrintData d;
  d.header = read_report_header(conn);
  std::string_view sql = kAllStock;
  if (item_type == "liquor") {
    d.type_label = "Liquor Items";
    sql = kLiquorStock;
  } else if (item_type == "non_liquor") {
    d.type_label = "Non-Liquor Items";
    sql = kNonLiquorStock;
  }
  auto rows = TRY(all_rows(conn, sql, print_commands::read_stock_overview_row));
  for (auto& row : rows) {
    ++d.total_items;
    if (row.is_low_stock) ++d.low_stock_count;
    d.total_value += row.stock_value;
    layout::StockOverviewLine line{std::move(row.name),    std::move(row.unit),        std::move(row.supplier_name),
                                   row.current_stock,      row.minimum_stock,          row.stock_value,
                                   row.is_low_stock,       row.current_sealed_bottles, row.current_open_bottles,
                                   row.open_bottles_total_ml, row.bottle_size_ml};
    (row.is_liquor ? d.liquor_items : d.non_liquor_items).push_back(std::move(line));
  }
  return d;
}

Result<layout::WastageReportPrintData> fetch_wastage_print_data(db::Connection& conn, const std::string& start_date,
                                                                const std::string& end_date) {
  layout::WastageReportPrintData d;
  d.header = read_report_header(conn);
  d.start_date = start_date;
  d.end_date = end_date;
  const auto movements = TRY(conn.query_row(kMovementShare, models::from_row<Share>, start_date, end_date));
  const auto food = TRY(conn.query_row(kFoodShare, models::from_row<Share>, start_date, end_date));
  const auto pending = TRY(conn.query_row(kPendingShare, models::from_row<Share>, start_date, end_date));
  d.movement_value = movements.value;
  d.movement_incidents = movements.incidents;
  d.food_value = food.value;
  d.food_incidents = food.incidents;
  d.pending_value = pending.value;
  d.pending_incidents = pending.incidents;
  for (auto& r : TRY(all_rows(conn, kWastageByReason, print_commands::read_label_count_amount_row, start_date,
                              end_date))) {
    d.reasons.push_back({std::move(r.label), r.count, r.amount});
  }
  for (auto& r :
       TRY(all_rows(conn, kWastageByItem, print_commands::read_wastage_item_row, start_date, end_date))) {
    (r.is_liquor ? d.liquor_items : d.non_liquor_items)
        .push_back({std::move(r.item_name), std::move(r.unit), r.total_quantity, r.total_value, r.incident_count});
  }
  d.total_value = d.movement_value + d.food_value;
  d.total_incidents = d.movement_incidents + d.food_incidents;
  d.average_value = d.total_incidents >= 1 ? d.total_value / d.total_incidents : 0;
  return d;
}

Result<layout::BarSyncHistoryPrintData> fetch_bar_sync_history_print_data(db::Connection& conn,
                                                                          const std::string& start_date,
                                                                          const std::string& end_date) {
  layout::BarSyncHistoryPrintData d;
  d.header = read_report_header(conn);
  d.start_date = start_date;
  d.end_date = end_date;
  const auto log = TRY(all_rows(conn, kSyncLog, print_commands::read_bar_sync_log_row, start_date, end_date));
  for (const auto& row : log) {
    ++d.total_syncs;
    if (row.status == "completed") ++d.completed_syncs;
    if (row.status == "failed") ++d.failed_syncs;
    d.total_items_processed += row.items_processed;
  }
  d.success_rate =
      d.total_syncs > 0 ? static_cast<std::int32_t>(std::int64_t{d.completed_syncs} * 100 / d.total_syncs) : 0;
  for (const auto& row : log) {
    layout::BarSyncHistoryEntry e;
    e.php_transfer_id = row.php_transfer_id;
    e.synced_at_text = layout::printed_date(row.synced_at);
    e.transfer_date_text = row.transfer_date ? layout::printed_date(*row.transfer_date) : "-";
    e.status = row.status;
    e.items_processed = row.items_processed;
    e.items_skipped = row.items_skipped;
    e.error_message = row.error_message;
    if (row.items_processed >= 1) {
      const std::string reference = "PHP-T" + std::to_string(row.php_transfer_id);
      for (auto& line : TRY(all_rows(conn, kTransferLines, print_commands::read_bar_transfer_line_row, reference))) {
        e.items.push_back({std::move(line.name), std::move(line.unit), line.quantity, line.value});
      }
    }
    d.entries.push_back(std::move(e));
  }
  return d;
}

}  // namespace tavolyn::report_printing
