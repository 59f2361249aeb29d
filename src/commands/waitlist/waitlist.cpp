/*
 * Keeps the day's queue of parties waiting for a table. An entry starts as 'waiting' and can
 * become 'seated', 'cancelled' or 'expired'; nothing here leads back, and seating, cancelling and
 * editing refuse an entry that has left 'waiting'. Adding, seating and cancelling follow one path:
 * check, open a transaction, write, add the audit entry, commit, and read the entry again for the
 * caller. Positions and estimates are worked out from the current rows at each request; only the
 * quoted wait is stored.
 */
#include "commands/waitlist/waitlist.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "commands/audit/audit_chain.hpp"
#include "common/utf8.hpp"
#include "commands/reservations/reservations.hpp"
#include "commands/tables/table_store.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::waitlist {
namespace {

const std::string kEntryColumns =
    "SELECT id, customer_name, customer_phone, party_size, status, quoted_wait_minutes, notes, table_id, seated_at, "
    "cancelled_at, created_by, terminal_id, created_at, updated_at FROM waitlist ";

// Unicode white space at both ends, as guests' names and numbers are compared.
std::string trim(std::string_view s) { return std::string(trim_white_space(s)); }

// Keeps the date, the first ten characters of now_text(), and sets the time to midnight.
// created_at is written from now_text() too, so the SQL can compare the two as text.
std::string day_start(const Services& services) { return services.now_text().substr(0, 10) + " 00:00:00"; }

// A missing row and a failed query give the same message.
Result<models::WaitlistEntry> fetch_entry(db::Connection& conn, std::string_view id) {
  auto entry = conn.query_row(kEntryColumns + "WHERE id = ?1", models::RowReader<models::WaitlistEntry>{}, id);
  if (!entry) return err("Waitlist entry '" + std::string(id) + "' not found");
  return std::move(entry).value();
}

// Runs `sql`, giving `prefix` + the database's text on failure.
template <class... A>
Status write(db::Connection& conn, std::string_view prefix, std::string_view sql, const A&... a) {
  auto done = conn.execute(sql, a...);
  if (!done) return err(std::string(prefix) + done.error().text());
  return {};
}

// An immediate transaction takes SQLite's write lock at the start, so a competing writer shows up
// here and not halfway through the writes. A return before commit() leaves the changes
// uncommitted.
Result<db::Transaction> begin(db::Connection& conn) {
  auto tx = conn.immediate_transaction();
  if (!tx) return err("Failed to start transaction: " + tx.error().text());
  return std::move(tx).value();
}
Status commit(db::Transaction& tx) {
  auto done = tx.commit();
  if (!done) return err("Failed to commit: " + done.error().text());
  return {};
}

// The result is dropped on purpose of the cast: a failed audit entry does not stop the operation.
// Callers run this between their write and the commit, on the same connection, so the entry is
// stored together with the change it describes.
void audit(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
           std::string_view id, std::string details) {
  (void)audit::record_audit_entry(conn, services,
                                  {actor.user_id, actor.username, std::move(action), "waitlist", std::string(id),
                                   std::move(details), db::get_terminal_id_or_default(conn)});
}

Status check_party_size(std::int32_t size) {
  if (size < 1) return err("Party size must be at least 1");
  if (size > 50) return err("Party size cannot exceed 50");
  return {};
}

}  // namespace

// Turnover time multiplied by the position and shared among the fitting tables, rounded up. With
// 45 minutes, position 3 and 2 fitting tables: 45 * 1.5 = 67.5, so 68. Only the first in line gets
// 0 for a free table; at position 2 the same tables still give 45.
std::int32_t estimated_wait_minutes(const EstimateInputs& in) {
  if (in.free_fitting_tables && *in.free_fitting_tables > 0 && in.position == 1) return 0;
  // At least 1, which avoids a division by zero when no table fits and also stands in for a count
  // that could not be read.
  double divisor = static_cast<double>(std::max<std::int64_t>(in.fitting_tables.value_or(1), 1));
  double minutes = std::ceil(static_cast<double>(in.turnover_minutes) * (static_cast<double>(in.position) / divisor));
  // Converting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
  // settled before the cast. NaN needs its own test because it fails both comparisons below.
  if (std::isnan(minutes)) return 0;
  if (minutes >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (minutes <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(minutes);
}

// Has no error to return: a count that cannot be read leaves its input at the default and the
// estimate goes on. Without a given position the party is placed behind today's waiting entries,
// so 4 waiting give position 5. Parties of any size count as ahead, while tables count only if
// they have enough seats.
models::WaitlistEstimate estimate_waitlist_wait(db::Connection& conn, const Services& services,
                                                std::int32_t party_size, std::optional<std::int32_t> position) {
  EstimateInputs in;
  if (position) {
    in.position = *position;
  } else if (auto waiting = conn.query_one<std::int64_t>(
                 "SELECT COUNT(*) FROM waitlist WHERE status = 'waiting' AND created_at >= ?1", day_start(services))) {
    in.position = static_cast<std::int32_t>(*waiting + 1);
  }
  auto reservations = models::read_settings<models::ReservationSettings>(conn);
  // 45 minutes serves both when the settings cannot be read and when the value is not set.
  in.turnover_minutes = reservations ? reservations->avg_table_turnover_minutes.value_or(45) : 45;
  if (auto s = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM tables WHERE capacity >= ?1", party_size)) {
    in.fitting_tables = *s;
  }
  if (auto a = conn.query_one<std::int64_t>(
          "SELECT COUNT(*) FROM tables WHERE status = 'available' AND capacity >= ?1", party_size)) {
    in.free_fitting_tables = *a;
  }
  return {in.position, estimated_wait_minutes(in)};
}

Result<models::WaitlistEntry> add_to_waitlist(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::CreateWaitlistInput& input) {
  std::string name = trim(input.customer_name);
  if (name.empty()) return err("Customer name is required");
  TRY(check_party_size(input.party_size));
  // An empty phone number skips the format check and is stored as given.
  if (input.customer_phone && !input.customer_phone->empty()) {
    TRY(reservations::validate_phone_number(*input.customer_phone));
  }
  std::string terminal = db::get_terminal_id_or_default(conn);
  std::string id = new_uuid_v4();
  std::string now = services.now_text();
  // Worked out before the insert, so the party does not count itself: with 2 waiting it is quoted
  // for position 3, and after the insert it would be 4.
  auto quoted = estimate_waitlist_wait(conn, services, input.party_size).estimated_wait_minutes;
  auto tx = TRY(begin(conn));
  TRY(write(conn, "Failed to add to waitlist: ",
            "INSERT INTO waitlist (id, customer_name, customer_phone, party_size, status, quoted_wait_minutes, notes, "
            "created_by, terminal_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'waiting', ?5, ?6, ?7, ?8, ?9, ?9)",
            id, name, input.customer_phone, input.party_size, quoted, input.notes, actor.user_id, terminal, now));
  audit(conn, services, actor, "waitlist_added", id,
        "Added " + name + " (party of " + std::to_string(input.party_size) + ") to waitlist");
  TRY(commit(tx));
  return fetch_entry(conn, id);
}

Result<std::vector<models::WaitlistEntry>> get_waitlist(db::Connection& conn, const Services& services,
                                                        const Actor&, const std::optional<std::string>& status) {
  std::string today = services.now_text().substr(0, 10);
  std::string sql = kEntryColumns + "WHERE created_at >= ?1 AND created_at <= ?2";
  std::vector<db::Value> binds{db::Value(today + " 00:00:00"), db::Value(today + " 23:59:59")};
  // The clause names ?3, so the status has to be the third value bound, after the two ends of the
  // day.
  if (status) {
    binds.emplace_back(*status);
    sql += " AND status = ?3";
  }
  sql += " ORDER BY created_at ASC";
  return tables::read_all<models::WaitlistEntry>(conn, sql, binds, "");
}

Result<models::WaitlistEstimate> get_waitlist_position(db::Connection& conn, const Services& services, const Actor&,
                                                       std::string_view id) {
  auto entry = TRY(fetch_entry(conn, id));
  if (entry.status != "waiting") return err("Entry is no longer waiting");
  // The strict comparison leaves out the entry itself, and also others with the same created_at,
  // which then share its position. With 2 earlier entries ahead is 2 and the position 3. Unlike in
  // the estimate, a failed count is returned as an error.
  auto ahead = TRY(conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM waitlist WHERE status = 'waiting' AND created_at < ?1 AND created_at >= ?2",
      entry.created_at, day_start(services)));
  return estimate_waitlist_wait(conn, services, entry.party_size, static_cast<std::int32_t>(ahead + 1));
}

Result<models::WaitlistEntry> seat_from_waitlist(db::Connection& conn, const Services& services, const Actor& actor,
                                                 std::string_view id, std::string_view table_id) {
  auto entry = TRY(fetch_entry(conn, id));
  if (entry.status != "waiting") {
    return err("Cannot seat entry with status '" + entry.status + "'. Only 'waiting' entries can be seated.");
  }
  auto table_status = conn.query_one<std::string>("SELECT status FROM tables WHERE id = ?1", table_id);
  if (!table_status) return err("Table not found");
  if (*table_status != "available") return err("Table is currently '" + *table_status + "', not available");
  std::string now = services.now_text();
  // The entry and the table change in one transaction: if seat_guests fails, the return comes
  // before the commit and the entry is not left seated at a table that was never taken.
  auto tx = TRY(begin(conn));
  TRY(write(conn, "Failed to update waitlist entry: ",
            "UPDATE waitlist SET status = 'seated', table_id = ?1, seated_at = ?2, updated_at = ?2 WHERE id = ?3",
            table_id, now, id));
  if (auto seated = commands::table_state::seat_guests(conn, table_id, tables::table_time(services)); !seated) {
    return err("Failed to update table status: " + seated.error().text());
  }
  std::string number = tables::lookup_table_number(conn, table_id).value_or("?");
  audit(conn, services, actor, "waitlist_seated", id,
        "Seated " + entry.customer_name + " (party of " + std::to_string(entry.party_size) + ") at table " + number);
  TRY(commit(tx));
  return fetch_entry(conn, id);
}

Result<models::WaitlistEntry> cancel_waitlist_entry(db::Connection& conn, const Services& services,
                                                    const Actor& actor, std::string_view id) {
  auto entry = TRY(fetch_entry(conn, id));
  if (entry.status != "waiting") {
    return err("Cannot cancel entry with status '" + entry.status + "'. Only 'waiting' entries can be cancelled.");
  }
  std::string now = services.now_text();
  auto tx = TRY(begin(conn));
  TRY(write(conn, "Failed to cancel waitlist entry: ",
            "UPDATE waitlist SET status = 'cancelled', cancelled_at = ?1, updated_at = ?1 WHERE id = ?2", now, id));
  audit(conn, services, actor, "waitlist_cancelled", id,
        "Cancelled waitlist entry for " + entry.customer_name + " (party of " + std::to_string(entry.party_size) +
            ")");
  TRY(commit(tx));
  return fetch_entry(conn, id);
}

Result<models::WaitlistEntry> update_waitlist_entry(db::Connection& conn, const Services& services, const Actor&,
                                                    std::string_view id, const commands::UpdateWaitlistInput& input) {
  auto entry = TRY(fetch_entry(conn, id));
  if (entry.status != "waiting") return err("Cannot update entry that is no longer waiting");
  std::vector<std::string> sets;
  std::vector<db::Value> binds;
  // The value is pushed first so that binds.size() is already its placeholder number, as SQLite
  // counts from ?1. Column names come from the literals below; what the caller typed goes in as
  // bound values.
  auto set = [&](const char* column, db::Value value) {
    binds.push_back(std::move(value));
    sets.push_back(std::string(column) + " = ?" + std::to_string(binds.size()));
  };
  if (input.customer_name) {
    std::string name = trim(*input.customer_name);
    if (name.empty()) return err("Customer name is required");
    set("customer_name", name);
  }
  // An empty number passes unchecked and replaces the stored one, which is how a phone number is
  // cleared.
  if (input.customer_phone) {
    if (!input.customer_phone->empty()) TRY(reservations::validate_phone_number(*input.customer_phone));
    set("customer_phone", *input.customer_phone);
  }
  if (input.party_size) {
    if (*input.party_size < 1 || *input.party_size > 50) return err("Party size must be between 1 and 50");
    set("party_size", std::int64_t{*input.party_size});
  }
  if (input.notes) set("notes", *input.notes);
  // The quote changes only when given; a new party size does not recompute it.
  if (input.quoted_wait_minutes) set("quoted_wait_minutes", std::int64_t{*input.quoted_wait_minutes});
  // Has to come before updated_at is added, since after that the list is never empty. An edit with
  // no fields returns the entry as read and leaves its timestamp alone.
  if (sets.empty()) return entry;
  set("updated_at", services.now_text());
  // The id is bound last, so its number is the size of the list. For a name and notes: ?1 name, ?2
  // notes, ?3 updated_at, ?4 id.
  binds.emplace_back(std::string(id));
  std::string sql = "UPDATE waitlist SET ";
  for (std::size_t i = 0; i < sets.size(); ++i) sql += (i ? ", " : "") + sets[i];
  sql += " WHERE id = ?" + std::to_string(binds.size());
  auto run = tables::execute_with(conn, sql, binds);
  if (!run) return err("Failed to update waitlist entry: " + run.error().text());
  return fetch_entry(conn, id);
}

// Touches only entries from before today's midnight, the same limit the queue counts use, so
// nobody in today's line is affected. Returns how many rows changed; a second call on the same day
// finds only what is still waiting from earlier days.
Result<std::int64_t> expire_old_waitlist_entries(db::Connection& conn, const Services& services, const Actor&) {
  auto changed = conn.execute(
      "UPDATE waitlist SET status = 'expired', updated_at = ?1 WHERE status = 'waiting' AND created_at < ?2",
      services.now_text(), day_start(services));
  if (!changed) return err("Failed to expire waitlist entries: " + changed.error().text());
  return std::int64_t{*changed};
}

// Passes no position, so the answer is for a party that would join at the end of the line now.
Result<models::WaitlistEstimate> get_waitlist_estimate(db::Connection& conn, const Services& services, const Actor&,
                                                       std::int32_t party_size) {
  return estimate_waitlist_wait(conn, services, party_size);
}

}  // namespace tavolyn::waitlist
