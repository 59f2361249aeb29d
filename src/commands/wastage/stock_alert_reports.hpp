#pragma once
// The expiry and low-stock reports: stock near or past its expiry date with
// an urgency class, and stock below its minimum with a suggested reorder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/wastage/inventory_report_rows.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::wastage {

struct ExpiryAlertReport {
  std::vector<ExpiryAlertRow> items;
};
template <class = void>
constexpr auto json_record(std::type_identity<ExpiryAlertReport>) {
  using namespace tavolyn::json;
  return record<ExpiryAlertReport>("ExpiryAlertReport", field("items", &ExpiryAlertReport::items));
}

struct LowStockAlert {
  std::string stock_item_id;
  std::string name;
  std::optional<std::string> sku;
  std::string unit;
  double current_stock = 0;
  double minimum_stock = 0;
  double deficit = 0;
  double suggested_reorder = 0;  // what brings the stock to twice its minimum, at least the minimum
  double estimated_cost = 0;
  double cost_per_unit = 0;
  std::optional<std::string> supplier_id;
  std::optional<std::string> supplier_name;
};
template <class = void>
constexpr auto json_record(std::type_identity<LowStockAlert>) {
  using namespace tavolyn::json;
  using R = LowStockAlert;
  return record<R>("LowStockAlert", field("stockItemId", &R::stock_item_id).column("id"),
                   field("name", &R::name).column("name"), field("sku", &R::sku).column("sku"),
                   field("unit", &R::unit).column("unit"),
                   field("currentStock", &R::current_stock).column("current_stock"),
                   field("minimumStock", &R::minimum_stock).column("minimum_stock"), field("deficit", &R::deficit),
                   field("suggestedReorder", &R::suggested_reorder), field("estimatedCost", &R::estimated_cost),
                   field("costPerUnit", &R::cost_per_unit).column("cost_per_unit"),
                   field("supplierId", &R::supplier_id).column("supplier_id"),
                   field("supplierName", &R::supplier_name).column("supplier_name"));
}

struct LowStockReport {
  std::vector<LowStockAlert> items;
};
template <class = void>
constexpr auto json_record(std::type_identity<LowStockReport>) {
  using namespace tavolyn::json;
  return record<LowStockReport>("LowStockReport", field("items", &LowStockReport::items));
}

// Items expiring within `look_ahead_days` (30 when absent), soonest first;
// the settings' critical and warning days, 3 and 7 when they cannot be read.
Result<ExpiryAlertReport> get_expiry_alerts(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                            std::optional<std::int32_t> look_ahead_days);
// Active items below their minimum, largest shortfall first.
Result<LowStockReport> get_low_stock_alerts(db::Connection& conn, const commands::Services&, const commands::Actor&);

}  // namespace tavolyn::wastage
