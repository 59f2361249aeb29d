#pragma once
// What a terminal must know before it closes its day: the recent business
// dates it has not closed, the last date it closed before a given one, the
// orders of a date still open on the floor, and today's business date.
//
// Every operation runs on the caller's locked connection as the signed-in
// Actor, reads only and opens no transaction. "This terminal" is
// read_terminal_id, "T1" when none is configured; the order figures count the
// orders of every terminal.

#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/day_end.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::Services;

// The window of the unsettled lists: from the local calendar date 30 days
// (2,592,000 s) before `now`, included, to today's, excluded.
struct DateWindow {
  std::string from;
  std::string before;
};
DateWindow unsettled_window(SystemTime now);

// The business dates of the window with completed or paid orders for which
// this terminal has no Z report or only an open one, newest first. Errors:
// the database's text when the query cannot be prepared or bound, "Failed to
// fetch unsettled dates: " + the database's text when a row cannot be read.
Result<std::vector<models::UnsettledDate>> get_unsettled_dates(db::Connection& conn, const Services& services,
                                                               const Actor& actor);

// The latest date before `date` (compared as text) of this terminal's closed
// Z reports; none also when the query fails. Refusals: the date check's texts.
Result<std::optional<std::string>> get_previous_business_date(db::Connection& conn, const Services& services,
                                                              const Actor& actor, const std::string& date);

// The active and held orders of `date`. Refusals: the date check's texts;
// the database's text when the query cannot be prepared or bound.
Result<models::UnsettledOrdersCount> get_unsettled_orders_count(db::Connection& conn, const Services& services,
                                                                const Actor& actor, const std::string& date);

// db::current_business_date at the services' clock. Never fails.
Result<std::string> get_current_business_date(db::Connection& conn, const Services& services, const Actor& actor);

}  // namespace tavolyn::day_end
