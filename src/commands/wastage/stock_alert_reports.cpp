/*
 * Answers two questions about active stock items, what expires soon and what has run low, with one
 * query each. The supplier is a left join, so an item without one is still listed, with no
 * supplier name. A failed query returns its error text in place of a report.
 */
#include "commands/wastage/stock_alert_reports.hpp"

#include <algorithm>

#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::wastage {

Result<ExpiryAlertReport> get_expiry_alerts(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                            std::optional<std::int32_t> look_ahead_days) {
  std::int32_t critical = 3;
  std::int32_t warning = 7;
  // A failed read of the settings is not an error here: the bands stay at 3 and 7 days. A single
  // unset value falls back by itself.
  auto thresholds = models::read_settings<models::ExpiryBandSettings>(conn);
  if (thresholds) {
    critical = thresholds->expiry_critical_days.value_or(critical);
    warning = thresholds->expiry_warning_days.value_or(warning);
  }
  // There is no lower bound, so expired items are listed too, ahead of the rest. The cast cuts
  // toward zero: at 12:00 UTC, a date of tomorrow is 0.5 days off and gives 0.
  auto rows = conn.query_map(
      "SELECT si.id, si.name, si.sku, si.unit, si.current_stock, si.cost_per_unit, si.expiry_date, si.supplier_id, "
      "sup.name as supplier_name, CAST(julianday(si.expiry_date) - julianday('now') AS INTEGER) as days_left "
      "FROM stock_items si LEFT JOIN suppliers sup ON si.supplier_id = sup.id WHERE si.expiry_date IS NOT NULL "
      "AND si.current_stock > 0 AND si.is_active = 1 AND julianday(si.expiry_date) - julianday('now') <= ?1 "
      "ORDER BY days_left ASC",
      [&](const db::Row& r) { return read_expiry_alert_row(r, critical, warning); }, look_ahead_days.value_or(30));
  if (!rows) return err(rows.error().text());
  return ExpiryAlertReport{std::move(rows).value()};
}

Result<LowStockReport> get_low_stock_alerts(db::Connection& conn, const commands::Services&, const commands::Actor&) {
  auto rows = conn.query_map(
      "SELECT si.id, si.name, si.sku, si.unit, si.current_stock, si.minimum_stock, si.cost_per_unit, "
      "si.supplier_id, sup.name as supplier_name FROM stock_items si LEFT JOIN suppliers sup ON si.supplier_id = "
      "sup.id WHERE si.is_active = 1 AND si.current_stock < si.minimum_stock "
      "ORDER BY (si.minimum_stock - si.current_stock) DESC",
      models::RowReader<LowStockAlert>{});
  if (!rows) return err(rows.error().text());
  // The query supplies no column for these three figures. With a minimum of 10, a stock of 4 and a
  // unit cost of 5, the deficit is 6, the reorder 16 and the cost 80.
  for (auto& a : *rows) {
    a.deficit = a.minimum_stock - a.current_stock;
    a.suggested_reorder = std::max(2 * a.minimum_stock - a.current_stock, a.minimum_stock);
    a.estimated_cost = a.suggested_reorder * a.cost_per_unit;
  }
  return LowStockReport{std::move(rows).value()};
}

}  // namespace tavolyn::wastage
