/*
 * Stores the sign-in sessions and login attempts of two kinds of device, each kind in its own pair
 * of tables with the same columns. The Device argument picks the table name, which is joined into
 * the SQL because a name cannot be bound; values are bound as parameters. A session is opened,
 * found by its token digest, touched or rotated in place, then marked inactive, and its row goes
 * at a later open_session. Times come from the caller and are compared through julianday, as
 * moments and not as text. No function begins a transaction, so a caller that needs several steps
 * to hold together must open one.
 */
#include "commands/devices/device_store.hpp"

#include "models/row.hpp"

namespace tavolyn::devices {
namespace {

struct Tables {
  const char* sessions;
  const char* attempts;
};

// Any value other than handheld gets the kds tables, so a further kind of device needs its own
// branch here. The braces fill sessions first, then attempts.
Tables tables_of(Device device) {
  if (device == Device::handheld) return {"captain_sessions", "captain_login_attempts"};
  return {"kds_sessions", "kds_login_attempts"};
}

// Returns std::string, not const char*, so that a literal can be joined to it with +.
std::string sessions(Device device) { return tables_of(device).sessions; }
std::string attempts(Device device) { return tables_of(device).attempts; }

}  // namespace

// A session is live while its flag is set and its expiry is strictly later than now: one that
// expires at 12:00:00 is no longer found at 12:00:00. An expiry that julianday cannot read gives
// NULL, so that row does not match either.
db::DbResult<SessionRow> find_live_session(db::Connection& conn, Device device, std::string_view token_digest,
                                           std::string_view now) {
  return conn.query_row("SELECT id, device_id, device_name, user_id FROM " + sessions(device) +
                            " WHERE token_digest = ?1 AND is_active = 1 AND julianday(expires_at) > julianday(?2)",
                        models::RowReader<SessionRow>{}, token_digest, now);
}

db::DbResult<bool> has_live_session(db::Connection& conn, Device device, std::string_view user_id,
                                    std::string_view now) {
  // EXISTS gives one row holding 0 or 1, so a user without a session is false and not a
  // missing-row error.
  return TRY(conn.query_one<std::int64_t>("SELECT EXISTS(SELECT 1 FROM " + sessions(device) +
                                              " WHERE user_id = ?1 AND is_active = 1 "
                                              "AND julianday(expires_at) > julianday(?2))",
                                          user_id, now)) == 1;
}

models::ReadableRows<models::ActiveCaptain> list_signed_in_users(db::Connection& conn, Device device,
                                                                 std::string_view except_user_id,
                                                                 std::string_view now) {
  // DISTINCT lists a user signed in on two devices once. The parameters are numbered, so the
  // excluded user is bound first although ?2 comes earlier in the text.
  return models::read_readable_rows<models::ActiveCaptain>(
      conn,
      "SELECT DISTINCT u.id AS id, u.display_name AS display_name, u.role AS role FROM users u "
      "JOIN " + sessions(device) + " s ON s.user_id = u.id WHERE s.is_active = 1 "
      "AND julianday(s.expires_at) > julianday(?2) AND u.is_active = 1 AND u.id != ?1 ORDER BY u.display_name",
      {std::string(except_user_id), std::string(now)});
}

// Tests neither the flag nor the expiry, so an ended or expired session still answers while its
// row exists.
db::DbResult<SessionTimes> session_times(db::Connection& conn, Device device, std::string_view token_digest) {
  return conn.query_row("SELECT expires_at, created_at FROM " + sessions(device) + " WHERE token_digest = ?1",
                        models::RowReader<SessionTimes>{}, token_digest);
}

db::DbResult<std::string> session_expiry(db::Connection& conn, Device device, std::string_view token_digest) {
  return conn.query_one<std::string>("SELECT expires_at FROM " + sessions(device) + " WHERE token_digest = ?1",
                                     token_digest);
}

// Sweeps ended and expired sessions of all users of this device kind first, taking the new
// session's created_at as now. The sweep's result is dropped, so a failed cleanup does not stop
// the sign-in; only the insert can fail it.
db::DbResult<void> open_session(db::Connection& conn, Device device, const NewSession& s) {
  (void)conn.execute(
      "DELETE FROM " + sessions(device) + " WHERE julianday(expires_at) < julianday(?1) OR is_active = 0",
      s.created_at);
  // ?6 is used twice, so last activity starts equal to the creation time. The user's other
  // sessions stay as they are; ending them is left to end_sessions_elsewhere.
  TRY(conn.execute("INSERT INTO " + sessions(device) +
                       " (id, token_digest, device_id, device_name, user_id, created_at, expires_at, "
                       "last_activity_at, is_active) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, 1)",
                   s.id, s.token_digest, s.device_id, s.device_name, s.user_id, s.created_at, s.expires_at));
  return {};
}

// Gives the number of sessions switched off. Sessions on the named device are kept, and rows
// already inactive are not counted again.
db::DbResult<int> end_sessions_elsewhere(db::Connection& conn, Device device, std::string_view user_id,
                                         std::string_view device_id) {
  return conn.execute("UPDATE " + sessions(device) +
                          " SET is_active = 0 WHERE user_id = ?1 AND device_id != ?2 AND is_active = 1",
                      user_id, device_id);
}

// Moves only the activity time; expires_at stays, so use does not prolong a session. The result is
// 0 when no row has the digest.
db::DbResult<int> touch_session(db::Connection& conn, Device device, std::string_view token_digest,
                                std::string_view now) {
  return conn.execute("UPDATE " + sessions(device) + " SET last_activity_at = ?1 WHERE token_digest = ?2", now,
                      token_digest);
}

// Swaps the digest within the same row, so the old token stops matching at once while id, user,
// device and expiry stay. created_at moves too, so session_times then gives the time of the last
// rotation, not of the sign-in.
db::DbResult<int> rotate_session_token(db::Connection& conn, Device device, std::string_view token_digest,
                                       std::string_view new_digest, std::string_view now) {
  return conn.execute("UPDATE " + sessions(device) +
                          " SET token_digest = ?1, created_at = ?2, last_activity_at = ?2 WHERE token_digest = ?3",
                      new_digest, now, token_digest);
}

// There is no test of the flag, so ending a session twice still counts 1 while the row remains.
db::DbResult<int> end_session(db::Connection& conn, Device device, std::string_view token_digest) {
  return conn.execute("UPDATE " + sessions(device) + " SET is_active = 0 WHERE token_digest = ?1", token_digest);
}

// A success in between does not reset the count; clear_attempts does. Pruning in record_attempt
// also limits how many failures are left to count.
db::DbResult<std::int64_t> count_failures_since(db::Connection& conn, Device device, std::string_view identifier,
                                                std::string_view since) {
  return conn.query_one<std::int64_t>("SELECT COUNT(*) FROM " + attempts(device) +
                                          " WHERE identifier = ?1 AND success = 0 "
                                          "AND julianday(attempted_at) > julianday(?2)",
                                      identifier, since);
}

// With no failure on record this is an error result, not an empty time.
db::DbResult<std::string> last_failure_at(db::Connection& conn, Device device, std::string_view identifier) {
  return conn.query_one<std::string>("SELECT attempted_at FROM " + attempts(device) +
                                         " WHERE identifier = ?1 AND success = 0 "
                                         "ORDER BY julianday(attempted_at) DESC LIMIT 1",
                                     identifier);
}

db::DbResult<void> record_attempt(db::Connection& conn, Device device, std::string_view id,
                                  std::string_view identifier, std::string_view at, bool success,
                                  std::string_view keep_after) {
  // Only this insert can fail the call; the three deletes after it are cleanup whose errors are
  // dropped.
  TRY(conn.execute("INSERT INTO " + attempts(device) +
                       " (id, identifier, attempted_at, success) VALUES (?1, ?2, ?3, ?4)",
                   id, identifier, at, std::int64_t{success ? 1 : 0}));
  // If 5 were kept per identifier, OFFSET 4 would find its fifth newest row and older ones would
  // go; with fewer rows the subquery is NULL and nothing is deleted. The last delete removes the
  // excess over the total, 3 rows for 1003 against 1000, but only from identifiers that match no
  // username, so known users' rows can hold the table above the total. max(0, ...) matters because
  // SQLite reads a negative LIMIT as no limit, which would delete every such row.
  const std::string table = attempts(device);
  (void)conn.execute("DELETE FROM " + table + " WHERE julianday(attempted_at) < julianday(?1)", keep_after);
  // Oldest first by the order in which they were journaled.
  (void)conn.execute("DELETE FROM " + table + " WHERE identifier = ?1 AND rowid < (SELECT rowid FROM " + table +
                         " WHERE identifier = ?1 ORDER BY rowid DESC LIMIT 1 OFFSET ?2)",
                     identifier, kAttemptsKeptPerIdentifier - 1);
  (void)conn.execute("DELETE FROM " + table + " WHERE rowid IN (SELECT a.rowid FROM " + table +
                         " a WHERE NOT EXISTS (SELECT 1 FROM users u WHERE u.username = a.identifier) "
                         "ORDER BY a.rowid LIMIT max(0, (SELECT COUNT(*) FROM " + table + ") - ?1))",
                     kAttemptsKeptInAll);
  return {};
}

// Removes successes and failures alike; an identifier without rows is no error.
db::DbResult<void> clear_attempts(db::Connection& conn, Device device, std::string_view identifier) {
  TRY(conn.execute("DELETE FROM " + attempts(device) + " WHERE identifier = ?1", identifier));
  return {};
}

}  // namespace tavolyn::devices
