/*
 * Takes a sign-in through begin, check and finish: the first step refuses or hands out an attempt,
 * the second compares the secret without using a connection, and the third consumes the attempt
 * and journals its outcome. The throttle and the lockout add two sources together, the journal
 * rows in the database and a mutex-guarded registry in memory of checks still running. An attempt
 * leaves the registry after its row is committed, so the steps must run in that order. The
 * screen-lock check and the recovery key share the same counting through the begin and settle
 * pair, which uses the journal alone.
 */
#include "commands/auth/sign_in.hpp"

#include <ctime>
#include <map>
#include <mutex>

#include "commands/audit/audit_chain.hpp"
#include "commands/users/user_store.hpp"
#include "common/random.hpp"
#include "crypto/password_hash.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::auth {
namespace {

using std::chrono::seconds;

// A cost-12 bcrypt text of a random value that was thrown away: it matches
// no secret anyone knows and belongs to no user.
constexpr const char* kEqualTimeBcrypt = "$2b$12$.J5U9XcSCyGpNZP8.xAtVuhaEuWwibIf7SyCVDvTZtwwXaCZF35ii";

// A failed query becomes "no count", which check_login_lockout tells apart from a count of zero.
std::optional<std::int64_t> count_or_none(db::DbResult<std::int64_t> r) {
  if (!r) return std::nullopt;
  return *r;
}

// Sets the manager lock once the failures still in the journal reach the limit: with the default
// of 20, the twentieth sets it. The row of the current failure must already be written, or the
// lock comes one failure late. A name that belongs to no user matches no row in the UPDATE. Errors
// in here are dropped and the status is always success, so they do not undo the caller's
// journaling.
Status apply_cumulative_lock(db::Connection& conn, SystemTime now, std::string_view identifier) {
  // 20 stands in both for settings that cannot be read and for a limit left unset.
  auto login = models::read_settings<models::LoginSettings>(conn);
  std::int64_t max = login ? login->max_cumulative_login_failures.value_or(20) : 20;
  auto count = conn.query_one<std::int64_t>(
                       "SELECT COUNT(*) FROM user_login_attempts WHERE identifier = ?1 AND success = 0", identifier)
                   .value_or(0);
  if (count >= max) {
    (void)conn.execute("UPDATE users SET requires_manager_unlock = 1, updated_at = ?1 WHERE username = ?2",
                       format_local_rfc3339(now), identifier);
  }
  return {};
}

// Callers run this after the cumulative count, so a row past its day that no earlier call removed
// still counts that one time.
void prune_attempts(db::Connection& conn, SystemTime now) {
  (void)conn.execute("DELETE FROM user_login_attempts WHERE attempted_at < ?1", format_local(now - seconds(86400)));
}

// The sign-ins whose secret is being checked right now, by a number of their own.
struct Pending {
  std::string identifier;
  SystemTime began;
};
struct PendingRegistry {
  std::mutex mutex;
  // Incremented before use, so the first id is 1 and 0 stays free to mean "holds no entry" in
  // PendingSignIn.
  std::uint64_t last_id = 0;                      // guarded by mutex
  std::map<std::uint64_t, Pending> checks;        // guarded by mutex
};
PendingRegistry& pending_sign_ins() {
  static PendingRegistry registry;
  return registry;
}

// The pending checks of `identifier` (all of them when none is named) that
// began after `since`, and when the latest of them began.
struct PendingCount {
  std::int64_t count = 0;
  std::optional<SystemTime> latest;
};
// An entry that began exactly at `since` is left out, matching the strict `attempted_at >` of the
// journal queries whose counts are added to this one.
PendingCount pending_since(std::optional<std::string_view> identifier, SystemTime since) {
  auto& registry = pending_sign_ins();
  std::lock_guard lock(registry.mutex);
  PendingCount out;
  for (const auto& [id, p] : registry.checks) {
    if ((identifier && p.identifier != *identifier) || p.began <= since) continue;
    ++out.count;
    if (!out.latest || p.began > *out.latest) out.latest = p.began;
  }
  return out;
}

}  // namespace

PendingSignIn::PendingSignIn(std::string_view identifier, SystemTime began) {
  auto& registry = pending_sign_ins();
  std::lock_guard lock(registry.mutex);
  id_ = ++registry.last_id;
  registry.checks.emplace(id_, Pending{std::string(identifier), began});
}

// Gives up its own entry before taking the other's; otherwise the old id would be lost and its
// entry would stay in the registry, counted as a failure with nothing left to erase it.
PendingSignIn& PendingSignIn::operator=(PendingSignIn&& other) noexcept {
  if (this != &other) {
    release();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// May be called repeatedly: the id is zeroed as the entry is erased, so the destructor does
// nothing after finish_sign_in has released it, or after a move.
void PendingSignIn::release() {
  if (id_ == 0) return;
  auto& registry = pending_sign_ins();
  std::lock_guard lock(registry.mutex);
  registry.checks.erase(std::exchange(id_, 0));
}

void spend_equal_bcrypt_time(std::string_view secret) { (void)crypto::bcrypt_verify(secret, kEqualTimeBcrypt); }

std::optional<SystemTime> parse_local_time(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  const char* end = strptime(s.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  // strptime stops at the first character it cannot use, so trailing text such as ".5" after the
  // seconds has to be refused here.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // Lets mktime work out whether summer time applied; the 0 left by the initialiser would declare
  // standard time and shift summer times by an hour.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

// Counts successes as well as failures, over all names, in the last 60 s: 14 journaled attempts
// and 6 running checks make 20 and trip it.
bool login_rate_exceeded(db::Connection& conn, const Services& services) {
  const SystemTime since = services.now() - seconds(60);
  auto n = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM user_login_attempts WHERE attempted_at > ?1",
                                        format_local(since));
  return n.ok() && *n + pending_since(std::nullopt, since).count >= 20;
}

LockState check_login_lockout(db::Connection& conn, const Services& services, std::string_view identifier) {
  auto flag = conn.query_one<std::int64_t>(
      "SELECT COALESCE(requires_manager_unlock, 0) FROM users WHERE username = ?1", identifier);
  if (flag && *flag != 0) return {true, kManagerLock};

  auto now = services.now();
  // Journaled failures and the checks still running, which count as failures until they end.
  auto failures_since = [&](seconds window) -> std::optional<std::int64_t> {
    auto journaled = count_or_none(conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM user_login_attempts WHERE identifier = ?1 AND success = 0 AND attempted_at > ?2",
        identifier, format_local(now - window)));
    if (!journaled) return std::nullopt;
    return *journaled + pending_since(identifier, now - window).count;
  };

  // Failures of the last day pick the length: 5 to 9 give 1800 s, 10 to 14 give 3600 s, 15 or more
  // give 7200 s (27 / 5 = 5, capped at 3). Under 5 the window below normally holds fewer than 5
  // too, so 900 s matters mainly when the day's count could not be read.
  seconds lock_length{900};
  if (auto day = failures_since(seconds(86400))) {
    switch (std::min<std::int64_t>(*day / 5, 3)) {
      case 0: lock_length = seconds(900); break;
      case 1: lock_length = seconds(1800); break;
      case 2: lock_length = seconds(3600); break;
      default: lock_length = seconds(7200); break;
    }
  }
  // The lock length is also the window: with 6 failures today it is 1800 s, and the name locks if
  // at least 5 of them fall in the last 30 minutes.
  auto window = failures_since(lock_length);
  if (!window || *window < 5) return {};

  // The lock runs from the latest failure, which may be a check still running or a journaled row,
  // whichever is later.
  std::optional<SystemTime> latest_time = pending_since(identifier, now - lock_length).latest;
  auto latest = conn.query_one<std::string>(
      "SELECT MAX(attempted_at) FROM user_login_attempts WHERE identifier = ?1 AND success = 0", identifier);
  if (auto journaled = latest ? parse_local_time(*latest) : std::nullopt) {
    if (!latest_time || *journaled > *latest_time) latest_time = journaled;
  }
  if (!latest_time) return {};
  // A latest failure at 10:00:00 with 1800 s, asked at 10:10:30, leaves 1170 s, reported as 1170 /
  // 60 + 1 = 20 minutes. With less than 60 s left the name counts as unlocked.
  auto remaining = std::chrono::duration_cast<seconds>(*latest_time + lock_length - now).count();
  if (remaining >= 60) return {true, static_cast<int>(remaining / 60 + 1)};
  return {};
}

Result<std::string> begin_login_attempt(db::Connection& conn, const Services& services,
                                        std::string_view identifier) {
  std::string id = new_uuid_v4();
  TRY(conn.execute("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES (?1, ?2, ?3, 0)",
                   id, identifier, services.now_text()));
  return id;
}

// A failure needs no update, because begin_login_attempt already wrote the row with success = 0;
// an attempt that is never settled therefore keeps counting as a failure.
Status settle_login_attempt(db::Connection& conn, const Services& services, std::string_view identifier,
                            std::string_view attempt_id, bool success) {
  auto now = services.now();
  if (success) {
    TRY(conn.execute("UPDATE user_login_attempts SET success = 1 WHERE id = ?1", attempt_id));
  } else {
    TRY(apply_cumulative_lock(conn, now, identifier));
  }
  prune_attempts(conn, now);
  return {};
}

Status record_login_attempt(db::Connection& conn, const Services& services, std::string_view identifier,
                            bool success) {
  auto now = services.now();
  std::string now_text = format_local(now);
  TRY(conn.execute("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES (?1, ?2, ?3, ?4)",
                   new_uuid_v4(), identifier, now_text, success ? 1 : 0));
  if (!success) TRY(apply_cumulative_lock(conn, now, identifier));
  prune_attempts(conn, now);
  return {};
}

namespace {

const char* refusal_of(Secret kind) {
  return kind == Secret::Password ? "Invalid username or password" : "Invalid username or PIN";
}

}  // namespace

// Returns one of three kinds of attempt: a known user with a hash and a pending entry; an unknown
// name with neither user nor hash but still pending, so it is counted; or a user without a PIN,
// with no hash and nothing pending.
Result<SignInAttempt> begin_sign_in(db::Connection& conn, const Services& services, std::string_view username,
                                    Secret kind) {
  if (login_rate_exceeded(conn, services)) return err("Too many login attempts. Please wait a moment and try again.");
  auto lock = check_login_lockout(conn, services, username);
  if (lock.locked) {
    if (lock.minutes == kManagerLock) {
      return err(
          "Account locked due to excessive failed login attempts. Please contact a manager to unlock your account.");
    }
    return err("Account locked. Try again in " + std::to_string(lock.minutes) + " minutes.");
  }
  SignInAttempt attempt{.username = std::string(username), .kind = kind};
  if (auto user = users::read_user_by_username(conn, username)) {
    if (!user->is_active) return err("User account is deactivated");
    if (kind == Secret::Password) {
      auto hash = users::user_password_hash(conn, user->id);
      if (!hash) return err(refusal_of(kind));
      attempt.stored = std::move(hash).value();
    } else {
      auto pin = users::user_pin_hash(conn, user->id);
      // A user without a PIN is refused unjournaled, after the same time.
      if (!pin || !*pin) {
        attempt.user = std::move(user).value();
        return attempt;
      }
      attempt.stored = std::move(**pin);
    }
    attempt.user = std::move(user).value();
  }
  // Registered last, so that none of the refusals above leaves an entry behind.
  attempt.pending = PendingSignIn(username, services.now());
  return attempt;
}

// An error from bcrypt counts as no match.
void check_sign_in_secret(SignInAttempt& attempt, std::string_view secret) {
  if (!attempt.stored) return spend_equal_bcrypt_time(secret);
  auto match = crypto::bcrypt_verify(secret, *attempt.stored);
  attempt.matched = match.ok() && *match;
}

Result<LoginResult> finish_sign_in(db::Connection& conn, const Services& services, SignInAttempt&& attempt) {
  if (!attempt.pending.active()) return err(refusal_of(attempt.kind));
  // One commit for all a sign-in writes. The check stays pending until its
  // outcome is in the journal, so that no guess goes uncounted meanwhile.
  auto tx = TRY(conn.immediate_transaction());
  TRY(record_login_attempt(conn, services, attempt.username, attempt.matched));
  if (!attempt.matched) {
    // The refusal is committed too: the failure row and a manager lock it may have set must
    // outlast it.
    TRY(tx.commit());
    attempt.pending.release();
    return err(refusal_of(attempt.kind));
  }

  // The user is present here: a match needs a stored hash, and begin_sign_in hands one out only
  // together with the user.
  User user = std::move(*attempt.user);
  auto terminal_id = db::read_terminal_id(conn);
  auto session = TRY(create_session(conn, services, user.id, user.role, terminal_id));
  TRY(conn.execute("UPDATE users SET last_login_at = ?1 WHERE id = ?2", session.created_at, user.id));
  auto codes = TRY(commands::role_permission_codes(conn, user.role));
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = user.id,
                                 .username = user.username,
                                 .action = attempt.kind == Secret::Password ? "login" : "pin_login",
                                 .entity_type = "user",
                                 .entity_id = user.id,
                                 .terminal_id = terminal_id}));
  TRY(tx.commit());
  attempt.pending.release();
  user.is_active = true;
  if (attempt.kind == Secret::Pin) user.has_pin = true;
  return LoginResult{std::move(user), std::move(session.token), std::move(session.expires_at), std::move(codes)};
}

// The list feeds the PIN sign-in: a user without a PIN could only be refused there.
Result<std::vector<LoginUser>> get_active_users_for_login(db::Connection& conn, const Services&) {
  return conn.query_map(
      "SELECT id, username, display_name, role FROM users WHERE is_active = 1 AND pin IS NOT NULL AND pin <> '' "
      "ORDER BY display_name ASC",
      models::RowReader<LoginUser>{});
}

}  // namespace tavolyn::auth
