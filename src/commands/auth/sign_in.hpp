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
// A sign-in's bcrypt check runs without the database lock. While it runs, the
// attempt counts, in memory, as a failure of its name from the moment it
// began (PendingSignIn): guesses made side by side are counted as they start,
// and no more of them reach bcrypt than the lockout allows. Its outcome is
// then journaled together with everything else a sign-in writes (the
// attempt, the session, the last sign-in time, the audit entry), in one
// transaction. The screen-lock check and the recovery key journal their
// attempt before the check instead (begin_login_attempt).
//
// An unknown user name costs one bcrypt verification against a fixed text, so
// the answer takes as long as for a known name with a wrong secret.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// A sign-in whose secret is being checked: counted as a failed attempt of
// its name, at the time it began, by the throttle and the lockout, until it
// is released (once its outcome is journaled, or when it goes away).
// Program-wide and in memory: a restart forgets it with the check itself.
// Move-only; any thread.
class PendingSignIn {
 public:
  PendingSignIn() = default;
  PendingSignIn(std::string_view identifier, SystemTime began);
  PendingSignIn(PendingSignIn&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  PendingSignIn& operator=(PendingSignIn&& other) noexcept;
  PendingSignIn(const PendingSignIn&) = delete;
  PendingSignIn& operator=(const PendingSignIn&) = delete;
  ~PendingSignIn() { release(); }

  bool active() const { return id_ != 0; }
  void release();

 private:
  std::uint64_t id_ = 0;
};

// A sign-in in its three steps (commands/kit/run.hpp, run_staged): the
// checks under the lock, the bcrypt check without it, and its outcome with
// the session under the lock again, in one transaction.
struct SignInAttempt {
  std::string username{};
  Secret kind = Secret::Password;
  std::optional<User> user{};           // none: the name is unknown
  std::optional<std::string> stored{};  // the hash to check; none: spend the time and refuse
  PendingSignIn pending{};              // not active: a refusal that is not journaled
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
