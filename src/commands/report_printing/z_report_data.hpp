#pragma once
// The record a Z report prints from: this terminal's stored report of the
// date (open or closed), and what is worked out afresh at print time: the
// prior-period credit notes this terminal issued on the date, the bills of
// the date invoiced on another calendar day, the shift breakdown, the tax
// lines and whether any shift of this terminal started on the date.
//
// Runs on the caller's locked connection and only reads. Errors: "No
// Z-report found for date <date>" when this terminal has no readable report
// of the date; the database's text when the credit notes cannot be queried.
// Every other read falls back (0, no lines, "india_gst", no shift opened).

#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "printing/report/z_report.hpp"

namespace tavolyn::report_printing {

// `now_local` ("YYYY-MM-DD HH:MM:SS") ends a shift still open.
Result<printing::report::ZReportPrintData> fetch_z_report_print_data(db::Connection& conn, std::string_view date,
                                                                     std::string_view now_local);

}  // namespace tavolyn::report_printing
