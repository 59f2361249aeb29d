#include "commands/users/users.hpp"

#include <algorithm>

#include "commands/auth/audit_chain.hpp"
#include "commands/auth/lookups.hpp"
#include "commands/auth/session.hpp"
#include "common/random.hpp"
#include "crypto/credentials.hpp"
#include "db/terminal.hpp"

namespace tavolyn::users {
namespace {

using auth::authorize_session;
using auth::record_audit_entry;
using auth::require_permission;

std::string db_text(const db::DbError& e) { return e.text(); }

bool is_valid_role(std::string_view role) {
  return std::find(kValidRoles.begin(), kValidRoles.end(), role) != kValidRoles.end();
}

std::string invalid_role_message(std::string_view role) {
  std::string list;
  for (auto r : kValidRoles) list += (list.empty() ? "\"" : ", \"") + std::string(r) + "\"";
  return "Invalid role: " + std::string(role) + ". Valid roles: [" + list + "]";
}

// Columns of a UserWithPermissions, in the order map_listed_user reads them.
constexpr const char* kListColumns =
    "SELECT id, username, display_name, role, email, phone, is_active, pin IS NOT NULL, last_login_at, created_by, "
    "created_at, updated_at, COALESCE(must_change_password, 0), COALESCE(alert_sound_enabled, 1) FROM users ";

db::DbResult<User> map_listed_user(const db::Row& r) {
  User u;
  u.id = TRY(r.get<std::string>(0));
  u.username = TRY(r.get<std::string>(1));
  u.display_name = TRY(r.get<std::string>(2));
  u.role = TRY(r.get<std::string>(3));
  u.email = TRY(r.get<std::optional<std::string>>(4));
  u.phone = TRY(r.get<std::optional<std::string>>(5));
  u.is_active = TRY(r.get<std::int64_t>(6)) != 0;
  u.has_pin = TRY(r.get<std::int64_t>(7)) != 0;
  u.last_login_at = TRY(r.get<std::optional<std::string>>(8));
  u.created_by = TRY(r.get<std::optional<std::string>>(9));
  u.created_at = TRY(r.get<std::string>(10));
  u.updated_at = TRY(r.get<std::string>(11));
  u.must_change_password = TRY(r.get<std::int64_t>(12)) != 0;
  u.alert_sound_enabled = TRY(r.get<std::int64_t>(13)) != 0;
  return u;
}

// The user as written, read back after an edit (twelve columns; PIN apart).
Result<User> read_back(db::Connection& conn, std::string_view id) {
  auto user = conn.query_row(
      "SELECT username, display_name, role, email, phone, is_active, last_login_at, created_by, created_at, "
      "updated_at, COALESCE(must_change_password, 0), COALESCE(alert_sound_enabled, 1) FROM users WHERE id = ?1",
      [&](const db::Row& r) -> db::DbResult<User> {
        User u;
        u.id = std::string(id);
        u.username = TRY(r.get<std::string>(0));
        u.display_name = TRY(r.get<std::string>(1));
        u.role = TRY(r.get<std::string>(2));
        u.email = TRY(r.get<std::optional<std::string>>(3));
        u.phone = TRY(r.get<std::optional<std::string>>(4));
        u.is_active = TRY(r.get<std::int64_t>(5)) == 1;
        u.last_login_at = TRY(r.get<std::optional<std::string>>(6));
        u.created_by = TRY(r.get<std::optional<std::string>>(7));
        u.created_at = TRY(r.get<std::string>(8));
        u.updated_at = TRY(r.get<std::string>(9));
        u.must_change_password = TRY(r.get<std::int64_t>(10)) == 1;
        u.alert_sound_enabled = TRY(r.get<std::int64_t>(11)) == 1;
        return u;
      },
      id);
  if (!user) return err(user.error().text());
  auto pin = auth::user_has_pin(conn, id);
  user->has_pin = pin.ok() && *pin;
  return std::move(user).value();
}

// One assignment of an UPDATE built from the keys that were given; the column
// names are fixed here, the values are bound.
struct Assignment {
  const char* column;
  db::Value value;
};

Status run_update(db::Connection& conn, std::vector<Assignment> set, std::string_view now, std::string_view id,
                  const char* failure) {
  std::string sql = "UPDATE users SET ";
  int n = 0;
  for (const auto& a : set) {
    if (n > 0) sql += ", ";
    ++n;
    sql += std::string(a.column) + " = ?" + std::to_string(n);
  }
  sql += ", updated_at = ?" + std::to_string(n + 1) + " WHERE id = ?" + std::to_string(n + 2);
  auto run = [&]() -> db::DbResult<void> {
    auto stmt = TRY(conn.prepare(sql));
    int i = 0;
    for (const auto& a : set) TRY(stmt.bind(++i, a.value));
    TRY(stmt.bind(++i, now));
    TRY(stmt.bind(++i, id));
    TRY(stmt.step());
    return {};
  };
  if (auto r = run(); !r) return err(failure + r.error().text());
  return {};
}

db::Value text_value(const std::string& s) { return db::Value(s); }

void announce(const AuthEnv& env, const User& u, const char* change_type) {
  env.announce({u.id, u.username, u.display_name, u.role, change_type, u.is_active, u.updated_at});
}

}  // namespace

bool can_assign_role(std::string_view actor, std::string_view target) {
  if (actor == "owner") return true;
  if (actor == "manager") return target == "cashier" || target == "waiter" || target == "kitchen";
  return false;
}

Result<std::vector<UserWithPermissions>> get_users(db::Database& db, const AuthEnv& env, std::string_view token,
                                                   bool active_only) {
  auto conn = TRY(db.lock());
  TRY(require_permission(*conn, env, token, "user:view"));
  auto users = TRY_TEXT(db_text, conn->query_map(std::string(kListColumns) +
                                                     (active_only ? "WHERE is_active = 1 " : "") +
                                                     "ORDER BY display_name",
                                                 map_listed_user));
  std::vector<UserWithPermissions> out;
  for (auto& u : users) {
    auto codes = TRY(auth::legacy_role_permissions(*conn, u.role));
    out.push_back(UserWithPermissions::from(std::move(u), std::move(codes)));
  }
  return out;
}

Result<UserWithPermissions> get_user(db::Database& db, const AuthEnv& env, std::string_view token,
                                     std::string_view id) {
  auto conn = TRY(db.lock());
  TRY(authorize_session(*conn, env, token, {}));
  auto user = conn->query_row(std::string(kListColumns) + "WHERE id = ?1", map_listed_user, id);
  if (!user) return err("User not found");
  auto codes = TRY(auth::legacy_role_permissions(*conn, user->role));
  return UserWithPermissions::from(std::move(user).value(), std::move(codes));
}

Result<User> create_user(db::Database& db, const AuthEnv& env, std::string_view token, const CreateUserInput& in) {
  std::string actor_id;
  {
    auto conn = TRY(db.lock());
    actor_id = TRY(require_permission(*conn, env, token, "user:create")).user_id;
  }
  if (!is_valid_role(in.role)) return err(invalid_role_message(in.role));
  if (in.username.size() < 3) return err("Username must be at least 3 characters");
  TRY(crypto::validate_password_strength(in.password));
  if (in.pin) TRY(crypto::validate_pin_strength(*in.pin));

  auto conn = TRY(db.lock());
  if (auth::count_users_with_username(*conn, in.username).value_or(0) > 0) return err("Username already exists");
  auto actor_role = auth::user_role_by_id(*conn, actor_id);
  if (!actor_role) return err("Creator not found");
  if (!can_assign_role(*actor_role, in.role)) {
    return err("User with role '" + *actor_role + "' cannot create user with role '" + in.role + "'");
  }
  auto password_hash = TRY(crypto::hash_password(in.password));
  std::optional<std::string> pin_hash;
  if (in.pin) pin_hash = TRY(crypto::hash_pin(*in.pin));

  std::string id = new_uuid_v4();
  std::string now = env.now_text();
  auto inserted = conn->execute(
      "INSERT INTO users (id, username, display_name, role, password_hash, pin, email, phone, is_active, created_by, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?10, ?10)",
      id, in.username, in.display_name, in.role, password_hash, pin_hash, in.email, in.phone, actor_id, now);
  if (!inserted) return err("Failed to create user: " + inserted.error().text());

  TRY(record_audit_entry(*conn,
                         {.user_id = actor_id,
                          .action = "user_created",
                          .entity_type = "user",
                          .entity_id = id,
                          .details = "{\"username\": " + auth::json_quote(in.username) +
                                     ", \"role\": " + auth::json_quote(in.role) + "}",
                          .terminal_id = db::read_terminal_id(*conn)},
                         env));

  User user{.id = id,
            .username = in.username,
            .display_name = in.display_name,
            .role = in.role,
            .email = in.email,
            .phone = in.phone,
            .is_active = true,
            .last_login_at = std::nullopt,
            .created_by = actor_id,
            .created_at = now,
            .updated_at = now,
            .must_change_password = false,
            .has_pin = in.pin.has_value(),
            .alert_sound_enabled = true};
  announce(env, user, "created");
  return user;
}

Result<User> update_user(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view id,
                         const UpdateUserInput& in) {
  auto conn = TRY(db.lock());
  auto actor = TRY(require_permission(*conn, env, token, "user:edit"));

  if (in.role || in.is_active) {
    std::optional<std::string> actor_role;
    if (in.role) {
      if (!is_valid_role(*in.role)) return err(invalid_role_message(*in.role));
      auto r = auth::user_role_by_id(*conn, actor.user_id);
      if (!r) return err("Updater not found");
      actor_role = *r;
      if (!can_assign_role(*actor_role, *in.role)) {
        return err("User with role '" + *actor_role + "' cannot assign role '" + *in.role + "'");
      }
    }
    // A role or active-flag change is a change of who manages whom: the
    // actor must be allowed to manage the user as the user stands now, as
    // deactivation requires, and may not switch off their own account.
    if (!actor_role) {
      auto r = auth::user_role_by_id(*conn, actor.user_id);
      if (!r) return err("Updater not found");
      actor_role = *r;
    }
    if (in.is_active == false && id == actor.user_id) return err("Cannot deactivate your own account");
    auto target_role = auth::user_role_by_id(*conn, id);
    if (target_role && !can_assign_role(*actor_role, *target_role)) {
      return err("You don't have permission to change this user's role or status");
    }
  }

  std::vector<Assignment> set;
  if (in.display_name) set.push_back({"display_name", text_value(*in.display_name)});
  if (in.role) set.push_back({"role", text_value(*in.role)});
  if (in.email) set.push_back({"email", text_value(*in.email)});
  if (in.phone) set.push_back({"phone", text_value(*in.phone)});
  if (in.is_active) set.push_back({"is_active", db::Value(std::int64_t{*in.is_active ? 1 : 0})});
  if (set.empty()) return err("No fields to update");
  TRY(run_update(*conn, std::move(set), env.now_text(), id, "Failed to update user: "));

  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .action = "user_updated",
                          .entity_type = "user",
                          .entity_id = std::string(id),
                          .terminal_id = db::read_terminal_id(*conn)},
                         env));
  auto user = TRY(read_back(*conn, id));
  announce(env, user, "updated");
  return user;
}

Result<bool> deactivate_user(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view id) {
  auto conn = TRY(db.lock());
  auto actor = TRY(require_permission(*conn, env, token, "user:delete"));
  if (id == actor.user_id) return err("Cannot deactivate your own account");
  auto actor_role = auth::user_role_by_id(*conn, actor.user_id);
  if (!actor_role) return err("Deactivator not found");
  auto target_role = auth::user_role_by_id(*conn, id);
  if (!target_role) return err("User not found");
  if (!can_assign_role(*actor_role, *target_role)) return err("You don't have permission to deactivate this user");

  std::string now = env.now_text();
  auto updated = conn->execute("UPDATE users SET is_active = 0, updated_at = ?1 WHERE id = ?2", now, id);
  if (!updated) return err("Failed to deactivate user: " + updated.error().text());
  (void)conn->execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", id);
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .action = "user_deactivated",
                          .entity_type = "user",
                          .entity_id = std::string(id),
                          .terminal_id = db::read_terminal_id(*conn)},
                         env));
  auto names = auth::user_summary_by_id(*conn, id).value_or(auth::UserSummary{});
  env.announce({std::string(id), names.username, names.display_name, names.role, "deactivated", false, now});
  return true;
}

Result<User> update_own_profile(db::Database& db, const AuthEnv& env, std::string_view token,
                                const UpdateProfileInput& in) {
  auto conn = TRY(db.lock());
  auto me = TRY(authorize_session(*conn, env, token, {}));
  std::vector<Assignment> set;
  if (in.display_name) set.push_back({"display_name", text_value(*in.display_name)});
  if (in.email) set.push_back({"email", text_value(*in.email)});
  if (in.phone) set.push_back({"phone", text_value(*in.phone)});
  if (in.alert_sound_enabled) {
    set.push_back({"alert_sound_enabled", db::Value(std::int64_t{*in.alert_sound_enabled ? 1 : 0})});
  }
  if (set.empty()) return err("No fields to update");
  TRY(run_update(*conn, std::move(set), env.now_text(), me.user_id, "Failed to update profile: "));
  TRY(record_audit_entry(*conn,
                         {.user_id = me.user_id,
                          .action = "profile_updated",
                          .entity_type = "user",
                          .entity_id = me.user_id,
                          .terminal_id = db::read_terminal_id(*conn)},
                         env));
  auto user = TRY(read_back(*conn, me.user_id));
  announce(env, user, "updated");
  return user;
}

Status seed_test_users() { return err("seed_test_users is only available in development builds"); }
Status cleanup_test_users() { return err("cleanup_test_users is only available in development builds"); }

}  // namespace tavolyn::users
