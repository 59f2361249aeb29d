// Booking and editing reservations, the rules that keep bookings apart, and the reads.
#include <algorithm>
#include <cctype>

#include "commands/audit/audit_chain.hpp"
#include "commands/reservations/reservations.hpp"
#include "commands/tables/table_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::reservations {
namespace {

// The message in check_party_size spells this limit out as text, so the two have to change
// together.
constexpr std::int32_t kMaxPartySize = 50;

// Ends in a blank so that a WHERE clause can be appended directly, as fetch_reservation does.
const std::string kReservationColumns =
    "SELECT id, table_id, customer_name, customer_phone, party_size, reservation_date, reservation_time, status, "
    "special_requests, notes, confirmed_at, seated_at, completed_at, cancelled_at, cancel_reason, created_by, "
    "terminal_id, created_at, updated_at FROM reservations ";

// Unicode white space at both ends, as guests' names and numbers are compared.
std::string trim(std::string_view s) { return std::string(trim_white_space(s)); }

// Searches from the start again after each cut, so a match formed by joining the two sides of a
// cut is removed too. An empty text to remove is found at 0 forever and would never end the loop.
void remove_all(std::string& s, std::string_view what) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what)) s.erase(at, what.size());
}

// The number as bookings compare it: no country code, dashes or blanks.
std::string phone_key(std::string_view phone) {
  std::string s = trim(phone);
  remove_all(s, "+91");
  remove_all(s, "-");
  remove_all(s, " ");
  // The second pass catches a country code that was split by blanks or dashes: "+ 91 98765 43210"
  // holds no "+91" until the blanks are gone, then becomes "+919876543210" and is cut to
  // "9876543210".
  remove_all(s, "+91");
  return s;
}

// Empty text is not a number here, which keeps std::stoi in the date and time parsers from being
// handed nothing. The characters are taken as unsigned because std::isdigit is undefined for
// negative values, which bytes beyond ASCII can be.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// D and B of the settings, their defaults when absent or unreadable.
struct Slot {
  std::int64_t duration = 90;
  std::int64_t buffer = 15;
  // Zero or less means no limit; check_slot_capacity then returns before reading any booking.
  std::int64_t max_per_slot = 0;
  // The least distance in minutes between two start times that do not collide: 90 + 15 = 105 with
  // the defaults.
  int window() const { return static_cast<int>(duration + buffer); }
};
// Falls back at two levels: all defaults when the settings cannot be read, and a single default
// for each value that is absent from settings that can.
Slot read_slot(db::Connection& conn) {
  auto settings = models::read_settings<models::ReservationSettings>(conn);
  if (!settings) return Slot{};
  return Slot{settings->reservation_duration_minutes.value_or(90), settings->reservation_buffer_minutes.value_or(15),
              settings->max_reservations_per_slot.value_or(0)};
}

using models::column;

// The part of a stored booking the collision checks need: the id to leave a booking out, the table
// and the start time.
struct Booked {
  std::string id;
  std::optional<std::string> table_id;
  std::string time;
};
// The column names here match those selected in active_on; a change to one needs the same change
// in the other.
constexpr auto json_record(std::type_identity<Booked>) {
  return json::record<Booked>("Booked", column("id", &Booked::id), column("table_id", &Booked::table_id),
                              column("reservation_time", &Booked::time));
}

// What an update changes a booking from.
struct Stored {
  std::string status;
  std::optional<std::string> table_id;
  std::string date;
  std::string time;
};
// Pairs the columns update_reservation selects with the members of Stored.
constexpr auto json_record(std::type_identity<Stored>) {
  return json::record<Stored>("Stored", column("status", &Stored::status), column("table_id", &Stored::table_id),
                              column("reservation_date", &Stored::date), column("reservation_time", &Stored::time));
}
// The active bookings of one date, in time order.
db::DbResult<std::vector<Booked>> active_on(db::Connection& conn, std::string_view date) {
  return conn.query_map(
      "SELECT id, table_id, reservation_time FROM reservations WHERE reservation_date = ?1 AND status IN "
      "('pending', 'confirmed', 'seated') ORDER BY reservation_time, id",
      models::RowReader<Booked>{}, date);
}

// Whether a stored booking stands in the way of the requested minute of the day. An update passes
// its own id to be left out, since its old row would otherwise block it. A stored time that does
// not parse collides with nothing.
bool collides(const Booked& b, int requested, int window, const std::optional<std::string>& leave_out) {
  if (leave_out && b.id == *leave_out) return false;
  auto start = minutes_of_day(b.time);
  return start && within_window(*start, requested, window);
}

// Refuses a time too close to another active booking of the same table on that date, naming the
// first one met. With the defaults, a table booked at 19:00 refuses 20:44 (104 minutes away) and
// accepts 20:45 (105 minutes away).
Status check_table_slot_conflict(db::Connection& conn, std::string_view table_id, std::string_view date,
                                 std::string_view time, const std::optional<std::string>& leave_out) {
  Slot slot = read_slot(conn);
  auto requested = minutes_of_day(time);
  auto booked = active_on(conn, date);
  if (!requested || !booked) return {};
  for (const auto& b : *booked) {
    // A booking without a table compares unequal to every table id, so it is skipped here, though
    // check_slot_capacity still counts it.
    if (b.table_id != table_id || !collides(b, *requested, slot.window(), leave_out)) continue;
    return err("Table already has a reservation on " + std::string(date) + " at " + b.time + " (conflicts with your " +
               std::string(time) + " booking; " + std::to_string(slot.duration) + "min slot + " +
               std::to_string(slot.buffer) + "min buffer)");
  }
  return {};
}

// Limits how many active bookings of the date start within the window around the requested time,
// whatever their table and also when they have none.
Status check_slot_capacity(db::Connection& conn, std::string_view date, std::string_view time,
                           const std::optional<std::string>& leave_out) {
  Slot slot = read_slot(conn);
  if (slot.max_per_slot <= 0) return {};
  auto requested = minutes_of_day(time);
  if (!requested) return {};
  auto booked = TRY(active_on(conn, date));
  auto around = std::count_if(booked.begin(), booked.end(),
                              [&](const Booked& b) { return collides(b, *requested, slot.window(), leave_out); });
  // The count excludes the booking being made or moved, so reaching the limit is already too many:
  // with a limit of 3, two neighbours let it in and three refuse it.
  if (around >= slot.max_per_slot) {
    return err("Time slot is full: " + std::to_string(around) + " of " + std::to_string(slot.max_per_slot) +
               " reservations already booked around " + std::string(time) + " on " + std::string(date));
  }
  return {};
}

// One customer may hold one active booking for the same date and time. Date and time are matched
// as text in SQL, but the phones are compared here, because they are stored as typed apart from
// trimming: "+91 98765-43210" and "9876543210" have the same phone_key.
Status check_duplicate_customer_booking(db::Connection& conn, std::string_view phone, std::string_view date,
                                        std::string_view time) {
  auto phones = TRY(conn.query_column<std::string>(
      "SELECT customer_phone FROM reservations WHERE reservation_date = ?1 AND reservation_time = ?2 AND status IN "
      "('pending', 'confirmed', 'seated')",
      date, time));
  std::string key = phone_key(phone);
  if (std::any_of(phones.begin(), phones.end(), [&](const std::string& p) { return phone_key(p) == key; })) {
    return err("This customer already has an active reservation on " + std::string(date) + " at " +
               std::string(time));
  }
  return {};
}

Status check_party_size(std::int32_t size) {
  if (size < 1) return err("Party size must be at least 1");
  if (size > kMaxPartySize) return err("Party size cannot exceed 50");
  return {};
}
Status check_date(std::string_view date) {
  if (!is_reservation_date(date)) return err("Invalid date format. Use YYYY-MM-DD");
  return {};
}
Status check_time(std::string_view time) {
  if (!minutes_of_day(time)) return err("Invalid time format. Use HH:MM");
  return {};
}
// A failed query comes back as its own error through TRY, so "Table not found" is said only when
// the lookup ran and found no row.
Status check_table_exists(db::Connection& conn, std::string_view table_id) {
  if (!TRY(conn.query_one<bool>("SELECT EXISTS(SELECT 1 FROM tables WHERE id = ?1)", table_id))) {
    return err("Table not found");
  }
  return {};
}

}  // namespace

// ---- rules ----

Status validate_phone_number(std::string_view phone) {
  // "+91" goes before the digits are collected, or its 9 and 1 would count towards the ten. Other
  // characters that are not digits are dropped without complaint, so "(98765) 43210" passes.
  std::string s = trim(phone);
  remove_all(s, "+91");
  remove_all(s, "-");
  remove_all(s, " ");
  std::string digits;
  for (char c : s) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty()) return err("Phone number is required");
  if (digits.size() != 10) return err("Phone number must be 10 digits");
  // Compares characters, which works because the digits have consecutive codes; the size check
  // above guarantees that there is a first digit.
  if (digits[0] < '6') return err("Phone number must start with 6, 7, 8, or 9");
  return {};
}

// Takes one or two digits on each side of a colon and nothing else: "19:30" gives 19 * 60 + 30 =
// 1170 and "9:5" gives 545, while "24:00" and "19:30:00" give nothing.
std::optional<int> minutes_of_day(std::string_view time) {
  auto colon = time.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || time.size() - colon - 1 < 1 ||
      time.size() - colon - 1 > 2) {
    return std::nullopt;
  }
  std::string_view h = time.substr(0, colon), m = time.substr(colon + 1);
  if (!all_digits(h) || !all_digits(m)) return std::nullopt;
  // Two digits at most have been let through by now, so std::stoi can neither throw nor overflow.
  int hours = std::stoi(std::string(h)), minutes = std::stoi(std::string(m));
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

// Checks that the day exists in the calendar, not how the text is padded: "2024-2-29" passes and
// "2023-02-29" does not. A third dash ends up in the day part and fails the digit check.
bool is_reservation_date(std::string_view date) {
  auto first = date.find('-');
  auto second = first == std::string_view::npos ? first : date.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view y = date.substr(0, first), m = date.substr(first + 1, second - first - 1),
                   d = date.substr(second + 1);
  if (!all_digits(y) || y.size() > 4 || !all_digits(m) || m.size() > 2 || !all_digits(d) || d.size() > 2) {
    return false;
  }
  int year = std::stoi(std::string(y)), month = std::stoi(std::string(m)), day = std::stoi(std::string(d));
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A century is a leap year only when 400 divides it: 2000 is one, 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Strict, so bookings exactly one window apart do not collide; the order of the two times does not
// matter.
bool within_window(int a_minutes, int b_minutes, int window) { return std::abs(a_minutes - b_minutes) < window; }

// ---- reads ----

Result<models::Reservation> fetch_reservation(db::Connection& conn, std::string_view id) {
  return tables::read_one<models::Reservation>(conn, kReservationColumns + "WHERE id = ?1", id,
                                               "Reservation not found: ");
}

Result<models::Reservation> get_reservation(db::Connection& conn, const Services&, const Actor&,
                                            std::string_view id) {
  return fetch_reservation(conn, id);
}

Result<std::vector<models::ReservationView>> get_reservations(db::Connection& conn, const Services&, const Actor&,
                                                              const std::optional<std::string>& date,
                                                              const std::optional<std::string>& status) {
  // The left join keeps bookings that have no table, with table number and section null. "WHERE
  // 1=1" lets each filter be appended with AND whether or not another came before it.
  std::string sql =
      "SELECT r.id AS id, r.table_id AS table_id, t.table_number AS table_number, t.section AS section, "
      "r.customer_name AS customer_name, r.customer_phone AS customer_phone, r.party_size AS party_size, "
      "r.reservation_date AS reservation_date, r.reservation_time AS reservation_time, r.status AS status, "
      "r.special_requests AS special_requests, r.notes AS notes, r.created_at AS created_at, "
      "r.updated_at AS updated_at FROM reservations r LEFT JOIN tables t ON r.table_id = t.id WHERE 1=1";
  std::vector<db::Value> binds;
  if (date) {
    binds.emplace_back(*date);
    // The placeholder takes its number from the list size after the value is added, so the status
    // is ?1 when it is the only filter and ?2 after a date.
    sql += " AND r.reservation_date = ?" + std::to_string(binds.size());
  }
  if (status) {
    static constexpr const char* kStatuses[] = {"pending", "confirmed", "seated", "completed", "no_show", "cancelled"};
    if (std::none_of(std::begin(kStatuses), std::end(kStatuses), [&](const char* s) { return *status == s; })) {
      return err("Invalid status: " + *status +
                 R"(. Must be one of: ["pending", "confirmed", "seated", "completed", "no_show", "cancelled"])");
    }
    binds.emplace_back(*status);
    sql += " AND r.status = ?" + std::to_string(binds.size());
  }
  sql += " ORDER BY r.reservation_date, r.reservation_time";
  return tables::read_all<models::ReservationView>(conn, sql, binds, "");
}

// ---- booking ----

Status check_new_reservation(const models::CreateReservationInput& input) {
  // Needs no database, so bad input is refused before any query; the first failing check decides
  // the message.
  if (trim(input.customer_name).empty()) return err("Customer name is required");
  TRY(validate_phone_number(input.customer_phone));
  TRY(check_party_size(input.party_size));
  TRY(check_date(input.reservation_date));
  TRY(check_time(input.reservation_time));
  return {};
}

Result<models::Reservation> create_reservation(db::Connection& conn, const Services& services, const Actor& actor,
                                               const models::CreateReservationInput& input) {
  TRY(check_new_reservation(input));
  std::string id = new_uuid_v4();
  std::string now = format_local_rfc3339(services.now());
  if (input.table_id) {
    TRY(check_table_exists(conn, *input.table_id));
    TRY(check_table_slot_conflict(conn, *input.table_id, input.reservation_date, input.reservation_time,
                                  std::nullopt));
  }
  // A new booking has no row yet, so there is nothing to leave out in the checks on either side of
  // this one.
  TRY(check_duplicate_customer_booking(conn, input.customer_phone, input.reservation_date, input.reservation_time));
  TRY(check_slot_capacity(conn, input.reservation_date, input.reservation_time, std::nullopt));
  std::string name = trim(input.customer_name);
  {
    // The booking and the table's state are committed together: if reserving the table fails, the
    // function returns before the commit. The audit entry follows the commit and its result is
    // dropped, so a failure there does not undo the booking.
    auto tx = TRY(conn.immediate_transaction());
    TRY(conn.execute(
        "INSERT INTO reservations (id, table_id, customer_name, customer_phone, party_size, reservation_date, "
        "reservation_time, status, special_requests, notes, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending', ?8, ?9, ?10, ?10)",
        id, input.table_id, name, trim(input.customer_phone), input.party_size, input.reservation_date,
        input.reservation_time, input.special_requests, input.notes, now));
    if (input.table_id) {
      TRY(commands::table_state::reserve_table(conn, *input.table_id, now));
    }
    TRY(tx.commit());
  }
  (void)audit::record_audit_entry(
      conn, services,
      {actor.user_id, actor.username, "reservation_created", "reservation", id,
       "Reservation created for " + name + " (party of " + std::to_string(input.party_size) + ") on " +
           input.reservation_date + " at " + input.reservation_time,
       db::get_terminal_id_or_default(conn)});
  return fetch_reservation(conn, id);
}

Result<models::Reservation> update_reservation(db::Connection& conn, const Services& services, const Actor&,
                                               std::string_view id, const models::UpdateReservationInput& input) {
  std::string now = format_local_rfc3339(services.now());
  auto stored = conn.query_row(
      "SELECT status, table_id, reservation_date, reservation_time FROM reservations WHERE id = ?1",
      models::RowReader<Stored>{}, id);
  if (!stored) return err("Reservation not found");
  // These three statuses are final for editing; pending, confirmed and seated bookings can still
  // be changed.
  if (stored->status == "no_show" || stored->status == "completed" || stored->status == "cancelled") {
    return err("Cannot update reservation in '" + stored->status + "' status");
  }
  // The SET list and its values grow side by side. A change of name and party size gives
  // "updated_at = ?1, customer_name = ?2, party_size = ?3", with the id as ?4. With no field
  // given, only updated_at changes.
  std::string sets = "updated_at = ?1";
  std::vector<db::Value> binds{db::Value(now)};
  // The value is added first because its placeholder is the new list size. The column name goes
  // into the SQL text itself, so it must stay a literal from this function.
  auto set = [&](const char* column, db::Value value) {
    binds.push_back(std::move(value));
    sets += std::string(", ") + column + " = ?" + std::to_string(binds.size());
  };
  // An absent field keeps its stored value. Each given one is checked as it is collected, so a
  // refusal comes before anything is written.
  if (input.customer_name) {
    std::string name = trim(*input.customer_name);
    if (name.empty()) return err("Customer name cannot be empty");
    set("customer_name", name);
  }
  if (input.customer_phone) {
    TRY(validate_phone_number(*input.customer_phone));
    set("customer_phone", trim(*input.customer_phone));
  }
  if (input.party_size) {
    TRY(check_party_size(*input.party_size));
    set("party_size", std::int64_t{*input.party_size});
  }
  if (input.reservation_date) {
    TRY(check_date(*input.reservation_date));
    set("reservation_date", *input.reservation_date);
  }
  if (input.reservation_time) {
    TRY(check_time(*input.reservation_time));
    set("reservation_time", *input.reservation_time);
  }
  if (input.table_id) {
    TRY(check_table_exists(conn, *input.table_id));
    set("table_id", *input.table_id);
  }
  if (input.special_requests) set("special_requests", *input.special_requests);
  if (input.notes) set("notes", *input.notes);
  // The checks look at the booking as it will be, with stored values filling in for what the input
  // leaves out. Moving only the time from 19:00 to 19:30 is checked against the stored table and
  // date, with the booking's own 19:00 row left out.
  if (input.table_id || input.reservation_date || input.reservation_time) {
    std::string date = input.reservation_date.value_or(stored->date);
    std::string time = input.reservation_time.value_or(stored->time);
    std::optional<std::string> table = input.table_id ? input.table_id : stored->table_id;
    std::optional<std::string> self(id);
    if (table) TRY(check_table_slot_conflict(conn, *table, date, time, self));
    // A change of table alone does not alter how many bookings surround the time, so the limit is
    // checked only when the date or time is given.
    if (input.reservation_date || input.reservation_time) TRY(check_slot_capacity(conn, date, time, self));
  }
  // Must come after the last call of set, since the WHERE clause takes the final list size as the
  // number of the id.
  binds.emplace_back(std::string(id));
  std::string sql = "UPDATE reservations SET " + sets + " WHERE id = ?" + std::to_string(binds.size());
  {
    auto tx = TRY(conn.immediate_transaction());
    TRY(tables::execute_with(conn, sql, binds));
    // A booking that moves to another table gives the first one back and holds the new one.
    if (input.table_id && input.table_id != stored->table_id) {
      if (stored->table_id) {
        TRY(commands::table_state::release_reserved_table(conn, *stored->table_id, now));
      }
      // A seated booking may change tables too, but its new table is not put in the reserved
      // state.
      if (stored->status == "pending" || stored->status == "confirmed") {
        TRY(commands::table_state::reserve_table(conn, *input.table_id, now));
      }
    }
    // The row, the release of the old table and the hold on the new one take effect together here;
    // an error in any of them returns before this point.
    TRY(tx.commit());
  }
  return fetch_reservation(conn, id);
}

}  // namespace tavolyn::reservations
