/*
 * Turns single result rows of the expiry, wastage and stock movement reports into the structs
 * their screens use. Each reader lets from_row fill the fields mapped to columns, then sets the
 * unmapped ones, such as values, percentages, urgency and the liquor flag. An error from any read
 * goes straight back to the caller.
 */
#include "commands/wastage/inventory_report_rows.hpp"

#include <utility>

#include "models/row.hpp"

namespace tavolyn::wastage {
namespace {

// Read apart from the rest: a flag is liquor only when it holds exactly 1,
// so that a stray 2 does not turn a kitchen item into bottles.
struct LiquorFlag {
  std::int64_t is_liquor = 0;
};
constexpr auto json_record(std::type_identity<LiquorFlag>) {
  return json::record<LiquorFlag>("LiquorFlag", models::column("is_liquor", &LiquorFlag::is_liquor));
}

// Read only for a liquor item: another item's bottle size may hold anything.
struct BottleSize {
  std::optional<std::int32_t> bottle_size_ml;
};
constexpr auto json_record(std::type_identity<BottleSize>) {
  return json::record<BottleSize>("BottleSize", models::column("bottle_size_ml", &BottleSize::bottle_size_ml));
}

db::DbResult<bool> read_liquor_flag(const db::Row& row) {
  // Compared with 1 rather than converted to bool, which would make every nonzero number true.
  return TRY(models::from_row<LiquorFlag>(row)).is_liquor == 1;
}

}  // namespace

// Both limits are inclusive. With 3 and 7, -1 is "expired", 0 to 3 "critical", 4 to 7 "warning"
// and 8 "approaching". The order of the tests matters, since each relies on the earlier ones
// having failed.
std::string expiry_urgency(std::int32_t days_left, std::int32_t critical_days, std::int32_t warning_days) {
  if (days_left < 0) return "expired";
  if (days_left <= critical_days) return "critical";
  if (days_left <= warning_days) return "warning";
  return "approaching";
}

db::DbResult<ExpiryAlertRow> read_expiry_alert_row(const db::Row& row, std::int32_t critical_days,
                                                   std::int32_t warning_days) {
  ExpiryAlertRow out = TRY(models::from_row<ExpiryAlertRow>(row));
  out.stock_value = out.current_stock * out.cost_per_unit;
  out.urgency = expiry_urgency(out.days_left, critical_days, warning_days);
  return out;
}

db::DbResult<WastageReasonRow> read_wastage_reason_row(const db::Row& row, double report_total_value) {
  WastageReasonRow out = TRY(models::from_row<WastageReasonRow>(row));
  // 50 out of a total of 200 gives 25. The test avoids dividing by zero when the period has no
  // value.
  out.percentage = report_total_value > 0 ? out.total_value / report_total_value * 100 : 0;
  return out;
}

db::DbResult<WastageItemRow> read_wastage_item_row(const db::Row& row) {
  WastageItemRow out = TRY(models::from_row<WastageItemRow>(row));
  // This field has no column in its mapping, so it would stay false without this line.
  out.is_liquor = TRY(read_liquor_flag(row));
  return out;
}

db::DbResult<StockMovementReportRow> read_stock_movement_report_row(const db::Row& row) {
  StockMovementReportRow out = TRY(models::from_row<StockMovementReportRow>(row));
  out.total_value = out.quantity * out.unit_cost;
  out.is_liquor = TRY(read_liquor_flag(row));
  if (out.is_liquor) {
    out.bottle_size_ml = TRY(models::from_row<BottleSize>(row)).bottle_size_ml;
    // A missing open count is taken as 0: 10 bottles with 3 open give 7 sealed, and with no count
    // all 10. Other movement types leave sealed_qty empty.
    if (out.movement_type == "stock_in") out.sealed_qty = out.quantity - out.open_qty.value_or(0);
  }
  return out;
}

}  // namespace tavolyn::wastage
