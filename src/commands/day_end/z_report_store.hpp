#pragma once
// The stored Z reports of this terminal: the one selection every reader of
// z_reports uses, and the readers by date and by id. A later-added figure
// column that an older row holds as NULL reads as 0.
//
// Run on the caller's locked connection; they only read.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

using models::ZReport;

// "SELECT <the report's columns> FROM z_reports " : a reader adds its own
// condition and order. Each column carries its own name, so the rows read
// with z_report_from_row.
extern const std::string kReportSelection;

// One report from a row of kReportSelection; a NULL in a required field, or
// a value of another kind, fails with the database layer's error.
db::DbResult<ZReport> z_report_from_row(const db::Row& row);

// This terminal's id, "T1" when none is configured.
std::string report_terminal_id(db::Connection& conn);

// This terminal's report of the business date. Any failure, no row
// included: "Failed to read Z-report for date <date>: " + the database's text.
Result<ZReport> read_z_report(db::Connection& conn, std::string_view date);

// The report with that id, as the caller's open transaction sees it. Any
// failure, no row included: "Failed to read Z-report: " + the database's text.
Result<ZReport> read_z_report_by_id(db::Connection& conn, std::string_view id);

}  // namespace tavolyn::day_end
