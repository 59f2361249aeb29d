/*
 * Checks the manager PIN, changes or resets it, unlocks user accounts, and unlocks the screen with
 * a user's own PIN. The work is split so that database reads and writes stay in the begin and
 * finish functions while bcrypt runs between them on a state object without a connection. A
 * refusal found early is either returned at once or stored in that object for the finish function
 * to report. Callers must therefore run the steps in order and look at the outcome before acting
 * on it.
 */
#include "commands/auth/manager_pin.hpp"

#include <ctime>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/auth/sign_in.hpp"
#include "commands/users/user_store.hpp"
#include "common/utf8.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"
#include "db/terminal.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::auth {

// Gathers all that verify() needs, copying the PIN and source because the views may not outlive
// this call. The order decides which error is seen: an empty PIN, unreadable settings, no PIN
// configured, then too many attempts. The caller supplies the wording for the missing PIN.
Result<ManagerPinCheck> ManagerPinCheck::read(db::Connection& conn, const Services& services, std::string_view pin,
                                              const char* not_configured, std::string_view source) {
  if (pin.empty()) return err("Manager PIN is required");
  auto read = models::read_settings<models::ManagerPinSettings>(conn);
  if (!read) return err("Failed to retrieve settings: " + read.error().text());
  auto& stored = read->manager_pin;
  if (!stored || stored->empty()) return err(not_configured);
  // Turns away a blocked source before any hashing. It only asks; the attempt itself is entered in
  // verify(). Without a counter there is no limit.
  if (services.pin_attempts != nullptr) TRY(services.pin_attempts->check(source, services.now()));
  ManagerPinCheck check;
  check.pin_ = std::string(pin);
  check.stored_ = std::move(*stored);
  check.attempts_ = services.pin_attempts;
  check.clock_ = services.clock;
  check.source_ = std::string(source);
  return check;
}

// Leaves its result in outcome_ because this step returns nothing. Needs an object filled by
// read().
void ManagerPinCheck::verify() {
  if (attempts_ != nullptr) {
    // A refused entry returns without leave(), since no attempt was opened. After a successful
    // entry each path below reaches leave().
    if (auto entered = attempts_->enter(source_, *clock_); !entered) {
      outcome_ = std::move(entered);
      return;
    }
  }
  // Two levels of result: no value means the hash could not be checked, while a value of false
  // means the PIN is wrong.
  auto match = crypto::bcrypt_verify(pin_, stored_);
  if (!match) {
    outcome_ = err("PIN verification failed");
  } else if (!*match) {
    outcome_ = err("Invalid manager PIN");
  } else {
    outcome_ = {};
  }
  // Closes the attempt with its result. A hash that could not be checked is reported as a failure
  // too, as outcome_ is then an error.
  if (attempts_ != nullptr) attempts_->leave(source_, outcome_.ok(), clock_->now());
}

Status ManagerPinCheck::outcome() const { return outcome_; }

// Read, verify and outcome in one call, for code without separate steps. The slow hash then runs
// while the caller is still in the middle of its work with the connection.
Status check_manager_pin(db::Connection& conn, const Services& services, std::string_view pin) {
  auto check = TRY(ManagerPinCheck::read(conn, services, pin, kManagerPinNotConfigured));
  check.verify();
  return check.outcome();
}

std::string format_local_rfc3339(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string s(buf);
  // The stamp has 24 characters, so the colon goes in at position 22, before the last two digits.
  // The size test keeps the subtraction from wrapping on an empty string.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");  // +0530 -> +05:30
  return s;
}

// Clears the manager lock and forgets the user's failed sign-ins. Removing those rows is best
// effort, its result is dropped; a failed update or audit entry is returned as an error.
Result<bool> unlock_user_account(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view user_id) {
  auto username = users::username_by_id(conn, user_id);
  if (!username) return err("User not found");
  // A NULL flag reads as 0, which means not locked.
  auto flag =
      conn.query_one<std::int64_t>("SELECT COALESCE(requires_manager_unlock, 0) FROM users WHERE id = ?1", user_id);
  if (!flag || *flag == 0) return err("User account is not locked");
  auto cleared = conn.execute("UPDATE users SET requires_manager_unlock = 0, updated_at = ?1 WHERE id = ?2",
                              services.now_stamp(), user_id);
  if (!cleared) return err("Failed to unlock account: " + cleared.error().text());
  (void)conn.execute("DELETE FROM user_login_attempts WHERE identifier = ?1 AND success = 0", *username);
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = actor.user_id,
                                 .username = actor.username,
                                 .action = "user_account_unlocked",
                                 .entity_type = "user",
                                 .entity_id = std::string(user_id),
                                 .details = audit::Details().text("unlocked_user", *username).str()}));
  return true;
}

// Finds the user behind the token and decides whether the PIN may be tried. Only a bad session or
// a failed write of the attempt is returned as an error; other refusals go into the state object
// with stored left empty, so check_pin_unlock still spends the time of a hash on them.
Result<PinUnlock> begin_pin_unlock(db::Connection& conn, const Services& services, std::string_view token,
                                   std::string_view pin) {
  auto user_id = conn.query_one<std::string>(
      "SELECT user_id FROM user_sessions WHERE token_digest = ?1 AND is_active = 1 AND expires_at > ?2",
      commands::session_token_digest(token), services.now_text());
  if (!user_id) return err(commands::kInvalidSession);

  PinUnlock unlock{.pin = std::string(pin), .user_id = std::move(*user_id)};
  auto summary = users::user_summary_by_id(conn, unlock.user_id);
  auto stored = users::user_pin_hash(conn, unlock.user_id);
  if (!summary || !stored) {
    unlock.refusal = "Invalid PIN";
    return unlock;
  }
  unlock.username = summary->username;
  if (login_rate_exceeded(conn, services)) {
    unlock.refusal = "Too many attempts. Please wait a moment and try again.";
    return unlock;
  }
  auto lock = check_login_lockout(conn, services, unlock.username);
  if (lock.locked) {
    // kManagerLock is a marker and not a duration, so it must be caught before minutes is printed.
    // A value of 5 gives "Try again in 5 minutes."
    unlock.refusal = lock.minutes == kManagerLock
                         ? "Account locked due to excessive failed attempts. Please contact a manager."
                         : "Account locked. Try again in " + std::to_string(lock.minutes) + " minutes.";
    return unlock;
  }
  // An inactive user gets the same words as a wrong PIN, and journal_failure has the finish step
  // record a failed attempt.
  if (!summary->is_active) {
    unlock.refusal = "Invalid PIN";
    unlock.journal_failure = true;
    return unlock;
  }
  // A user without a PIN leaves stored empty; the check then has nothing to match and the attempt
  // ends as a failure.
  if (*stored && !(*stored)->empty()) unlock.stored = std::move(**stored);
  // The attempt is recorded before the PIN is checked and settled afterwards by this id. It is set
  // on every path without a refusal, which finish_pin_unlock relies on.
  unlock.attempt_id = TRY(begin_login_attempt(conn, services, unlock.username));
  return unlock;
}

void check_pin_unlock(PinUnlock& unlock) {
  // Hashing anyway keeps the answer from coming back faster when there is no PIN to compare.
  if (!unlock.stored) return spend_equal_bcrypt_time(unlock.pin);
  auto verified = crypto::bcrypt_verify(unlock.pin, *unlock.stored);
  // A hash that cannot be checked counts as a wrong PIN.
  unlock.matched = verified.ok() && *verified;
}

Result<bool> finish_pin_unlock(db::Connection& conn, const Services& services, PinUnlock&& unlock) {
  if (unlock.refusal) {
    if (unlock.journal_failure) TRY(record_login_attempt(conn, services, unlock.username, false));
    return err(*unlock.refusal);
  }
  // Settled before the answer, whether the PIN matched or not, so success and failure both close
  // the attempt opened in the first step.
  TRY(settle_login_attempt(conn, services, unlock.username, *unlock.attempt_id, unlock.matched));
  if (unlock.matched) return true;
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = unlock.user_id,
                                 .username = unlock.username,
                                 .action = "app_unlock_failed",
                                 .entity_type = "user",
                                 .entity_id = unlock.user_id,
                                 .terminal_id = db::read_terminal_id(conn)}));
  return err("Invalid PIN");
}

// The length counts characters: a PIN of letters outside ASCII is as long as it looks.
Status check_new_manager_pin(std::string_view pin) {
  std::size_t length = count_code_points(pin);
  // Both ends are allowed: 4 and 20 characters pass, 3 and 21 do not.
  if (length < 4) return err("PIN must be at least 4 characters");
  if (length > 20) return err("PIN must not exceed 20 characters");
  return {};
}

Result<ManagerPinChange> begin_manager_pin_update(db::Connection& conn, const Services& services, const Actor&,
                                                  const std::optional<std::string>& current_pin,
                                                  std::string_view new_pin) {
  auto read = models::read_settings<models::ManagerPinSettings>(conn);
  if (!read) return err("Failed to retrieve settings: " + read.error().text());
  ManagerPinChange change{.new_pin = std::string(new_pin)};
  // With no PIN stored yet the change goes through without a check, and a current PIN sent along
  // is ignored.
  if (read->manager_pin && !read->manager_pin->empty()) {
    if (!current_pin) return err("Current PIN required to change PIN");
    change.current = TRY(ManagerPinCheck::read(conn, services, *current_pin, kManagerPinNotConfigured));
  }
  return change;
}

Result<ManagerPinChange> begin_manager_pin_reset(db::Connection& conn, const Actor& actor,
                                                 std::string_view owner_password, std::string_view new_pin) {
  // Reads the role from the database, so the stored role decides and not what the session holds.
  auto role = users::user_role_by_id(conn, actor.user_id);
  if (!role) return err("Failed to get user role: " + role.error().text());
  if (*role != "owner") return err("Only owners can reset the manager PIN");
  auto hash = users::user_password_hash(conn, actor.user_id);
  if (!hash) return err("Failed to get user credentials: " + hash.error().text());
  // current stays empty, which tells the check step to test the password instead of a PIN.
  return ManagerPinChange{.owner_password_hash = std::move(*hash),
                          .owner_password = std::string(owner_password),
                          .new_pin = std::string(new_pin)};
}

// Runs whichever proof the first step put into the change, and hashes the new PIN only when that
// proof holds. A failed proof leaves new_hash unmade.
void check_manager_pin_change(ManagerPinChange& change) {
  if (change.current) change.current->verify();
  if (change.owner_password_hash) {
    auto match = crypto::bcrypt_verify(change.owner_password, *change.owner_password_hash);
    if (!match) {
      change.owner_check = err("Password verification failed");
      return;
    }
    if (!*match) {
      change.owner_check = err("Incorrect password");
      return;
    }
  }
  if (change.current && !change.current->outcome()) return;
  change.new_hash = crypto::hash_pin(change.new_pin);
}

Result<bool> finish_manager_pin_change(db::Connection& conn, const Services& services, ManagerPinChange&& change) {
  // Both proofs are tested before new_hash is touched, because a failed one means no hash was
  // made. An error in hashing itself comes out at the line that takes the hash.
  TRY(change.owner_check);
  if (change.current) TRY(change.current->outcome());
  auto hash = TRY(std::move(change.new_hash));
  auto written = conn.execute("UPDATE settings SET manager_pin = ?1, updated_at = ?2 WHERE id = 1", hash,
                              format_local_rfc3339(services.now()));
  if (!written) return err("Failed to update PIN: " + written.error().text());
  return true;
}

}  // namespace tavolyn::auth
