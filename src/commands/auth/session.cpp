#include "commands/auth/session.hpp"

#include <algorithm>

#include "commands/auth/audit_chain.hpp"
#include "commands/auth/lookups.hpp"
#include "db/terminal.hpp"
#include "common/random.hpp"

namespace tavolyn::auth {
namespace {

bool contains(const std::vector<std::string>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The user columns of a LoginResult / User record, in this order.
constexpr const char* kUserColumns =
    "u.id, u.username, u.display_name, u.role, u.email, u.phone, u.is_active, u.last_login_at, u.created_by, "
    "u.created_at, u.updated_at, COALESCE(u.must_change_password, 0), COALESCE(u.alert_sound_enabled, 1)";

db::DbResult<User> map_user(const db::Row& r) {
  User u;
  u.id = TRY(r.get<std::string>(0));
  u.username = TRY(r.get<std::string>(1));
  u.display_name = TRY(r.get<std::string>(2));
  u.role = TRY(r.get<std::string>(3));
  u.email = TRY(r.get<std::optional<std::string>>(4));
  u.phone = TRY(r.get<std::optional<std::string>>(5));
  u.is_active = TRY(r.get<std::optional<std::int64_t>>(6)).value_or(0) != 0;
  u.last_login_at = TRY(r.get<std::optional<std::string>>(7));
  u.created_by = TRY(r.get<std::optional<std::string>>(8));
  u.created_at = TRY(r.get<std::string>(9));
  u.updated_at = TRY(r.get<std::string>(10));
  u.must_change_password = TRY(r.get<std::int64_t>(11)) != 0;
  u.alert_sound_enabled = TRY(r.get<std::int64_t>(12)) != 0;
  return u;
}

// The live session of `token` with its user, active or not.
struct SessionRow {
  User user;
  std::string token;
  std::string expires_at;
};

db::DbResult<SessionRow> find_live_session(db::Connection& conn, std::string_view token, const std::string& now) {
  return conn.query_row(
      std::string("SELECT ") + kUserColumns +
          ", s.token, s.expires_at FROM users u JOIN user_sessions s ON s.user_id = u.id "
          "WHERE s.token = ?1 AND s.is_active = 1 AND s.expires_at > ?2",
      [](const db::Row& r) -> db::DbResult<SessionRow> {
        return SessionRow{TRY(map_user(r)), TRY(r.get<std::string>(13)), TRY(r.get<std::string>(14))};
      },
      token, now);
}

std::string db_text(const db::DbError& e) { return e.text(); }

}  // namespace

Result<NewSession> create_session(db::Connection& conn, const AuthEnv& env, std::string_view user_id,
                                  std::string_view role, const std::optional<std::string>& terminal_id) {
  std::string id = new_uuid_v4();
  auto token = random_hex_token(32);
  if (!token) return err("Failed to create session: " + token.error());
  auto now = env.now();
  std::string created = format_local(now);
  std::string expires = format_local(now + kSessionLifetime);
  auto role_stamp = conn.query_one<std::string>("SELECT updated_at FROM roles WHERE name = ?1", role);
  std::string role_permissions_at = role_stamp ? *role_stamp : created;
  auto inserted = conn.execute(
      "INSERT INTO user_sessions (id, user_id, terminal_id, token, expires_at, created_at, last_activity_at, "
      "is_active, role_permissions_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, 1, ?7)",
      id, user_id, terminal_id, *token, expires, created, role_permissions_at);
  if (!inserted) return err("Failed to create session: " + inserted.error().text());
  return NewSession{std::move(token).value(), expires, created};
}

Result<std::vector<std::string>> legacy_role_permissions(db::Connection& conn, std::string_view role) {
  return conn
      .query_map("SELECT permission FROM role_permissions WHERE role = ?1",
                 [](const db::Row& r) { return r.get<std::string>(0); }, role)
      .map_error(db_text);
}

Result<std::vector<std::string>> role_permission_codes(db::Connection& conn, std::string_view role) {
  auto granular = conn.query_map(
      "SELECT p.code FROM permissions p JOIN role_permissions_v2 rp ON rp.permission_id = p.id "
      "JOIN roles r ON r.id = rp.role_id WHERE r.name = ?1",
      [](const db::Row& r) { return r.get<std::string>(0); }, role);
  std::vector<std::string> codes;
  if (granular && !granular->empty()) {
    codes = std::move(granular).value();
  } else {
    codes = TRY(legacy_role_permissions(conn, role));
  }

  struct Switches {
    bool waiter_payment;
    bool kitchen_inventory;
  };
  auto switches = conn.query_row(
      "SELECT COALESCE(waiter_can_process_payment, 0), COALESCE(kitchen_can_view_inventory, 1) FROM settings "
      "WHERE id = 1",
      [](const db::Row& r) -> db::DbResult<Switches> {
        return Switches{TRY(r.get<std::int64_t>(0)) != 0, TRY(r.get<std::int64_t>(1)) != 0};
      });

  std::vector<std::string_view> extra;
  if (role == "waiter" && switches && switches->waiter_payment) {
    extra = {"payment:process", "payment:process_cash", "payment:process_card", "payment:process_upi",
             "payment:cash_drawer"};
  } else if ((role == "kitchen" || role == "bar") && (!switches || switches->kitchen_inventory)) {
    extra = {"inventory:view"};
  }
  for (auto code : extra) {
    if (!contains(codes, code)) codes.emplace_back(code);
  }
  return codes;
}

Result<SessionUser> authorize_session(db::Connection& conn, const AuthEnv& env, std::string_view token,
                                      std::initializer_list<std::string_view> required) {
  std::string now = env.now_text();
  struct Found {
    std::string id, username, role;
    std::optional<std::string> role_permissions_at;
  };
  auto found = conn.query_row(
      "SELECT u.id, u.username, u.role, s.role_permissions_at FROM users u JOIN user_sessions s ON s.user_id = u.id "
      "WHERE s.token = ?1 AND s.is_active = 1 AND s.expires_at > ?2 AND u.is_active = 1",
      [](const db::Row& r) -> db::DbResult<Found> {
        return Found{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                     TRY(r.get<std::optional<std::string>>(3))};
      },
      token, now);
  if (!found) return err(kInvalidSession);

  auto role_stamp = conn.query_one<std::string>("SELECT updated_at FROM roles WHERE name = ?1", found->role);
  if (role_stamp && found->role_permissions_at && *role_stamp > *found->role_permissions_at) {
    return err(kRoleChanged);
  }

  auto codes = TRY(role_permission_codes(conn, found->role));
  for (auto code : required) {
    if (!contains(codes, code)) return err("Permission denied: " + std::string(code) + " permission required");
  }
  return SessionUser{std::move(found->id), std::move(found->username), std::move(found->role), std::move(codes)};
}

Result<SessionUser> require_permission(db::Connection& conn, const AuthEnv& env, std::string_view token,
                                       std::string_view code) {
  return authorize_session(conn, env, token, {code});
}

Result<SessionUser> session_user(db::Connection& conn, const AuthEnv& env, std::string_view token) {
  return authorize_session(conn, env, token, {});
}

Result<User> read_user_row(db::Connection& conn, std::string_view user_id) {
  auto user = conn.query_row(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?1", map_user,
                             user_id);
  if (!user) return err(user.error().text());
  auto pin = user_has_pin(conn, user_id);
  user->has_pin = pin.ok() && *pin;
  return std::move(user).value();
}

Result<LoginResult> validate_session(db::Database& db, const AuthEnv& env, std::string_view token) {
  auto conn = TRY(db.lock());
  std::string now = env.now_text();
  auto session = find_live_session(*conn, token, now);
  if (!session) return err(kInvalidSession);
  if (!session->user.is_active) return err("User account is deactivated");
  TRY_TEXT(db_text, conn->execute("UPDATE user_sessions SET last_activity_at = ?1 WHERE token = ?2", now, token));
  auto codes = TRY(role_permission_codes(*conn, session->user.role));
  auto pin = user_has_pin(*conn, session->user.id);
  session->user.has_pin = pin.ok() && *pin;
  return LoginResult{std::move(session->user), std::move(session->token), std::move(session->expires_at),
                     std::move(codes)};
}

Result<LoginResult> refresh_session(db::Database& db, const AuthEnv& env, std::string_view token) {
  auto conn = TRY(db.lock());
  auto now = env.now();
  std::string now_text = format_local(now);
  std::string expires = format_local(now + kSessionLifetime);
  auto user_id = conn->query_one<std::string>(
      "SELECT user_id FROM user_sessions WHERE token = ?1 AND is_active = 1 AND expires_at > ?2", token, now_text);
  if (!user_id) return err(kInvalidSession);
  TRY_TEXT(db_text, conn->execute("UPDATE user_sessions SET expires_at = ?1, last_activity_at = ?2 WHERE token = ?3",
                                  expires, now_text, token));
  auto user = TRY(read_user_row(*conn, *user_id));
  if (!user.is_active) return err("User account is deactivated");
  auto codes = TRY(role_permission_codes(*conn, user.role));
  return LoginResult{std::move(user), std::string(token), expires, std::move(codes)};
}

Result<bool> logout(db::Database& db, const AuthEnv& env, std::string_view token) {
  auto conn = TRY(db.lock());
  struct Who {
    std::string id, username;
  };
  auto who = conn->query_row(
      "SELECT u.id, u.username FROM users u JOIN user_sessions s ON s.user_id = u.id "
      "WHERE s.token = ?1 AND s.is_active = 1",
      [](const db::Row& r) -> db::DbResult<Who> {
        return Who{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
      },
      token);
  int changed = TRY_TEXT(db_text, conn->execute("UPDATE user_sessions SET is_active = 0 WHERE token = ?1", token));
  if (changed == 0) return false;
  if (who) {
    TRY(record_audit_entry(*conn,
                           {.user_id = who->id,
                            .username = who->username,
                            .action = "logout",
                            .entity_type = "user",
                            .entity_id = who->id,
                            .terminal_id = db::read_terminal_id(*conn)},
                           env));
  }
  return true;
}

Result<std::vector<std::string>> get_current_user_permissions(db::Database& db, const AuthEnv& env,
                                                              std::string_view token) {
  auto conn = TRY(db.lock());
  auto user = TRY(authorize_session(*conn, env, token, {}));
  return std::move(user.permissions);
}

Result<std::vector<std::string>> get_user_permissions(db::Database& db, const AuthEnv& env, std::string_view token,
                                                      std::string_view user_id) {
  auto conn = TRY(db.lock());
  auto caller = TRY(authorize_session(*conn, env, token, {}));
  if (caller.user_id != user_id && !std::count(caller.permissions.begin(), caller.permissions.end(), "user:view")) {
    return err("Permission denied: user:view permission required");
  }
  auto role = user_role_by_id(*conn, user_id);
  if (!role) return err("User not found");
  return role_permission_codes(*conn, *role);
}

}  // namespace tavolyn::auth
