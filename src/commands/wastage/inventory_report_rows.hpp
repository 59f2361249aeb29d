#pragma once
// The rows of the expiry alerts, the wastage report and the stock movement
// report, each read from one result row of its report's query by column
// name, with the figures the screen shows worked out here once.
//
// Not to be confused with print_commands::WastageItemRow and its reader in
// commands/printing/report_rows.hpp: those are the six columns of a printed
// wastage slip; wastage::WastageItemRow below is the report's row of eight
// keys, with the item's id and SKU.
//
// Each reader fails with the database layer's error for the first column
// that does not read; none puts a default in place of NULL, which the
// queries supply where a report relies on one.

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::wastage {

// One stock item whose expiry date is near or past. Columns: id, name, sku,
// unit, current_stock, cost_per_unit, expiry_date, supplier_id,
// supplier_name, days_left (whole days from now, cut toward zero).
struct ExpiryAlertRow {
  std::string stock_item_id;
  std::string name;
  std::optional<std::string> sku;
  std::string unit;
  double current_stock = 0;
  double cost_per_unit = 0;
  double stock_value = 0;  // current_stock x cost_per_unit, unrounded
  std::string expiry_date;
  std::int32_t days_left = 0;
  std::string urgency;  // "expired", "critical", "warning" or "approaching"
  std::optional<std::string> supplier_id;
  std::optional<std::string> supplier_name;
};
template <class = void>
constexpr auto json_record(std::type_identity<ExpiryAlertRow>) {
  using namespace tavolyn::json;
  using R = ExpiryAlertRow;
  return record<R>("ExpiryAlertRow", field("stockItemId", &R::stock_item_id).column("id"), field("name", &R::name).column("name"),
                   field("sku", &R::sku).column("sku"), field("unit", &R::unit).column("unit"), field("currentStock", &R::current_stock).column("current_stock"),
                   field("costPerUnit", &R::cost_per_unit).column("cost_per_unit"), field("stockValue", &R::stock_value),
                   field("expiryDate", &R::expiry_date).column("expiry_date"), field("daysLeft", &R::days_left).column("days_left"),
                   field("urgency", &R::urgency), field("supplierId", &R::supplier_id).column("supplier_id"),
                   field("supplierName", &R::supplier_name).column("supplier_name"));
}

// Below 0 days "expired"; then up to `critical_days` "critical", up to
// `warning_days` "warning", beyond "approaching". A warning threshold at or
// below the critical one leaves no row "warning".
std::string expiry_urgency(std::int32_t days_left, std::int32_t critical_days, std::int32_t warning_days);

db::DbResult<ExpiryAlertRow> read_expiry_alert_row(const db::Row& row, std::int32_t critical_days,
                                                   std::int32_t warning_days);

// The wastage of one reason over the report's period. Columns: reason,
// count, total_value.
struct WastageReasonRow {
  std::string reason;
  std::int32_t count = 0;
  double total_value = 0;
  double percentage = 0;  // of the report's total wastage value; 0 when that is 0 or less
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageReasonRow>) {
  using namespace tavolyn::json;
  using R = WastageReasonRow;
  return record<R>("WastageReasonRow", field("reason", &R::reason).column("reason"), field("count", &R::count).column("count"),
                   field("totalValue", &R::total_value).column("total_value"), field("percentage", &R::percentage));
}

db::DbResult<WastageReasonRow> read_wastage_reason_row(const db::Row& row, double report_total_value);

// The wastage of one stock item over the report's period. Columns:
// stock_item_id, item_name, sku, unit, total_quantity, total_value,
// incident_count, is_liquor (liquor only when it is exactly 1).
struct WastageItemRow {
  std::string stock_item_id;
  std::string stock_item_name;
  std::optional<std::string> sku;
  std::string unit;
  double total_quantity = 0;
  double total_value = 0;
  std::int32_t incident_count = 0;
  bool is_liquor = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageItemRow>) {
  using namespace tavolyn::json;
  using R = WastageItemRow;
  return record<R>("WastageItemRow", field("stockItemId", &R::stock_item_id).column("stock_item_id"),
                   field("stockItemName", &R::stock_item_name).column("item_name"), field("sku", &R::sku).column("sku"), field("unit", &R::unit).column("unit"),
                   field("totalQuantity", &R::total_quantity).column("total_quantity"), field("totalValue", &R::total_value).column("total_value"),
                   field("incidentCount", &R::incident_count).column("incident_count"), field("isLiquor", &R::is_liquor));
}

db::DbResult<WastageItemRow> read_wastage_item_row(const db::Row& row);

// One stock movement with its item. Columns: id, stock_item_id, name, sku,
// unit, movement_type, quantity, unit_cost, reason, notes, created_by,
// created_at, is_liquor, bottle_size_ml, open_qty, open_ml.
struct StockMovementReportRow {
  std::string id;
  std::string stock_item_id;
  std::string stock_item_name;
  std::optional<std::string> sku;
  std::string unit;
  std::string movement_type;
  double quantity = 0;
  double unit_cost = 0;
  double total_value = 0;  // quantity x unit_cost, unrounded
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::string created_at;
  bool is_liquor = false;
  // Only for a liquor item: another item's bottle size column is never read.
  std::optional<std::int32_t> bottle_size_ml;
  // Only for a liquor item's "stock_in": the bottles that came in sealed,
  // the quantity less the bottles counted open when stock was first taken.
  std::optional<double> sealed_qty;
  std::optional<std::int32_t> open_qty;
  std::optional<double> open_ml;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockMovementReportRow>) {
  using namespace tavolyn::json;
  using R = StockMovementReportRow;
  return record<R>("StockMovementReportRow", field("id", &R::id).column("id"), field("stockItemId", &R::stock_item_id).column("stock_item_id"),
                   field("stockItemName", &R::stock_item_name).column("name"), field("sku", &R::sku).column("sku"), field("unit", &R::unit).column("unit"),
                   field("movementType", &R::movement_type).column("movement_type"), field("quantity", &R::quantity).column("quantity"),
                   field("unitCost", &R::unit_cost).column("unit_cost"), field("totalValue", &R::total_value),
                   field("reason", &R::reason).column("reason"), field("notes", &R::notes).column("notes"), field("createdBy", &R::created_by).column("created_by"),
                   field("createdAt", &R::created_at).column("created_at"), field("isLiquor", &R::is_liquor),
                   field("bottleSizeMl", &R::bottle_size_ml), field("sealedQty", &R::sealed_qty),
                   field("openQty", &R::open_qty).column("open_qty"), field("openMl", &R::open_ml).column("open_ml"));
}

db::DbResult<StockMovementReportRow> read_stock_movement_report_row(const db::Row& row);

}  // namespace tavolyn::wastage
