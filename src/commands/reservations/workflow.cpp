// A reservation's way from booking to its end, with its table kept in step.
#include <algorithm>

#include "commands/audit/audit_chain.hpp"
#include "commands/reservations/reservations.hpp"
#include "common/time.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/table_state.hpp"

namespace tavolyn::reservations {
namespace {

// Statuses accepted as input, in the order the error text lists them. "pending" passes this check,
// but allowed_after never offers it, so asking for it ends in the transition error.
constexpr const char* kStatuses[] = {"pending", "confirmed", "seated", "completed", "no_show", "cancelled"};
// The limit is inclusive: at 18:00 a booking at 18:30 is listed and one at 18:31 is not.
constexpr int kUpcomingMinutes = 30;

// Two items give ["confirmed", "cancelled"] and an empty list gives []. Items go in unescaped,
// which suits the fixed status words passed here.
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
  return out + "]";
}

// A status without a line here, such as completed, no_show or cancelled, is final: the empty list
// refuses every next status. Repeating the current status is refused too, as none lists itself.
std::vector<std::string> allowed_after(std::string_view status) {
  if (status == "pending") return {"confirmed", "cancelled"};
  if (status == "confirmed") return {"seated", "no_show", "cancelled"};
  if (status == "seated") return {"completed"};
  return {};
}

// The name is joined into the SQL text, because a column can't be a bound parameter, so it must
// stay one of these literals. Null means the status has no time column of its own.
const char* time_column(std::string_view status) {
  if (status == "confirmed") return "confirmed_at";
  if (status == "seated") return "seated_at";
  if (status == "completed") return "completed_at";
  if (status == "cancelled") return "cancelled_at";
  return nullptr;
}

using models::column;

struct Booking {
  std::string status;
  std::optional<std::string> table_id;
};
constexpr auto json_record(std::type_identity<Booking>) {
  return json::record<Booking>("Booking", column("status", &Booking::status), column("table_id", &Booking::table_id));
}
// Both callers report a failed read as "Reservation not found", whatever the cause.
db::DbResult<Booking> read_booking(db::Connection& conn, std::string_view id) {
  return conn.query_row("SELECT status, table_id FROM reservations WHERE id = ?1", models::RowReader<Booking>{}, id);
}

// A confirmed booking that may have become a no-show.
struct Candidate {
  std::string id;
  std::optional<std::string> table_id;
  std::string customer_name;
  std::string date;
  std::string time;
};
constexpr auto json_record(std::type_identity<Candidate>) {
  using R = Candidate;
  return json::record<R>("Candidate", column("id", &R::id), column("table_id", &R::table_id),
                         column("customer_name", &R::customer_name), column("reservation_date", &R::date),
                         column("reservation_time", &R::time));
}

// An upcoming booking as its query selects it; the minutes until it are worked out after.
struct UpcomingRow : models::UpcomingReservation {};
// Deriving lets the same fields have a second record with the query's column names, while the row
// can still be moved into a vector of the base type.
constexpr auto json_record(std::type_identity<UpcomingRow>) {
  using R = UpcomingRow;
  return json::record<R>("UpcomingRow", column("id", &R::id), column("table_id", &R::table_id),
                         column("table_number", &R::table_number), column("customer_name", &R::customer_name),
                         column("party_size", &R::party_size), column("reservation_time", &R::reservation_time));
}

db::DbResult<int> release_table(db::Connection& conn, const std::string& now, std::string_view table_id) {
  return commands::table_state::release_reserved_table(conn, table_id, now);
}

// The result is dropped, so callers go on whether or not the entry was written.
void audit(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
           std::string_view id, std::string details, std::string terminal) {
  (void)audit::record_audit_entry(conn, services,
                                  {actor.user_id, actor.username, std::move(action), "reservation", std::string(id),
                                   std::move(details), std::move(terminal)});
}

// Local date and time of day of the operation's clock reading.
struct LocalNow {
  std::string date;   // "YYYY-MM-DD"
  int minutes = 0;    // from midnight
  int seconds = 0;    // of the minute
};
// The offsets depend on the fixed layout: with 18:05:42 as the time, characters 11 to 15 give
// "18:05", which is 1085 minutes, and 17 to 18 give 42 seconds.
LocalNow local_now(const Services& services) {
  std::string text = format_local(services.now());  // "YYYY-MM-DD HH:MM:SS"
  LocalNow now;
  now.date = text.substr(0, 10);
  now.minutes = minutes_of_day(text.substr(11, 5)).value_or(0);
  now.seconds = std::stoi(text.substr(17, 2));
  return now;
}

}  // namespace

// Checks the requested status, the booking and the transition before writing anything. Booking and
// table then change in one transaction, and the audit entry and the final read follow the commit,
// so they describe stored data.
Result<models::Reservation> update_reservation_status(db::Connection& conn, const Services& services,
                                                      const Actor& actor, std::string_view id,
                                                      const commands::UpdateReservationStatusInput& input) {
  const std::string& next = input.status;
  if (std::none_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return next == s; })) {
    return err("Invalid status: " + next + ". Must be one of: " +
               quoted_list(std::vector<std::string>(std::begin(kStatuses), std::end(kStatuses))));
  }
  std::string now = format_local_rfc3339(services.now());
  auto booking = read_booking(conn, id);
  if (!booking) return err("Reservation not found");
  auto allowed = allowed_after(booking->status);
  // From "pending" to "seated" fails with: Invalid transition: pending -> seated. Allowed:
  // ["confirmed", "cancelled"].
  if (std::find(allowed.begin(), allowed.end(), next) == allowed.end()) {
    return err("Invalid transition: " + booking->status + " -> " + next + ". Allowed: " + quoted_list(allowed));
  }
  {
    auto tx = TRY(conn.immediate_transaction());
    // Binding ?2 twice gives the status time and updated_at the same stamp.
    if (const char* column = time_column(next)) {
      TRY(conn.execute("UPDATE reservations SET status = ?1, " + std::string(column) +
                           " = ?2, updated_at = ?2 WHERE id = ?3",
                       next, now, id));
    } else {
      TRY(conn.execute("UPDATE reservations SET status = ?1, updated_at = ?2 WHERE id = ?3", next, now, id));
    }
    // A reason sent with another status is ignored. One that is present but empty is still
    // written.
    bool with_reason = next == "cancelled" && input.cancel_reason;
    if (with_reason) TRY(conn.execute("UPDATE reservations SET cancel_reason = ?1 WHERE id = ?2", *input.cancel_reason, id));
    // Confirming holds the table; cancelling or a no-show gives it back. Other statuses make no
    // table call here. Doing this before the commit keeps booking and table together.
    if (booking->table_id) {
      if (next == "confirmed") {
        TRY(commands::table_state::reserve_table(conn, *booking->table_id, now));
      } else if (next == "cancelled" || next == "no_show") {
        TRY(release_table(conn, now, *booking->table_id));
      }
    }
    TRY(tx.commit());
  }
  // booking was read before the update, so its status is still the old one.
  std::string details = "Reservation " + booking->status + " -> " + next;
  if (next == "cancelled" && input.cancel_reason) details += " (reason: " + *input.cancel_reason + ")";
  audit(conn, services, actor, "reservation_" + next, id, std::move(details), db::get_terminal_id_or_default(conn));
  return fetch_reservation(conn, id);
}

// Unlike the general status change, this also picks the table, occupies it and stores it on the
// booking.
Result<models::Reservation> seat_reservation(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view id, const commands::SeatReservationInput& input) {
  std::string now = format_local_rfc3339(services.now());
  auto booking = read_booking(conn, id);
  if (!booking) return err("Reservation not found");
  if (booking->status != "confirmed") {
    return err("Can only seat confirmed reservations. Current status: " + booking->status);
  }
  // A table in the input wins over the assigned one, so a booking held at one table can be seated
  // at another.
  std::optional<std::string> table = input.table_id ? input.table_id : booking->table_id;
  if (!table) return err("No table assigned to this reservation. Please assign a table.");
  auto table_status = conn.query_one<std::string>("SELECT status FROM tables WHERE id = ?1", *table);
  if (!table_status) return err("Table not found");
  // "reserved" has to pass, since that is the state in which a table is held for a booking.
  if (*table_status != "available" && *table_status != "reserved") {
    return err("Table is not available (current status: " + *table_status + ")");
  }
  {
    auto tx = TRY(conn.immediate_transaction());
    // Seated elsewhere: the table held for the booking is free again.
    if (booking->table_id && *booking->table_id != *table) TRY(release_table(conn, now, *booking->table_id));
    TRY(commands::table_state::seat_guests(conn, *table, now));
    // table_id is overwritten so that the booking names the table really used.
    TRY(conn.execute(
        "UPDATE reservations SET status = 'seated', table_id = ?1, seated_at = ?2, updated_at = ?2 WHERE id = ?3",
        *table, now, id));
    TRY(tx.commit());
  }
  audit(conn, services, actor, "reservation_seated", id, "Reservation seated at table " + *table,
        db::get_terminal_id_or_default(conn));
  return fetch_reservation(conn, id);
}

// Expires all due bookings in one transaction, so an error at one of them returns before the
// commit of the whole batch.
Result<AutoExpireReservationsResult> auto_expire_reservations(db::Connection& conn, const Services& services,
                                                              const Actor& actor) {
  AutoExpireReservationsResult result;
  auto settings = models::read_settings<models::ReservationSettings>(conn);
  // Only a stored 1 turns the expiry on. Unreadable settings or a missing value give an empty
  // result, not an error.
  if (!settings || settings->auto_no_show_enabled.value_or(0) != 1) return result;
  // A missing grace counts as 30 minutes. Zero or less switches the expiry off instead of expiring
  // bookings at their start.
  const std::int64_t grace = settings->no_show_grace_minutes.value_or(30);
  if (grace <= 0) return result;
  std::string stamp = format_local_rfc3339(services.now());
  LocalNow now = local_now(services);
  // Dates in YYYY-MM-DD form sort as text in calendar order, so <= keeps today and earlier days.
  auto candidates = TRY(conn.query_map(
      "SELECT id, table_id, customer_name, reservation_date, reservation_time FROM reservations "
      "WHERE status = 'confirmed' AND reservation_date <= ?1 ORDER BY reservation_date, reservation_time, id",
      models::RowReader<Candidate>{}, now.date));
  std::vector<Candidate> due;
  for (auto& c : candidates) {
    // An earlier day is due whatever its time, even if the time can't be read.
    if (c.date < now.date) {
      due.push_back(std::move(c));
      continue;
    }
    // With a grace of 30, a booking at 19:00 starts at 1140 and is due from 1170, which is 19:30.
    // One at 23:45 would reach 1455, beyond the day's 1440, and is left for now, as is one whose
    // time can't be read.
    auto start = minutes_of_day(c.time);
    // A grace that runs past midnight makes the booking due through its date the next day.
    if (start && *start + grace < 24 * 60 && *start + grace <= now.minutes) due.push_back(std::move(c));
  }
  // With nothing due, no write transaction is started.
  if (due.empty()) return result;
  auto tx = TRY(conn.immediate_transaction());
  for (const auto& c : due) {
    TRY(conn.execute("UPDATE reservations SET status = 'no_show', updated_at = ?1 WHERE id = ?2", stamp, c.id));
    if (c.table_id) TRY(release_table(conn, stamp, *c.table_id));
    // The ids reach the caller only after the commit below succeeds; a failed commit returns the
    // error instead.
    result.expired_reservation_ids.push_back(c.id);
    audit(conn, services, actor, "reservation_no_show", c.id,
          "Auto no-show: " + c.customer_name + " on " + c.date + " at " + c.time + " (grace: " +
              std::to_string(grace) + " min)",
          db::read_terminal_id(conn).value_or("unknown"));
  }
  TRY(tx.commit());
  result.expired_count = static_cast<std::int64_t>(result.expired_reservation_ids.size());
  return result;
}

Result<std::vector<models::UpcomingReservation>> get_upcoming_reservations(db::Connection& conn,
                                                                           const Services& services, const Actor&) {
  LocalNow now = local_now(services);
  // The inner join leaves out bookings without a table. Only today's date is read, so at 23:50 a
  // booking at 00:10 tomorrow is not listed.
  auto rows = TRY(conn.query_map(
      "SELECT r.id, r.table_id, t.table_number, r.customer_name, r.party_size, r.reservation_time "
      "FROM reservations r JOIN tables t ON t.id = r.table_id "
      "WHERE r.reservation_date = ?1 AND r.status = 'confirmed' ORDER BY r.reservation_time",
      models::RowReader<UpcomingRow>{}, now.date));
  std::vector<models::UpcomingReservation> out;
  for (auto& u : rows) {
    auto start = minutes_of_day(u.reservation_time);
    if (!start || *start < now.minutes || *start > now.minutes + kUpcomingMinutes) continue;
    // At 18:05:42 a booking at 18:30 is (1110 - 1085) * 60 - 42 = 1458 seconds away, shown as 24
    // full minutes. One at 18:05 gives -42 seconds and shows 0.
    int seconds_until = (*start - now.minutes) * 60 - now.seconds;
    u.minutes_until = std::max(0, seconds_until / 60);
    out.push_back(std::move(u));
  }
  // Orders by parsed minutes where the query ordered by text. Every row left has a readable time,
  // and the stable sort keeps the query's order for equal times.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return minutes_of_day(a.reservation_time) < minutes_of_day(b.reservation_time);
  });
  return out;
}

}  // namespace tavolyn::reservations
