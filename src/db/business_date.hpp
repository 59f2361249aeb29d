#pragma once
// The business date: the day to which an order, KOT series, cash entry or Z
// report belongs. A restaurant that trades past midnight starts its business
// day at the settings' `business_day_start_hour` (local time), so until that
// hour the previous calendar day is still the business day.

#include <optional>
#include <string>
#include <string_view>

#include "common/time.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

// The business date now, as "YYYY-MM-DD", read with the caller's connection
// (inside whatever lock or transaction the caller holds): the date of the
// clock, or the first later one that is not closed. A day is closed by this
// terminal's closed Z report of it, and on a terminal other than the primary
// also by the primary's (`terminal_config.primary_terminal_id`, stored by the
// catch-up): the primary's close ends the day for the whole restaurant.
// Never fails: a settings row that cannot be read counts as start hour 0.
std::string current_business_date(Connection& conn);

// The same at the instant `now` (tests pass their own clock).
std::string current_business_date(Connection& conn, SystemTime now);

// The primary whose closed Z reports close the day here too: none on the
// primary itself, or before a catch-up has named it.
std::optional<std::string> day_closing_primary(Connection& conn);

// The business date at `now` for a start hour: the instant moved back by that
// many hours, then its local calendar date. The shift is made on the instant,
// so the local offset is the one in force at the shifted instant. Hours
// outside 0-23 are applied as they are.
std::string business_date_at(SystemTime now, int start_hour);

// The business date that was open on `terminal` at the local time `at`
// ("YYYY-MM-DD HH:MM:SS", as a shift's start_at): the date of that time by
// the start hour, or the first later one that the terminal, or the primary
// whose close ends the restaurant's day, had closed before `at`. A day
// closed at 23:30 has a shift opened at 23:45 begin the next. Never fails:
// what cannot be read counts as not closed.
std::string business_date_open_at(Connection& conn, std::string_view at, std::string_view terminal);

// Gives every shift stored without its business date (kept by an older
// release, or received from a terminal of one) the date business_date_open_at
// finds for its start and terminal.
DbResult<void> fill_shift_business_dates(Connection& conn);

}  // namespace tavolyn::db
