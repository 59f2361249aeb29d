#pragma once
// The reservations booked for a range of `reservation_date`s, any status.
// Runs on the caller's locked connection as the signed-in Actor and only
// reads; it checks the range itself, after the caller's permission check.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/reservation_report.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// The 12-hour label of a reservation time's "HH": "12 AM", "9 AM", "12 PM",
// "1 PM"; text that is not a whole number counts as hour 0.
std::string reservation_hour_label(std::string_view hour_text);

// Totals and the average party size read 0 when they cannot be summed; a
// list row that cannot be read is left out. Error: the range check's text,
// or the database's when a list cannot be prepared.
Result<models::ReservationReport> get_reservation_report(db::Connection& conn, const Services& services,
                                                         const Actor& actor, const std::string& start_date,
                                                         const std::string& end_date);

}  // namespace tavolyn::reports
