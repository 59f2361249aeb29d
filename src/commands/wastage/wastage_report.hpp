#pragma once
// The wastage report of a range of business dates: the ledger's wastage
// movements (the "bar" source) and the food wastage records approved or
// still pending (the "food" source), in totals and broken down by reason,
// item, source and food waste category.
//
// Movements are stored with negative quantities; the report counts what
// was lost, so a movement counts by its magnitude. A food record's approval
// also books a movement (reference type "food_wastage"); that movement is
// left out, since the record itself is already counted as food.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/wastage/inventory_report_rows.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::wastage {

struct WastageSourceRow {
  std::string source;  // "bar" or "food"
  std::int32_t count = 0;
  double total_value = 0;
  double percentage = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageSourceRow>) {
  using namespace tavolyn::json;
  using R = WastageSourceRow;
  return record<R>("WastageSourceRow", field("source", &R::source), field("count", &R::count),
                   field("totalValue", &R::total_value), field("percentage", &R::percentage));
}

// Columns: category_name, count, total_value.
struct WastageCategoryRow {
  std::string category_name;
  std::int32_t count = 0;
  double total_value = 0;
  double percentage = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageCategoryRow>) {
  using namespace tavolyn::json;
  using R = WastageCategoryRow;
  return record<R>("WastageCategoryRow", field("categoryName", &R::category_name).column("category_name"),
                   field("count", &R::count).column("count"),
                   field("totalValue", &R::total_value).column("total_value"), field("percentage", &R::percentage));
}

struct WastageReport {
  double total_wastage_value = 0;
  std::int32_t incident_count = 0;
  double average_per_incident = 0;
  std::vector<WastageReasonRow> by_reason;
  std::vector<WastageItemRow> by_item;  // the 20 of highest value
  std::vector<WastageSourceRow> by_source;
  std::vector<WastageCategoryRow> by_category;
  std::int32_t pending_count = 0;
  double pending_value = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WastageReport>) {
  using namespace tavolyn::json;
  using R = WastageReport;
  return record<R>("WastageReport", field("totalWastageValue", &R::total_wastage_value),
                   field("incidentCount", &R::incident_count),
                   field("averagePerIncident", &R::average_per_incident), field("byReason", &R::by_reason),
                   field("byItem", &R::by_item), field("bySource", &R::by_source),
                   field("byCategory", &R::by_category), field("pendingCount", &R::pending_count),
                   field("pendingValue", &R::pending_value));
}

// The dates are the caller's to check; both ends are included.
Result<WastageReport> get_wastage_report(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                         const std::string& start_date, const std::string& end_date);

}  // namespace tavolyn::wastage
