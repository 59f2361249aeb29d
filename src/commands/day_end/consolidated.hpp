#pragma once
// The primary terminal's view of the whole restaurant: one business date
// summed over every terminal's orders, payments and Z reports (all of which
// synchronisation brings into the primary's database), the recent dates of
// the stored Z reports, and the dates that not enough terminals have closed.
// Nothing is stored and no other terminal is asked.
//
// Every command operation runs on the caller's locked connection as the
// signed-in Actor and refuses, on any terminal whose role is not exactly
// "primary", with "This feature is only available on the Primary terminal".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::Services;

// The number of terminals expected to close a Z report for a business date:
// the distinct ids of this terminal ("T1" when none is configured), of the
// terminals the primary has handed ids to or heard from (terminal_heartbeats),
// and of every terminal that has a Z report in this database. 1 when it cannot
// be read.
std::int32_t installation_terminal_count(db::Connection& conn);

// The consolidated report of `date`, the caller having made the checks.
// Terminals are listed in byte order of their ids, orders without one under
// "unknown": each with an order, a Z report, a payment taken or a refund paid
// back of the date. The money by method is counted as each terminal's Z
// counts it, taken and paid back (drawer_cash.hpp), so that the terminals'
// add up to the restaurant's; the credit notes off the sales as the Z takes
// them off (refunds_off_sales.hpp); the bills invoiced on another calendar
// day by their invoice date (invoices_apart.hpp). The counts and sums fall
// back to 0 when their queries fail.
// Error: the database's text when a list (payments, terminals' orders and
// payments, Z reports) cannot be queried.
Result<models::ConsolidatedZReport> consolidated_z_report(db::Connection& conn, const std::string& date);

// Checks the date, then that this is the primary, then computes the report.
Result<models::ConsolidatedZReport> get_consolidated_z_report(db::Connection& conn, const Services& services,
                                                              const Actor& actor, const std::string& date);

// One entry per date with Z reports from `start_date` to `end_date` (both
// given and checked as report dates, in that order; otherwise today's local
// date and the 7 days before it), newest first. Checks the primary before the
// dates. Errors: the database's text when the query cannot be prepared or
// bound, "Failed to fetch consolidated Z-report history: " + the database's
// text when a date cannot be read.
Result<std::vector<models::ConsolidatedZReportHistoryEntry>> get_consolidated_z_report_history(
    db::Connection& conn, const Services& services, const Actor& actor, const std::optional<std::string>& start_date,
    const std::optional<std::string>& end_date);

// The dates of the last 30 (today excluded) with completed or paid orders
// and fewer closed Z reports than installation_terminal_count, newest first.
// Errors: the database's text when the query cannot be prepared or bound,
// "Failed to fetch consolidated unsettled dates: " + the database's text when
// a date cannot be read.
Result<std::vector<models::ConsolidatedUnsettledDate>> get_consolidated_unsettled_dates(db::Connection& conn,
                                                                                        const Services& services,
                                                                                        const Actor& actor);

// The latest date before `date` with at least installation_terminal_count
// closed Z reports; none also when the query fails. Checks the primary, then
// the date.
Result<std::optional<std::string>> get_consolidated_previous_business_date(db::Connection& conn,
                                                                           const Services& services,
                                                                           const Actor& actor,
                                                                           const std::string& date);

}  // namespace tavolyn::day_end
