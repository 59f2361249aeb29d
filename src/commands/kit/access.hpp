#pragma once
// The session-and-permission check that every command makes, and the actor
// it yields.
//
// A session is a `user_sessions` row named by its token's digest
// (session_token_digest): the table keeps no token, so a copy of the file
// signs nobody in. The check proves
// that the token names a live session of an active user, that the user's role
// has not changed since the session began, and that the role holds every
// required code; codes are compared byte for byte. It runs on the caller's
// locked connection and writes nothing.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::commands {

inline constexpr const char* kInvalidSession = "Invalid or expired session";
inline constexpr const char* kRoleChanged = "Session invalidated: Role permissions were updated. Please log in again.";

// The signed-in user on whose behalf an operation runs.
struct Actor {
  std::string user_id;
  std::string username;
  std::string role;  // a `roles` name
  // The role's codes at the time of the check (shared with the checks that
  // follow while the database does not change); null reads as none.
  std::shared_ptr<const std::vector<std::string>> permissions;

  bool holds(std::string_view code) const;
  const std::vector<std::string>& codes() const;
};

// What every session table keeps of a token, and looks a session up by: its
// SHA-256 digest as 64 lower-case hex digits. The token itself goes only to
// the caller it was made for.
std::string session_token_digest(std::string_view token);

// "Permission denied: <code> permission required".
std::string permission_denied_text(std::string_view code);

// Refusals: kInvalidSession, kRoleChanged, permission_denied_text of the
// first missing code, or the error of role_permission_codes. `now_text` is
// local "%Y-%m-%d %H:%M:%S", as sessions store their expiry.
Result<Actor> authorize(db::Connection& conn, std::string_view now_text, std::string_view token,
                        std::initializer_list<std::string_view> required);

// The role's granular codes (its older dotted list when it has none) plus the
// codes that the settings switches grant waiters, kitchen and bar.
Result<std::vector<std::string>> role_permission_codes(db::Connection& conn, std::string_view role);
// The role's older dotted codes (`role_permissions`).
Result<std::vector<std::string>> legacy_role_permissions(db::Connection& conn, std::string_view role);

}  // namespace tavolyn::commands
