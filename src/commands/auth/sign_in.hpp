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
// The bcrypt check runs without the database lock, so an attempt is journaled
// as a failure before its secret is checked and turned into a success after:
// guesses made side by side are counted as they start, and no more of them
// reach bcrypt than the lockout allows.
//
// An unknown user name costs one bcrypt verification against a fixed text, so
// the answer takes as long as for a known name with a wrong secret.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/session.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::auth {

// Not locked, or locked with whole minutes left; kManagerLock for the lock
// that only a manager lifts.
struct LockState {
  bool locked = false;
  int minutes = 0;
};
inline constexpr int kManagerLock = -1;

bool login_rate_exceeded(db::Connection& conn, const Services& services);
LockState check_login_lockout(db::Connection& conn, const Services& services, std::string_view identifier);

// Journals an attempt, and after a failure applies the manager lock when the
// name has reached its cumulative limit; prunes attempts older than a day.
Status record_login_attempt(db::Connection& conn, const Services& services, std::string_view identifier,
                            bool success);
// The two halves of record_login_attempt around a check made without the
// lock: the attempt is journaled as a failure first (its row id returned) and
// settled once the check is done.
Result<std::string> begin_login_attempt(db::Connection& conn, const Services& services,
                                        std::string_view identifier);
Status settle_login_attempt(db::Connection& conn, const Services& services, std::string_view identifier,
                            std::string_view attempt_id, bool success);

// Verifies `secret` against a fixed cost-12 bcrypt text and drops the result:
// the refusals that must not answer faster than a real check call it.
void spend_equal_bcrypt_time(std::string_view secret);

enum class Secret { Password, Pin };

// A sign-in in its three steps (commands/kit/run.hpp, run_staged): the
// checks and the journal entry under the lock, the bcrypt check without it,
// the session under the lock again.
struct SignInAttempt {
  std::string username{};
  Secret kind = Secret::Password;
  std::optional<User> user{};               // none: the name is unknown
  std::optional<std::string> stored{};      // the hash to check; none: spend the time and refuse
  std::optional<std::string> attempt_id{};  // the journaled attempt, settled by the last step
  bool matched = false;
};
Result<SignInAttempt> begin_sign_in(db::Connection& conn, const Services& services, std::string_view username,
                                    Secret kind);
void check_sign_in_secret(SignInAttempt& attempt, std::string_view secret);
Result<LoginResult> finish_sign_in(db::Connection& conn, const Services& services, SignInAttempt&& attempt);

Result<std::vector<LoginUser>> get_active_users_for_login(db::Connection& conn, const Services& services);

// Local "%Y-%m-%d %H:%M:%S" text back to a time; nothing when it does not parse.
std::optional<SystemTime> parse_local_time(std::string_view text);

}  // namespace tavolyn::auth
