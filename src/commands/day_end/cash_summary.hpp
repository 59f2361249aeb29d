#pragma once
// How much cash should be in the drawer: the cash summary of one business
// date (cash taken, change handed back, cash refunds) and the cash drawer
// report of a range of dates with this terminal's cash declarations.
//
// Both run on the caller's locked connection as the signed-in Actor and only
// read. Only completed payments and refunds count; a figure whose query fails
// reads 0.

#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/day_end.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::Services;

// The cash payments of the date's completed or paid orders, and every cash
// refund of an order of the date, whatever the order's status (so the refund
// of a cancelled order counts while its payment does not). The date is not
// checked. Never fails.
models::CashSummary compute_cash_summary(db::Connection& conn, const std::string& date);

Result<models::CashSummary> get_cash_summary(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& date);

// The cash payments of orders of the range in any status, and this
// terminal's declarations of the range, oldest first (unreadable ones left
// out). The caller has checked the range. Error: the database's text when the
// declarations cannot be queried.
Result<models::CashDrawerReport> get_cash_drawer_report(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::string& start_date,
                                                        const std::string& end_date);

}  // namespace tavolyn::day_end
