#include "commands/auth/sign_in.hpp"

#include <ctime>

#include "commands/auth/audit_chain.hpp"
#include "commands/auth/lookups.hpp"
#include "db/terminal.hpp"
#include "commands/auth/session.hpp"
#include "common/random.hpp"
#include "crypto/password_hash.hpp"

namespace tavolyn::auth {
namespace {

using std::chrono::seconds;

// A cost-12 bcrypt text of a random value that was thrown away: it matches
// no secret anyone knows and belongs to no user.
constexpr const char* kEqualTimeBcrypt = "$2b$12$.J5U9XcSCyGpNZP8.xAtVuhaEuWwibIf7SyCVDvTZtwwXaCZF35ii";

std::string db_text(const db::DbError& e) { return e.text(); }

std::optional<std::int64_t> count_or_none(db::DbResult<std::int64_t> r) {
  if (!r) return std::nullopt;
  return *r;
}

enum class Secret { Password, Pin };

struct SignInRow {
  User user;
  std::optional<std::string> pin;
};

Result<LoginResult> sign_in(db::Database& db, const AuthEnv& env, std::string_view username,
                            std::string_view secret, Secret kind) {
  const char* refusal = kind == Secret::Password ? "Invalid username or password" : "Invalid username or PIN";
  auto conn = TRY(db.lock());

  if (login_rate_exceeded(*conn, env)) return err("Too many login attempts. Please wait a moment and try again.");
  auto lock = check_login_lockout(*conn, env, username);
  if (lock.locked) {
    if (lock.minutes == kManagerLock) {
      return err(
          "Account locked due to excessive failed login attempts. Please contact a manager to unlock your account.");
    }
    return err("Account locked. Try again in " + std::to_string(lock.minutes) + " minutes.");
  }

  auto row = conn->query_row(
      "SELECT id, username, display_name, role, email, phone, is_active, last_login_at, created_by, created_at, "
      "updated_at, COALESCE(must_change_password, 0), COALESCE(alert_sound_enabled, 1), pin FROM users "
      "WHERE username = ?1",
      [](const db::Row& r) -> db::DbResult<SignInRow> {
        SignInRow s;
        s.user.id = TRY(r.get<std::string>(0));
        s.user.username = TRY(r.get<std::string>(1));
        s.user.display_name = TRY(r.get<std::string>(2));
        s.user.role = TRY(r.get<std::string>(3));
        s.user.email = TRY(r.get<std::optional<std::string>>(4));
        s.user.phone = TRY(r.get<std::optional<std::string>>(5));
        s.user.is_active = TRY(r.get<std::optional<std::int64_t>>(6)).value_or(0) != 0;
        s.user.last_login_at = TRY(r.get<std::optional<std::string>>(7));
        s.user.created_by = TRY(r.get<std::optional<std::string>>(8));
        s.user.created_at = TRY(r.get<std::string>(9));
        s.user.updated_at = TRY(r.get<std::string>(10));
        s.user.must_change_password = TRY(r.get<std::int64_t>(11)) != 0;
        s.user.alert_sound_enabled = TRY(r.get<std::int64_t>(12)) != 0;
        s.pin = TRY(r.get<std::optional<std::string>>(13));
        return s;
      },
      username);

  auto fail = [&]() -> Result<LoginResult> {
    TRY(record_login_attempt(*conn, env, username, false));
    return err(refusal);
  };

  if (!row) {
    spend_equal_bcrypt_time(secret);
    return fail();
  }
  if (!row->user.is_active) return err("User account is deactivated");

  std::string stored;
  if (kind == Secret::Password) {
    auto hash = user_password_hash(*conn, row->user.id);
    if (!hash) return err(refusal);
    stored = std::move(hash).value();
  } else {
    if (!row->pin) {
      spend_equal_bcrypt_time(secret);
      return err(refusal);
    }
    stored = *row->pin;
  }
  auto match = crypto::bcrypt_verify(secret, stored);
  if (!match || !*match) return fail();

  TRY(record_login_attempt(*conn, env, username, true));
  auto terminal_id = db::read_terminal_id(*conn);
  auto session = TRY(create_session(*conn, env, row->user.id, row->user.role, terminal_id));
  TRY_TEXT(db_text,
           conn->execute("UPDATE users SET last_login_at = ?1 WHERE id = ?2", session.created_at, row->user.id));
  auto codes = TRY(role_permission_codes(*conn, row->user.role));
  TRY(record_audit_entry(*conn,
                         {.user_id = row->user.id,
                          .username = row->user.username,
                          .action = kind == Secret::Password ? "login" : "pin_login",
                          .entity_type = "user",
                          .entity_id = row->user.id,
                          .terminal_id = terminal_id},
                         env));

  User user = std::move(row->user);
  user.is_active = true;
  if (kind == Secret::Password) {
    auto pin = user_has_pin(*conn, user.id);
    user.has_pin = pin.ok() && *pin;
  } else {
    user.has_pin = true;
  }
  return LoginResult{std::move(user), std::move(session.token), std::move(session.expires_at), std::move(codes)};
}

}  // namespace

void spend_equal_bcrypt_time(std::string_view secret) { (void)crypto::bcrypt_verify(secret, kEqualTimeBcrypt); }

std::optional<SystemTime> parse_local_time(std::string_view text) {
  std::tm tm{};
  std::string s(text);
  const char* end = strptime(s.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

bool login_rate_exceeded(db::Connection& conn, const AuthEnv& env) {
  std::string cutoff = format_local(env.now() - seconds(60));
  auto n = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM user_login_attempts WHERE attempted_at > ?1", cutoff);
  return n.ok() && *n >= 20;
}

LockState check_login_lockout(db::Connection& conn, const AuthEnv& env, std::string_view identifier) {
  auto flag = conn.query_one<std::int64_t>(
      "SELECT COALESCE(requires_manager_unlock, 0) FROM users WHERE username = ?1", identifier);
  if (flag && *flag != 0) return {true, kManagerLock};

  auto now = env.now();
  auto failures_since = [&](seconds window) {
    return count_or_none(conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM user_login_attempts WHERE identifier = ?1 AND success = 0 AND attempted_at > ?2",
        identifier, format_local(now - window)));
  };

  seconds lock_length{900};
  if (auto day = failures_since(seconds(86400))) {
    switch (std::min<std::int64_t>(*day / 5, 3)) {
      case 0: lock_length = seconds(900); break;
      case 1: lock_length = seconds(1800); break;
      case 2: lock_length = seconds(3600); break;
      default: lock_length = seconds(7200); break;
    }
  }
  auto window = failures_since(lock_length);
  if (!window || *window < 5) return {};

  auto latest = conn.query_one<std::string>(
      "SELECT MAX(attempted_at) FROM user_login_attempts WHERE identifier = ?1 AND success = 0", identifier);
  if (!latest) return {};
  auto latest_time = parse_local_time(*latest);
  if (!latest_time) return {};
  auto remaining = std::chrono::duration_cast<seconds>(*latest_time + lock_length - now).count();
  if (remaining >= 60) return {true, static_cast<int>(remaining / 60 + 1)};
  return {};
}

Status record_login_attempt(db::Connection& conn, const AuthEnv& env, std::string_view identifier, bool success) {
  auto now = env.now();
  std::string now_text = format_local(now);
  TRY_TEXT(db_text, conn.execute("INSERT INTO user_login_attempts (id, identifier, attempted_at, success) "
                                 "VALUES (?1, ?2, ?3, ?4)",
                                 new_uuid_v4(), identifier, now_text, success ? 1 : 0));
  if (!success) {
    auto max = conn.query_one<std::int64_t>("SELECT COALESCE(max_cumulative_login_failures, 20) FROM settings WHERE id = 1")
                   .value_or(20);
    auto count =
        conn.query_one<std::int64_t>(
                "SELECT COUNT(*) FROM user_login_attempts WHERE identifier = ?1 AND success = 0", identifier)
            .value_or(0);
    if (count >= max) {
      (void)conn.execute("UPDATE users SET requires_manager_unlock = 1, updated_at = ?1 WHERE username = ?2", now_text,
                         identifier);
    }
  }
  (void)conn.execute("DELETE FROM user_login_attempts WHERE attempted_at < ?1", format_local(now - seconds(86400)));
  return {};
}

Result<LoginResult> login(db::Database& db, const AuthEnv& env, const LoginInput& input) {
  return sign_in(db, env, input.username, input.password, Secret::Password);
}

Result<LoginResult> pin_login(db::Database& db, const AuthEnv& env, const PinLoginInput& input) {
  return sign_in(db, env, input.username, input.pin, Secret::Pin);
}

Result<std::vector<LoginUser>> get_active_users_for_login(db::Database& db) {
  auto conn = TRY(db.lock());
  return conn
      ->query_map("SELECT id, username, display_name, role FROM users WHERE is_active = 1 ORDER BY display_name ASC",
                  [](const db::Row& r) -> db::DbResult<LoginUser> {
                    return LoginUser{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)),
                                     TRY(r.get<std::string>(2)), TRY(r.get<std::string>(3))};
                  })
      .map_error(db_text);
}

}  // namespace tavolyn::auth
