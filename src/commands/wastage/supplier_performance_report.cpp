/*
 * Runs one grouped query over the purchase orders of a date range and folds its rows into a report
 * with one entry per supplier. The SQL picks the orders, counts them, tests them for lateness and
 * averages their lead time; the loop adds each supplier's percentage and keeps running sums. Those
 * sums become the report's totals once the last row is read. Rows arrive with the highest spend
 * first, and the list keeps that order.
 */
#include "commands/wastage/supplier_performance_report.hpp"

#include "models/inventory/projections.hpp"

namespace tavolyn::wastage {
namespace {

// "closed" is written by nothing today (a shortage close leaves "received")
// but is counted should it ever be.
constexpr const char* kSupplierFigures =
    "SELECT s.id AS supplier_id, s.name AS supplier_name, COUNT(*) AS po_count, COALESCE(SUM(po.total), 0) AS "
    "total_spend, SUM(CASE WHEN po.received_date IS NOT NULL AND substr(po.received_date, 1, 10) <= "
    "substr(po.expected_date, 1, 10) THEN 1 ELSE 0 END) AS on_time_count, ROUND(AVG(CASE WHEN po.received_date IS "
    "NOT NULL THEN julianday(po.received_date) - julianday(po.order_date) ELSE NULL END), 1) AS avg_lead_days FROM "
    "purchase_orders po JOIN suppliers s ON s.id = po.supplier_id WHERE po.status IN ('received', 'partial', "
    "'closed') AND substr(po.order_date, 1, 10) >= ?1 AND substr(po.order_date, 1, 10) <= ?2 GROUP BY s.id ORDER "
    "BY total_spend DESC";

}  // namespace

Result<SupplierPerformanceReport> get_supplier_performance_report(db::Connection& conn, const commands::Services&,
                                                                  const commands::Actor&,
                                                                  const std::string& start_date,
                                                                  const std::string& end_date) {
  auto stmt = conn.prepare_cached(kSupplierFigures);
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind_all(start_date, end_date); !bound) return err(bound.error().text());
  SupplierPerformanceReport report;
  models::RowReader<models::SupplierPurchaseFigures> read;
  for (bool first = true;; first = false) {
    auto has_row = stmt->step();
    // A failure to start is the report's; one later ends the list with what was read.
    if (!has_row && first) return err(has_row.error().text());
    if (!has_row || !*has_row) break;
    auto row = read(stmt->row());
    // A row that cannot be read is skipped before anything is added, so the totals cover exactly
    // the suppliers listed.
    if (!row) continue;
    // The cast avoids whole-number division: 3 of 4 orders on time gives 75, where integers would
    // give 0. An order with no received date counts in po_count but not as on time, so it lowers
    // the percentage.
    const double on_time = row->po_count > 0 ? static_cast<double>(row->on_time_count) / row->po_count * 100 : 0;
    report.total_spend += row->total_spend;
    // Holds a sum of percentages until the loop ends and the division below turns it into the
    // average.
    report.avg_on_time_percent += on_time;
    // The values are positional and must follow the field order of SupplierPerformanceRow. The
    // strings are moved out, so row must not be used for them afterwards.
    report.suppliers.push_back({std::move(row->supplier_id), std::move(row->supplier_name), row->po_count,
                                row->total_spend, row->on_time_count, on_time, row->avg_lead_days.value_or(0)});
  }
  report.total_suppliers = static_cast<std::int32_t>(report.suppliers.size());
  // Suppliers at 100 and 50 percent average 75, however many orders each had. An empty list gives
  // 0 instead of dividing by zero.
  report.avg_on_time_percent = report.total_suppliers >= 1 ? report.avg_on_time_percent / report.total_suppliers : 0;
  return report;
}

}  // namespace tavolyn::wastage
