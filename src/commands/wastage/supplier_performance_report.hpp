#pragma once
// The supplier performance report: each supplier's purchase orders of a
// range of order dates that were received (wholly or in part), what was
// spent on them, how many came by their expected day and how long they took.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::wastage {

struct SupplierPerformanceRow {
  std::string supplier_id;
  std::string supplier_name;
  std::int64_t po_count = 0;
  double total_spend = 0;
  std::int64_t on_time_count = 0;
  double on_time_percent = 0;
  double avg_lead_days = 0;  // to one decimal; 0 when none was received
};
template <class = void>
constexpr auto json_record(std::type_identity<SupplierPerformanceRow>) {
  using namespace tavolyn::json;
  using R = SupplierPerformanceRow;
  return record<R>("SupplierPerformanceRow", field("supplierId", &R::supplier_id),
                   field("supplierName", &R::supplier_name), field("poCount", &R::po_count),
                   field("totalSpend", &R::total_spend), field("onTimeCount", &R::on_time_count),
                   field("onTimePercent", &R::on_time_percent), field("avgLeadDays", &R::avg_lead_days));
}

struct SupplierPerformanceReport {
  std::vector<SupplierPerformanceRow> suppliers;  // highest spend first
  std::int32_t total_suppliers = 0;
  double total_spend = 0;
  double avg_on_time_percent = 0;  // each supplier weighs the same
};
template <class = void>
constexpr auto json_record(std::type_identity<SupplierPerformanceReport>) {
  using namespace tavolyn::json;
  using R = SupplierPerformanceReport;
  return record<R>("SupplierPerformanceReport", field("suppliers", &R::suppliers),
                   field("totalSuppliers", &R::total_suppliers), field("totalSpend", &R::total_spend),
                   field("avgOnTimePercent", &R::avg_on_time_percent));
}

// Order, expected and received dates are stored with a time of day; each is
// compared by its calendar date, so an order of the end date counts and a
// delivery on its expected day is on time. The dates are the caller's to check.
Result<SupplierPerformanceReport> get_supplier_performance_report(db::Connection& conn, const commands::Services&,
                                                                  const commands::Actor&,
                                                                  const std::string& start_date,
                                                                  const std::string& end_date);

}  // namespace tavolyn::wastage
