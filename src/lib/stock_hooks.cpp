/*
 * Adapts the stock family's inventory checks to the start-up's hooks, converting its drift rows to
 * StockDrift and back.
 */
#include "lib/stock_hooks.hpp"

#include "commands/stock/alerts.hpp"
#include "common/time.hpp"

namespace tavolyn::app {

void install_stock_hooks(StartupHooks& hooks) {
  hooks.find_stock_drift = [](db::Connection& conn) -> Result<std::vector<StockDrift>> {
    auto rows = TRY(stock::find_stock_drift(conn));
    std::vector<StockDrift> drift;
    drift.reserve(rows.size());
    for (auto& r : rows) {
      // Filled by position: the three doubles must keep StockDrift's field order, since a swap
      // would still compile.
      drift.push_back({std::move(r.stock_item_id), std::move(r.stock_item_name), r.aggregate_stock, r.location_total,
                       r.drift});
    }
    return drift;
  };
  // Passes a list of one; the result is dropped because this hook returns nothing.
  hooks.raise_stock_drift_alert = [](db::Connection& conn, const StockDrift& d) {
    (void)stock::raise_stock_drift_alerts(conn, {{d.item_id, d.name, d.item_stock, d.location_sum, d.difference}},
                                          now_local_text());
  };
  // The local time is read at each call, not at installation.
  hooks.check_expiry_alerts_for_items = [](db::Connection& conn, std::int64_t days) -> Result<int> {
    return stock::check_expiry_alerts_for_items(conn, days, now_local_text());
  };
}

}  // namespace tavolyn::app
