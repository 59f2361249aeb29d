#pragma once
// A terminal's Z report as it stands once closed, sent to every other
// terminal when the day is closed there. The primary's close ends the day
// for the whole restaurant: a client that holds the primary's closed report
// dates its next sale the day after (db/business_date.hpp). The report and
// its tax rows are in their full-sync record form and are stored by the
// import's rules (a report of the receiving terminal itself is never taken).
// A logged change: a terminal that was away gets it from the change log, or
// the report from the full sync after it reconnects.

#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::sync {

struct DayClosedEvent {
  static constexpr std::string_view kType = "day_closed";
  static constexpr std::string_view kAlternative = "DayClosed";
  models::ZReport report;
  std::vector<models::ZReportTaxBreakdown> tax_breakdowns;
};

template <class = void>
constexpr auto json_record(std::type_identity<DayClosedEvent>) {
  using namespace tavolyn::json;
  using E = DayClosedEvent;
  return record<E>("DayClosedEvent", field("report", &E::report),
                   field("taxBreakdowns", &E::tax_breakdowns).skip_if_empty().defaults_to_empty());
}

}  // namespace tavolyn::sync
