#pragma once
// Desktop sessions: opening one at sign-in, and the session commands.
//
// A session is a `user_sessions` row named by a token of 32 random bytes as
// 64 lower-case hex characters, valid for 28,800 s from its creation or last
// refresh. The row keeps only the token's digest
// (commands::session_token_digest); the token goes only to the one signing in. The check that every command makes of it lives in
// commands/kit/access.hpp.
//
// Every operation runs on the caller's locked connection. The session
// commands take the token as what they work on (the session to check, renew
// or end), not as a proof of who calls.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/users/user.hpp"

namespace tavolyn::auth {

using commands::Actor;
using commands::Services;
using models::LoginResult;
using models::LoginUser;
using models::User;

inline constexpr std::chrono::seconds kSessionLifetime{28800};

struct NewSession {
  std::string token;
  std::string expires_at;
  std::string created_at;
};

// Inserts a live session; "Failed to create session: " + the database error.
Result<NewSession> create_session(db::Connection& conn, const Services& services, std::string_view user_id,
                                  std::string_view role, const std::optional<std::string>& terminal_id);

// Refusals: "Invalid or expired session", "User account is deactivated".
// Renews the session's last activity.
Result<LoginResult> validate_session(db::Connection& conn, const Services& services, std::string_view token);
// Moves the session's expiry to now + kSessionLifetime.
Result<LoginResult> refresh_session(db::Connection& conn, const Services& services, std::string_view token);
// Ends the session; false when it was not live. Journals "logout".
Result<bool> logout(db::Connection& conn, const Services& services, std::string_view token);
// Any user may read their own codes; another user's codes need "user:view",
// as the user list does.
Result<std::vector<std::string>> get_user_permissions(db::Connection& conn, const Services& services,
                                                      const Actor& actor, std::string_view user_id);

}  // namespace tavolyn::auth
