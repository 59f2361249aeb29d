#pragma once
// This terminal's Z report of a business date: generated (computed and
// stored while open), read, checked for closing, closed with the counted
// cash, and listed. Each operation runs on the caller's locked connection
// as the signed-in Actor; the three that write begin their own
// "BEGIN IMMEDIATE" transaction and leave nothing behind on failure. None
// announces anything: the report belongs to this terminal alone.
//
// Errors reach the user unchanged: the date check's texts ("Invalid date
// format. Use YYYY-MM-DD", "Cannot generate reports for future dates", today
// being the local calendar date of the services' clock), then each
// operation's own below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::Services;
using models::ZReport;

// Whether this terminal's report of a date is closed, and when.
struct ZReportClosedStatus {
  bool is_closed = false;
  std::optional<std::string> closed_at;  // as stored, also on an open report
};
template <class = void>
constexpr auto json_record(std::type_identity<ZReportClosedStatus>) {
  using namespace tavolyn::json;
  return record<ZReportClosedStatus>("ZReportClosedStatus", field("isClosed", &ZReportClosedStatus::is_closed),
                                     field("closedAt", &ZReportClosedStatus::closed_at));
}

// Two cash amounts closer than this (half a paisa) are the same amount: an
// expected cash that moved no further still closes, a count that moved no
// further is no amendment.
inline constexpr double kCashTolerance = 0.005;

// A counted drawer is bounded like every money input and is never below
// zero: "Invalid amount: Declared cash must not be above 10000000.00" (or
// "... below 0.00", "... must be a finite number"). Gives the count in
// whole paise.
Result<double> check_declared_cash(double declared_cash);

// validate_report_date against the later of the local calendar date of the
// services' clock and the business date now open: an early close opens the
// next day ahead of the calendar, and that day, once closed in turn, is as
// readable as any other, as is every day up to the one open now.
Status check_report_date(db::Connection& conn, const Services& services, std::string_view date);

// Computes and stores the open report and gives it as just written
// (shiftBreakdown null); a closed report is given as stored, computed no
// more. Errors: the computation's texts, "Failed to read Z-report: ",
// "Failed to read Z-report for date <date>: " + the database's text, the
// database's own text when the transaction cannot begin or commit.
Result<ZReport> generate_z_report(db::Connection& conn, const Services& services, const Actor& actor,
                                  const std::string& date);

// The stored report with the day's shift breakdown; none when there is no
// report or it cannot be read.
Result<std::optional<ZReport>> get_z_report(db::Connection& conn, const Services& services, const Actor& actor,
                                            const std::string& date);

// Never fails past the date check: no report, or one that cannot be read, is open.
Result<ZReportClosedStatus> check_z_report_closed(db::Connection& conn, const Services& services,
                                                  const Actor& actor, const std::string& date);

// Recomputes the open report and closes it with the declared cash, the
// variance against the recomputed expected cash, the actor's id and login
// name and the local time, in one transaction with its audit entry
// ("z_report_close"). Refusals, in this order: "No Z-report found for date
// <date>", "Z-report is already closed", "Expected cash updated from
// <symbol><old> to <symbol><new> due to recent transactions. Please review
// the updated Z-report and try again." (a move of more than 0.005; the
// stored report stays as it was); then "Failed to close Z-report: " + the
// database's text, the audit's and the read-back's texts. The day-close
// backup is the command's, once the lock is let go.
Result<ZReport> close_z_report(db::Connection& conn, const Services& services, const Actor& actor,
                               const std::string& date, const commands::CloseZReportInput& input);

// This terminal's reports, newest date first, each with its shift breakdown
// while shifts are on: those of startDate..endDate when both are given (both
// checked, their order not), else the newest `limit` (30 when absent; a
// negative limit lists all). Errors: the database's text when the selection
// cannot run, "Failed to fetch Z-report history: " + its text when a row
// cannot be read.
Result<std::vector<ZReport>> get_z_report_history(db::Connection& conn, const Services& services,
                                                  const Actor& actor, std::optional<std::int32_t> limit,
                                                  const std::optional<std::string>& start_date,
                                                  const std::optional<std::string>& end_date);

}  // namespace tavolyn::day_end
