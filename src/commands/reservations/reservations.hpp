#pragma once
// Table reservations: booking and editing under the table-window, slot and
// one-booking-per-guest rules, the status workflow with the table kept in
// step, the automatic no-show, and the reads.
//
// Every operation runs on the caller's locked connection (commands/kit/run.hpp)
// after the session check. Nothing here sends a sync message or an event:
// reservations reach the other terminals in the full-sync bundle. Status
// changes append an audit-chain entry whose failure never undoes them.
// Time stamps are local RFC 3339 with the offset, read once per operation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/reservations/reservations_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/floor/reservation.hpp"

namespace tavolyn::reservations {

using commands::Actor;
using commands::Services;

struct AutoExpireReservationsResult {
  std::int64_t expired_count = 0;
  std::vector<std::string> expired_reservation_ids;
};
template <class = void>
constexpr auto json_record(std::type_identity<AutoExpireReservationsResult>) {
  using namespace tavolyn::json;
  using R = AutoExpireReservationsResult;
  return record<R>("AutoExpireReservationsResult", field("expiredCount", &R::expired_count),
                   field("expiredReservationIds", &R::expired_reservation_ids));
}

// ---- rules without the database ----

// A guest's Indian mobile number: after removing "+91", dashes and blanks,
// and ignoring anything but digits, ten digits starting 6 to 9. Errors:
// "Phone number is required", "Phone number must be 10 digits", "Phone
// number must start with 6, 7, 8, or 9".
Status validate_phone_number(std::string_view phone);

// Minutes from midnight of an "HH:MM" time of day, or nothing.
std::optional<int> minutes_of_day(std::string_view time);
// Whether "YYYY-MM-DD" is a calendar date.
bool is_reservation_date(std::string_view date);

// Two starts on one date collide when they are less than `window` minutes
// apart, counted from midnight: a window never wraps to the next morning.
bool within_window(int a_minutes, int b_minutes, int window);

// ---- reads ----

// Errors: "Reservation not found: " + the database's text.
Result<models::Reservation> fetch_reservation(db::Connection& conn, std::string_view id);
Result<models::Reservation> get_reservation(db::Connection& conn, const Services& services, const Actor& actor,
                                            std::string_view id);
Result<std::vector<models::ReservationView>> get_reservations(db::Connection& conn, const Services& services,
                                                              const Actor& actor,
                                                              const std::optional<std::string>& date,
                                                              const std::optional<std::string>& status);

// ---- booking ----

// The checks of a new booking that need no database.
Status check_new_reservation(const models::CreateReservationInput& input);
// Holds an available table as "reserved"; appends "reservation_created".
Result<models::Reservation> create_reservation(db::Connection& conn, const Services& services, const Actor& actor,
                                               const models::CreateReservationInput& input);
// A new table gives the old one back (when still "reserved") and holds the
// new one (when "available" and the booking is pending or confirmed).
Result<models::Reservation> update_reservation(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view id, const models::UpdateReservationInput& input);

// ---- workflow ----

Result<models::Reservation> update_reservation_status(db::Connection& conn, const Services& services,
                                                      const Actor& actor, std::string_view id,
                                                      const commands::UpdateReservationStatusInput& input);
// Occupies the table; seating elsewhere gives the assigned table back.
Result<models::Reservation> seat_reservation(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view id, const commands::SeatReservationInput& input);
Result<AutoExpireReservationsResult> auto_expire_reservations(db::Connection& conn, const Services& services,
                                                              const Actor& actor);
Result<std::vector<models::UpcomingReservation>> get_upcoming_reservations(db::Connection& conn,
                                                                           const Services& services,
                                                                           const Actor& actor);

}  // namespace tavolyn::reservations
