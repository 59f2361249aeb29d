#pragma once
// Desktop sessions and the session-and-permission check that every command
// makes.
//
// A session is a `user_sessions` row named by a token of 32 random bytes as
// 64 lower-case hex characters, valid for 28,800 s from its creation or last
// refresh. The check proves that the token names a live session of an active
// user, that the user's role has not changed since the session began, and
// that the role holds every required code; codes are compared byte for byte.
//
// Operations taking a Connection run on the caller's locked connection and
// write nothing unless stated. Commands taking a Database lock it themselves
// and fail with "poisoned lock: another task failed inside" when it is poisoned.

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/env.hpp"
#include "commands/auth/records.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::auth {

inline constexpr std::chrono::seconds kSessionLifetime{28800};
inline constexpr const char* kInvalidSession = "Invalid or expired session";
inline constexpr const char* kRoleChanged = "Session invalidated: Role permissions were updated. Please log in again.";

struct SessionUser {
  std::string user_id;
  std::string username;
  std::string role;
  std::vector<std::string> permissions;
};

struct NewSession {
  std::string token;
  std::string expires_at;
  std::string created_at;
};

// Inserts a live session; "Failed to create session: " + the database error.
Result<NewSession> create_session(db::Connection& conn, const AuthEnv& env, std::string_view user_id,
                                  std::string_view role, const std::optional<std::string>& terminal_id);

// Refusals: kInvalidSession, kRoleChanged, "Permission denied: <code> permission
// required" for the first missing code, or the error of role_permission_codes.
Result<SessionUser> authorize_session(db::Connection& conn, const AuthEnv& env, std::string_view token,
                                      std::initializer_list<std::string_view> required);
Result<SessionUser> require_permission(db::Connection& conn, const AuthEnv& env, std::string_view token,
                                       std::string_view code);
Result<SessionUser> session_user(db::Connection& conn, const AuthEnv& env, std::string_view token);

// The role's granular codes (older dotted list when it has none) plus the
// codes that the settings switches grant waiters, kitchen and bar.
Result<std::vector<std::string>> role_permission_codes(db::Connection& conn, std::string_view role);
Result<std::vector<std::string>> legacy_role_permissions(db::Connection& conn, std::string_view role);

// Commands.
Result<LoginResult> validate_session(db::Database& db, const AuthEnv& env, std::string_view token);
Result<LoginResult> refresh_session(db::Database& db, const AuthEnv& env, std::string_view token);
Result<bool> logout(db::Database& db, const AuthEnv& env, std::string_view token);
Result<std::vector<std::string>> get_current_user_permissions(db::Database& db, const AuthEnv& env,
                                                              std::string_view token);
// Needs a session: any user may read their own codes; another user's codes
// need "user:view", as the user list does.
Result<std::vector<std::string>> get_user_permissions(db::Database& db, const AuthEnv& env, std::string_view token,
                                                      std::string_view user_id);

// Reads the User record of a session's user (isActive from the row, hasPin
// false for a NULL or empty PIN).
Result<User> read_user_row(db::Connection& conn, std::string_view user_id);

}  // namespace tavolyn::auth
