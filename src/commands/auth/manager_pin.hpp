#pragma once
// The installation's manager PIN (bcrypt text in settings row 1), the unlock
// of a manager-locked account and the screen-lock PIN check.
//
// The manager PIN check counts wrong PINs per source (commands/kit/
// attempt_limiter.hpp); a right one is never refused for other checks made
// at the same time. The screen-lock check goes
// through the sign-in throttle, lockout and attempt journal, and answers its
// refusals no faster than a real PIN check. Every bcrypt check runs without
// the database lock: a check is read under the lock (ManagerPinCheck), made
// after it is released, and its outcome applied under the lock again.

#include <optional>
#include <string>
#include <string_view>

#include "commands/auth/session.hpp"
#include "commands/kit/attempt_limiter.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::auth {

// One check of a typed PIN against the stored manager PIN.
class ManagerPinCheck {
 public:
  // Under the lock. Refusals: "Manager PIN is required", "Failed to retrieve
  // settings: " + cause, `not_configured`, then the limit of wrong PINs of
  // `source` ("Too many incorrect PIN attempts. Try again in N seconds.").
  // Counts nothing: only a check that fails does.
  static Result<ManagerPinCheck> read(db::Connection& conn, const Services& services, std::string_view pin,
                                      const char* not_configured,
                                      std::string_view source = commands::AttemptLimiter::kThisTerminal);
  // Without the lock: the bcrypt check, once the source may run one more
  // (it may wait for the source's other checks to end). A wrong PIN counts
  // toward the source's hold, a right one clears its count.
  void verify();
  // The limit's refusal (when the source was held back while this check
  // waited), "PIN verification failed", "Invalid manager PIN", or nothing.
  Status outcome() const;

 private:
  std::string pin_;
  std::string stored_;
  commands::AttemptLimiter* attempts_ = nullptr;
  const commands::Clock* clock_ = nullptr;
  std::string source_;
  Status outcome_ = err("PIN verification failed");
};

// The whole check in one call, for a command that checks the PIN inside its
// own locked work (the discount and approval commands): the refusals of
// ManagerPinCheck::read with kManagerPinNotConfigured, then "Invalid manager
// PIN" or "PIN verification failed". The PIN is compared exactly as typed.
// Unlike the split form, the bcrypt check runs while the caller holds the
// lock; commands that can release it in between should use ManagerPinCheck.
Status check_manager_pin(db::Connection& conn, const Services& services, std::string_view pin);

// The not-configured texts of the till's checks and of the settings screen.
inline constexpr const char* kManagerPinNotConfigured =
    "Manager PIN not configured. Please set a manager PIN in settings.";
inline constexpr const char* kManagerPinNotConfiguredForSettings = "Manager PIN not configured";

// Clears the manager lock of `user_id` once the manager PIN was checked.
// Refusals: "User not found", "User account is not locked".
Result<bool> unlock_user_account(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view user_id);

// The screen-lock check of the session's own user, in three steps.
struct PinUnlock {
  std::string pin{};
  std::string user_id{};
  std::string username{};
  std::optional<std::string> stored{};     // the PIN hash to check; none: spend the time
  std::optional<std::string> refusal{};    // given after the time is spent
  bool journal_failure = false;          // journal the refusal as a failed attempt
  std::optional<std::string> attempt_id{}; // the journaled attempt of a real check
  bool matched = false;
};
// `token` names the session whose user's PIN is checked ("Invalid or expired session").
Result<PinUnlock> begin_pin_unlock(db::Connection& conn, const Services& services, std::string_view token,
                                   std::string_view pin);
void check_pin_unlock(PinUnlock& unlock);
Result<bool> finish_pin_unlock(db::Connection& conn, const Services& services, PinUnlock&& unlock);

// A change of the manager PIN: the current PIN's check (when one is set) and
// the new PIN's hash are made without the lock.
struct ManagerPinChange {
  std::optional<ManagerPinCheck> current{};  // checked only when a PIN is set
  std::optional<std::string> owner_password_hash{};
  std::string owner_password{};
  Status owner_check{};
  std::string new_pin{};
  Result<std::string> new_hash = err("");
};
// "PIN must be at least 4 characters", "PIN must not exceed 20 characters".
Status check_new_manager_pin(std::string_view pin);
Result<ManagerPinChange> begin_manager_pin_update(db::Connection& conn, const Services& services, const Actor& actor,
                                                  const std::optional<std::string>& current_pin,
                                                  std::string_view new_pin);
Result<ManagerPinChange> begin_manager_pin_reset(db::Connection& conn, const Actor& actor,
                                                 std::string_view owner_password, std::string_view new_pin);
void check_manager_pin_change(ManagerPinChange& change);
// "Incorrect password", "Password verification failed", the current PIN's
// refusal, "Failed to update PIN: " + cause.
Result<bool> finish_manager_pin_change(db::Connection& conn, const Services& services, ManagerPinChange&& change);

// Local time as RFC 3339 with the local offset ("2025-03-14T09:15:00+05:30").
std::string format_local_rfc3339(SystemTime t);

}  // namespace tavolyn::auth
