#pragma once
// Corrections of a closed Z report's declared cash, each kept as a numbered
// row of the amendment log and an audit entry; the report stays closed and
// is never recomputed (its expected cash is the close's). Both run on the
// caller's locked connection as the signed-in Actor.

#include <string>
#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

// Stores amendment number n + 1 (n the report's log rows so far), its old
// values being what the report holds now, sets the report's declared cash,
// closing cash, variance, amendment count and breakdown, and appends the
// audit entry ("z_report_amend"), all in one "BEGIN IMMEDIATE" transaction.
// Refusals, in this order: the date check's texts, "Amendment reason is
// required" (blank once trimmed), "No Z-report found for date <date>",
// "Only closed Z-reports can be amended", "New declared cash is the same as
// the current value" (less than 0.005 apart); then "Failed to count
// amendments: ", "Failed to insert amendment: ", "Failed to update Z-report: "
// + the database's text, the audit's and the read-back's texts.
Result<models::ZReport> amend_z_report(db::Connection& conn, const commands::Services& services,
                                       const commands::Actor& actor, const std::string& date,
                                       const commands::AmendZReportInput& input);

// The log of this terminal's report of the date, by amendment number; any
// signed-in user may read it. Errors: the date check's texts, the database's
// text when the query cannot run, "Failed to fetch amendments: " + its text
// when a row cannot be read.
Result<std::vector<models::ZReportAmendment>> get_z_report_amendments(db::Connection& conn,
                                                                      const commands::Services& services,
                                                                      const commands::Actor& actor,
                                                                      const std::string& date);

}  // namespace tavolyn::day_end
