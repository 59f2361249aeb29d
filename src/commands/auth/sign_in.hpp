#pragma once
// Desktop sign-in by password or PIN, with the global throttle, the per-name
// lockout and the attempt journal (`user_login_attempts`) that the screen-lock
// check and the recovery key share.
//
// Attempts are counted per identifier exactly as typed. Five failures inside
// the lock length L lock the name (L grows with the failures of the last 24
// hours: 1800, 3600, 7200 s); reaching `max_cumulative_login_failures`
// retained failures sets the manager lock. A locked name is refused before its
// secret is looked at, and such refusals are not journaled.
//
// An unknown user name costs one bcrypt verification against a fixed text, so
// the answer takes as long as for a known name with a wrong secret.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/env.hpp"
#include "commands/auth/records.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::auth {

struct LoginInput {
  std::string username;
  std::string password;
};

struct PinLoginInput {
  std::string username;
  std::string pin;
};

// Not locked, or locked with whole minutes left; kManagerLock for the lock
// that only a manager lifts.
struct LockState {
  bool locked = false;
  int minutes = 0;
};
inline constexpr int kManagerLock = -1;

bool login_rate_exceeded(db::Connection& conn, const AuthEnv& env);
LockState check_login_lockout(db::Connection& conn, const AuthEnv& env, std::string_view identifier);
Status record_login_attempt(db::Connection& conn, const AuthEnv& env, std::string_view identifier, bool success);

// Verifies `secret` against a fixed cost-12 bcrypt text and drops the result:
// the refusals that must not answer faster than a real check call it.
void spend_equal_bcrypt_time(std::string_view secret);

Result<LoginResult> login(db::Database& db, const AuthEnv& env, const LoginInput& input);
Result<LoginResult> pin_login(db::Database& db, const AuthEnv& env, const PinLoginInput& input);
Result<std::vector<LoginUser>> get_active_users_for_login(db::Database& db);

// Local "%Y-%m-%d %H:%M:%S" text back to a time; nothing when it does not parse.
std::optional<SystemTime> parse_local_time(std::string_view text);

}  // namespace tavolyn::auth
