#pragma once
// The record the day-end report prints from: the date's figures over every
// terminal's orders (day_end::compute_day_end_summary), the header and the
// tax lines of the regime. Runs on the caller's locked connection, only
// reads and never fails: a figure that cannot be read is 0, an unreadable
// regime "india_gst", a tax query that fails gives no lines.

#include <string_view>

#include "db/sqlite.hpp"
#include "printing/report/day_end_report.hpp"

namespace tavolyn::report_printing {

printing::report::DayEndReportPrintData fetch_day_end_report_print_data(db::Connection& conn,
                                                                        std::string_view date);

}  // namespace tavolyn::report_printing
