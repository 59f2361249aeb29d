#pragma once
// The one place that writes the sign-ins of the devices that reach the
// local web server (the kitchen displays and the waiters' handhelds): each
// kind's session table, which keeps only the SHA-256 digest of a bearer
// token, and its journal of sign-in attempts.
//
// Times are passed in as the text form the kind keeps (the caller's clock
// and zone decide it) and are compared as instants (julianday), so a form
// whose offset changes with daylight saving still orders rightly.
//
// Every function runs on the caller's connection, which it holds locked
// for a write (a read may run on a read-only one); none opens a
// transaction or keeps state. Errors are the database's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "json/record.hpp"
#include "models/row_lists.hpp"
#include "models/users/projections.hpp"

namespace tavolyn::devices {

enum class Device { kitchen_display, handheld };

// A live session as its row names it.
struct SessionRow {
  std::string id;
  std::string device_id;
  std::optional<std::string> device_name;
  std::optional<std::string> user_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<SessionRow>) {
  using namespace json;
  using T = SessionRow;
  return record<T>("DeviceSessionRow", field("id", &T::id).column("id"),
                   field("deviceId", &T::device_id).column("device_id"),
                   field("deviceName", &T::device_name).column("device_name"),
                   field("userId", &T::user_id).column("user_id"));
}

struct SessionTimes {
  std::string expires_at;
  std::string created_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<SessionTimes>) {
  using namespace json;
  using T = SessionTimes;
  return record<T>("DeviceSessionTimes", field("expiresAt", &T::expires_at).column("expires_at"),
                   field("createdAt", &T::created_at).column("created_at"));
}

struct NewSession {
  std::string id;
  std::string token_digest;
  std::string device_id;
  std::optional<std::string> device_name;
  std::string user_id;
  std::string created_at;  // also its first activity
  std::string expires_at;
};

// ---- sessions

// The active session of the digest that has not expired by `now`; "Query
// returned no rows" when there is none.
db::DbResult<SessionRow> find_live_session(db::Connection& conn, Device device, std::string_view token_digest,
                                           std::string_view now);
// Whether the user holds an active session that has not expired by `now`.
db::DbResult<bool> has_live_session(db::Connection& conn, Device device, std::string_view user_id,
                                    std::string_view now);
// The times of the digest's session, whatever its state.
db::DbResult<SessionTimes> session_times(db::Connection& conn, Device device, std::string_view token_digest);
// The session's expiry, whatever its state.
db::DbResult<std::string> session_expiry(db::Connection& conn, Device device, std::string_view token_digest);

// Drops the ended sessions and those expired by `session.created_at`, then
// stores `session` as active.
db::DbResult<void> open_session(db::Connection& conn, Device device, const NewSession& session);
// Ends the user's active sessions on every device but `device_id`; how many.
db::DbResult<int> end_sessions_elsewhere(db::Connection& conn, Device device, std::string_view user_id,
                                         std::string_view device_id);
// Moves the digest's last activity to `now`.
db::DbResult<int> touch_session(db::Connection& conn, Device device, std::string_view token_digest,
                                std::string_view now);
// Replaces the digest of a session in place; it keeps its expiry, and its
// creation and last activity become `now`. How many rows changed.
db::DbResult<int> rotate_session_token(db::Connection& conn, Device device, std::string_view token_digest,
                                       std::string_view new_digest, std::string_view now);
// Ends the digest's session whatever its state; how many rows matched.
db::DbResult<int> end_session(db::Connection& conn, Device device, std::string_view token_digest);
// Every active user but `except_user_id` who holds a session of the kind
// that has not expired by `now`, once, by display name; rows read as the
// list rule of models/row_lists.hpp says.
models::ReadableRows<models::ActiveCaptain> list_signed_in_users(db::Connection& conn, Device device,
                                                                 std::string_view except_user_id,
                                                                 std::string_view now);

// ---- sign-in attempts

// How much of the journal a flood of failed sign-ins can fill: a name keeps
// its newest attempts only, and the names that no user has (what a flood
// makes up) keep the newest in all. The names of real users are never pruned
// for the others, so a flood of made-up names cannot wipe a real name's run
// of failures and with it its lockout.
inline constexpr std::int64_t kAttemptsKeptPerIdentifier = 20;
inline constexpr std::int64_t kAttemptsKeptInAll = 10'000;

// The name's failed attempts after `since`.
db::DbResult<std::int64_t> count_failures_since(db::Connection& conn, Device device, std::string_view identifier,
                                                std::string_view since);
// The time of the name's newest failed attempt.
db::DbResult<std::string> last_failure_at(db::Connection& conn, Device device, std::string_view identifier);
// Journals one attempt, then drops every attempt before `keep_after`, the
// name's attempts beyond its newest kAttemptsKeptPerIdentifier, and the
// oldest attempts of names no user has while the journal holds more than
// kAttemptsKeptInAll; a failed drop is not reported (the journal only grows
// a little).
db::DbResult<void> record_attempt(db::Connection& conn, Device device, std::string_view id,
                                  std::string_view identifier, std::string_view at, bool success,
                                  std::string_view keep_after);
// Forgets every attempt of the name.
db::DbResult<void> clear_attempts(db::Connection& conn, Device device, std::string_view identifier);

}  // namespace tavolyn::devices
