#pragma once
// How much cash should be in this terminal's drawer: the cash summary of one
// business date (cash taken, change handed back, cash refunds) and the cash
// drawer report of a range of dates with this terminal's cash declarations.
// Their figures are the Z report's (compute_drawer_cash), so neither can
// disagree with the day's close.
//
// Both run on the caller's locked connection as the signed-in Actor and only
// read. A figure whose query fails reads 0.

#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/day_end.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::Services;

// This terminal's cash of the date as its Z counts it: netCash is the cash
// the sales left after change and refunds, and expectedCash the drawer's
// whole, the float and the cash entries with them (the Z's expected cash).
// The date is not checked. Never fails.
models::CashSummary compute_cash_summary(db::Connection& conn, const std::string& date);

Result<models::CashSummary> get_cash_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& date);

// This terminal's cash of the range as its Z reports count it, expected_cash
// being the sum of the dates' expected cash (each date's float, cash sales,
// refunds and cash entries), beside its declarations of the range, oldest
// first (unreadable ones left out). The caller has checked the range. Error: the database's text when the
// declarations cannot be queried.
Result<models::CashDrawerReport> get_cash_drawer_report(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::string& start_date,
                                                        const std::string& end_date);

}  // namespace tavolyn::day_end
