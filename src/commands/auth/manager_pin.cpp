#include "commands/auth/manager_pin.hpp"

#include <ctime>

#include "commands/auth/audit_chain.hpp"
#include "commands/auth/lookups.hpp"
#include "commands/auth/session.hpp"
#include "commands/auth/sign_in.hpp"
#include "common/utf8.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"
#include "db/terminal.hpp"

namespace tavolyn::auth {
namespace {

Status check_pin(db::Connection& conn, std::string_view pin, const char* not_configured) {
  if (pin.empty()) return err("Manager PIN is required");
  auto stored = conn.query_one<std::optional<std::string>>("SELECT manager_pin FROM settings WHERE id = 1");
  if (!stored) return err("Failed to retrieve settings: " + stored.error().text());
  if (!*stored || (*stored)->empty()) return err(not_configured);
  auto match = crypto::bcrypt_verify(pin, **stored);
  if (!match) return err("PIN verification failed");
  if (!*match) return err("Invalid manager PIN");
  return {};
}

// The length counts characters: a PIN of letters outside ASCII is as long as it looks.
Status check_new_manager_pin(std::string_view pin) {
  std::size_t length = count_code_points(pin);
  if (length < 4) return err("PIN must be at least 4 characters");
  if (length > 20) return err("PIN must not exceed 20 characters");
  return {};
}

Status store_manager_pin(db::Connection& conn, const AuthEnv& env, std::string_view new_pin) {
  auto hash = crypto::hash_pin(new_pin);
  if (!hash) return err(hash.error());
  auto written = conn.execute("UPDATE settings SET manager_pin = ?1, updated_at = ?2 WHERE id = 1", *hash,
                              format_local_rfc3339(env.now()));
  if (!written) return err("Failed to update PIN: " + written.error().text());
  return {};
}

}  // namespace

std::string format_local_rfc3339(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string s(buf);
  if (s.size() >= 5) s.insert(s.size() - 2, ":");  // +0530 -> +05:30
  return s;
}

Status require_manager_pin(db::Connection& conn, std::string_view pin) {
  return check_pin(conn, pin, "Manager PIN not configured. Please set a manager PIN in settings.");
}

Status check_manager_pin_for_settings(db::Connection& conn, std::string_view pin) {
  return check_pin(conn, pin, "Manager PIN not configured");
}

Result<bool> unlock_user_account(db::Database& db, const AuthEnv& env, std::string_view token,
                                 std::string_view user_id, std::string_view manager_pin) {
  auto conn = TRY(db.lock());
  auto actor = TRY(authorize_session(*conn, env, token, {"user:unlock_account"}));
  TRY(require_manager_pin(*conn, manager_pin));
  auto username = conn->query_one<std::string>("SELECT username FROM users WHERE id = ?1", user_id);
  if (!username) return err("User not found");
  auto flag =
      conn->query_one<std::int64_t>("SELECT COALESCE(requires_manager_unlock, 0) FROM users WHERE id = ?1", user_id);
  if (!flag || *flag == 0) return err("User account is not locked");
  auto cleared = conn->execute("UPDATE users SET requires_manager_unlock = 0, updated_at = ?1 WHERE id = ?2",
                               env.now_text(), user_id);
  if (!cleared) return err("Failed to unlock account: " + cleared.error().text());
  (void)conn->execute("DELETE FROM user_login_attempts WHERE identifier = ?1 AND success = 0", *username);
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "user_account_unlocked",
                          .entity_type = "user",
                          .entity_id = std::string(user_id),
                          .details = "{\"unlocked_user\": " + json_quote(*username) + "}"},
                         env));
  return true;
}

Result<bool> verify_user_pin(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view pin) {
  auto conn = TRY(db.lock());
  auto user_id = conn->query_one<std::string>(
      "SELECT user_id FROM user_sessions WHERE token = ?1 AND is_active = 1 AND expires_at > ?2", token,
      env.now_text());
  if (!user_id) return err(kInvalidSession);

  struct PinRow {
    std::optional<std::string> pin;
    bool is_active;
    std::string username;
  };
  auto row = conn->query_row(
      "SELECT pin, is_active, username FROM users WHERE id = ?1",
      [](const db::Row& r) -> db::DbResult<PinRow> {
        return PinRow{TRY(r.get<std::optional<std::string>>(0)), TRY(r.get<std::int64_t>(1)) != 0,
                      TRY(r.get<std::string>(2))};
      },
      *user_id);
  if (!row) {
    spend_equal_bcrypt_time(pin);
    return err("Invalid PIN");
  }
  if (login_rate_exceeded(*conn, env)) {
    spend_equal_bcrypt_time(pin);
    return err("Too many attempts. Please wait a moment and try again.");
  }
  auto lock = check_login_lockout(*conn, env, row->username);
  if (lock.locked) {
    spend_equal_bcrypt_time(pin);
    if (lock.minutes == kManagerLock) return err("Account locked due to excessive failed attempts. Please contact a manager.");
    return err("Account locked. Try again in " + std::to_string(lock.minutes) + " minutes.");
  }
  if (!row->is_active) {
    spend_equal_bcrypt_time(pin);
    TRY(record_login_attempt(*conn, env, row->username, false));
    return err("Invalid PIN");
  }

  bool match = false;
  if (row->pin && !row->pin->empty()) {
    auto verified = crypto::bcrypt_verify(pin, *row->pin);
    match = verified.ok() && *verified;
  } else {
    spend_equal_bcrypt_time(pin);
  }
  TRY(record_login_attempt(*conn, env, row->username, match));
  auto terminal_id = db::read_terminal_id(*conn);
  if (match) return true;
  TRY(record_audit_entry(*conn,
                         {.user_id = *user_id,
                          .username = row->username,
                          .action = "app_unlock_failed",
                          .entity_type = "user",
                          .entity_id = *user_id,
                          .terminal_id = terminal_id},
                         env));
  return err("Invalid PIN");
}

Status verify_manager_pin(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view pin) {
  auto conn = TRY(db.lock());
  TRY(authorize_session(*conn, env, token, {}));
  return require_manager_pin(*conn, pin);
}

Result<bool> update_manager_pin(db::Database& db, const AuthEnv& env, std::string_view token,
                                const std::optional<std::string>& current_pin, std::string_view new_pin) {
  TRY(check_new_manager_pin(new_pin));
  auto conn = TRY(db.lock());
  TRY(require_permission(*conn, env, token, "settings:edit_security"));
  auto stored = conn->query_one<std::optional<std::string>>("SELECT manager_pin FROM settings WHERE id = 1");
  if (!stored) return err("Failed to retrieve settings: " + stored.error().text());
  if (*stored && !(*stored)->empty()) {
    if (!current_pin) return err("Current PIN required to change PIN");
    TRY(require_manager_pin(*conn, *current_pin));
  }
  TRY(store_manager_pin(*conn, env, new_pin));
  return true;
}

Result<bool> reset_manager_pin(db::Database& db, const AuthEnv& env, std::string_view token,
                               std::string_view owner_password, std::string_view new_pin) {
  TRY(check_new_manager_pin(new_pin));
  auto conn = TRY(db.lock());
  auto caller = TRY(require_permission(*conn, env, token, "settings:edit_security"));
  auto role = user_role_by_id(*conn, caller.user_id);
  if (!role) return err("Failed to get user role: " + role.error().text());
  if (*role != "owner") return err("Only owners can reset the manager PIN");
  auto hash = user_password_hash(*conn, caller.user_id);
  if (!hash) return err("Failed to get user credentials: " + hash.error().text());
  auto match = crypto::bcrypt_verify(owner_password, *hash);
  if (!match) return err("Password verification failed");
  if (!*match) return err("Incorrect password");
  TRY(store_manager_pin(*conn, env, new_pin));
  return true;
}

}  // namespace tavolyn::auth
