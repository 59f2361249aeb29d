#include "commands/rbac/roles.hpp"

#include <algorithm>

#include "commands/auth/audit_chain.hpp"
#include "commands/auth/session.hpp"
#include "common/random.hpp"

namespace tavolyn::rbac {
namespace {

using auth::authorize_session;
using auth::json_quote;
using auth::record_audit_entry;
using auth::SessionUser;

std::string db_text(const db::DbError& e) { return e.text(); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Length of the white-space character at the start of `s`, 0 when none.
std::size_t space_at(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0d)) return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  if (c0 == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) {
    return 3;
  }
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

constexpr const char* kRoleColumns = "SELECT id, name, description, is_system, created_at, updated_at FROM roles ";

db::DbResult<Role> map_role(const db::Row& r) {
  return Role{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::optional<std::string>>(2)),
              TRY(r.get<std::optional<std::int64_t>>(3)).value_or(0) != 0, TRY(r.get<std::string>(4)),
              TRY(r.get<std::string>(5))};
}

db::DbResult<Permission> map_permission(const db::Row& r) {
  return Permission{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                    TRY(r.get<std::string>(3)), TRY(r.get<std::optional<std::string>>(4))};
}

std::string json_string_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_quote(items[i]);
  return out + "]";
}

bool holds(const SessionUser& actor, std::string_view code) {
  return std::find(actor.permissions.begin(), actor.permissions.end(), code) != actor.permissions.end();
}

// A user who is not an owner cannot put a permission they lack into a role.
Status within_actor(db::Connection& conn, const SessionUser& actor, const std::vector<std::string>& permission_ids) {
  if (actor.role == "owner") return {};
  for (const auto& id : permission_ids) {
    auto code = conn.query_one<std::string>("SELECT code FROM permissions WHERE id = ?1", id);
    if (code && !holds(actor, *code)) return err("Cannot grant a permission you do not hold: " + *code);
  }
  return {};
}

Status link_permissions(db::Connection& conn, std::string_view role_id, const std::vector<std::string>& ids,
                        const std::string& now) {
  for (const auto& id : ids) {
    auto r = conn.execute("INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES (?1, ?2, ?3)",
                          role_id, id, now);
    if (!r) return err("Failed to assign permission: " + r.error().text());
  }
  return {};
}

struct NameAndKind {
  std::string name;
  bool is_system;
};

Result<NameAndKind> read_name_and_kind(db::Connection& conn, std::string_view role_id) {
  auto r = conn.query_row(
      "SELECT name, is_system FROM roles WHERE id = ?1",
      [](const db::Row& row) -> db::DbResult<NameAndKind> {
        return NameAndKind{TRY(row.get<std::string>(0)), TRY(row.get<std::optional<std::int64_t>>(1)).value_or(0) != 0};
      },
      role_id);
  if (!r) return err("Role not found");
  return std::move(r).value();
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  while (std::size_t n = space_at(text)) text.remove_prefix(n);
  // From the end: find the last character that is not white space.
  std::size_t end = text.size();
  for (;;) {
    std::size_t cut = 0;
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
      if (space_at(text.substr(end - len, len)) == len) {
        cut = len;
        break;
      }
    }
    if (cut == 0) break;
    end -= cut;
  }
  return std::string(text.substr(0, end));
}

Result<std::vector<Role>> get_roles(db::Database& db, const AuthEnv& env, std::string_view token) {
  auto conn = TRY(db.lock());
  TRY(authorize_session(*conn, env, token, {"user:view"}));
  return conn->query_map(std::string(kRoleColumns) + "ORDER BY is_system DESC, name ASC", map_role).map_error(db_text);
}

Result<RoleWithPermissions> get_role(db::Database& db, const AuthEnv& env, std::string_view token,
                                     std::string_view role_id) {
  auto conn = TRY(db.lock());
  TRY(authorize_session(*conn, env, token, {"user:view"}));
  auto role = conn->query_row(std::string(kRoleColumns) + "WHERE id = ?1", map_role, role_id);
  if (!role) return err("Role not found");
  auto permissions = TRY_TEXT(
      db_text, conn->query_map("SELECT p.id, p.code, p.category, p.name, p.description FROM permissions p "
                               "JOIN role_permissions_v2 rp ON rp.permission_id = p.id WHERE rp.role_id = ?1 "
                               "ORDER BY p.category, p.name",
                               map_permission, role_id));
  return RoleWithPermissions{std::move(role).value(), std::move(permissions)};
}

Result<std::vector<Permission>> get_permissions(db::Database& db, const AuthEnv& env, std::string_view token) {
  auto conn = TRY(db.lock());
  TRY(authorize_session(*conn, env, token, {"user:view"}));
  return conn
      ->query_map("SELECT id, code, category, name, description FROM permissions ORDER BY category, name",
                  map_permission)
      .map_error(db_text);
}

Result<bool> check_permission(db::Database& db, const AuthEnv& env, std::string_view token,
                              std::string_view permission) {
  auto conn = TRY(db.lock());
  auto user = TRY(authorize_session(*conn, env, token, {}));
  return holds(user, permission);
}

Result<Role> create_role(db::Database& db, const AuthEnv& env, std::string_view token, const CreateRoleInput& in) {
  auto conn = TRY(db.lock());
  auto actor = TRY(authorize_session(*conn, env, token, {"roles:manage"}));
  std::string name = trim_unicode_space(in.name);
  if (name.empty()) return err("Role name cannot be empty");
  auto taken = conn->query_optional<std::string>("SELECT id FROM roles WHERE LOWER(name) = LOWER(?1)", name);
  if (taken && *taken) return err("Role with this name already exists");
  TRY(within_actor(*conn, actor, in.permission_ids));

  std::string id = new_uuid_v4();
  std::string now = env.now_text();
  auto inserted = conn->execute(
      "INSERT INTO roles (id, name, description, is_system, created_at, updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?4)", id,
      name, in.description, now);
  if (!inserted) return err("Failed to create role: " + inserted.error().text());
  TRY(link_permissions(*conn, id, in.permission_ids, now));
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "role_created",
                          .entity_type = "role",
                          .entity_id = id,
                          .details = "{\"name\": " + json_quote(name) +
                                     ", \"permission_count\": " + std::to_string(in.permission_ids.size()) + "}"},
                         env));
  return Role{id, name, in.description, false, now, now};
}

Result<Role> update_role(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view role_id,
                         const UpdateRoleInput& in) {
  auto conn = TRY(db.lock());
  auto actor = TRY(authorize_session(*conn, env, token, {"roles:manage"}));
  auto current = TRY(read_name_and_kind(*conn, role_id));
  std::optional<std::string> name;
  if (in.name) name = trim_unicode_space(*in.name);
  if (current.is_system && name && (name->empty() || !same_name(*name, current.name))) {
    return err("Cannot rename system roles");
  }
  bool rename = name && !name->empty() && !same_name(*name, current.name);
  if (rename) {
    auto taken = conn->query_optional<std::string>("SELECT id FROM roles WHERE LOWER(name) = LOWER(?1) AND id != ?2",
                                                   *name, role_id);
    if (taken && *taken) return err("Role with this name already exists");
  }
  if (in.permission_ids) TRY(within_actor(*conn, actor, *in.permission_ids));

  std::string now = env.now_text();
  std::vector<std::string> changes;
  if (rename) {
    auto r = conn->execute("UPDATE roles SET name = ?1, updated_at = ?2 WHERE id = ?3", *name, now, role_id);
    if (!r) return err("Failed to update role name: " + r.error().text());
    // Users hold the role by name: they follow the rename, or they would be
    // left holding a name that no role carries and lose its permissions.
    auto moved = conn->execute("UPDATE users SET role = ?1, updated_at = ?2 WHERE role = ?3", *name, now,
                               current.name);
    if (!moved) return err("Failed to update role name: " + moved.error().text());
    changes.emplace_back("name");
  }
  if (in.description) {
    auto r =
        conn->execute("UPDATE roles SET description = ?1, updated_at = ?2 WHERE id = ?3", *in.description, now, role_id);
    if (!r) return err("Failed to update role description: " + r.error().text());
    changes.emplace_back("description");
  }
  if (in.permission_ids) {
    auto cleared = conn->execute("DELETE FROM role_permissions_v2 WHERE role_id = ?1", role_id);
    if (!cleared) return err("Failed to clear permissions: " + cleared.error().text());
    TRY(link_permissions(*conn, role_id, *in.permission_ids, now));
    changes.emplace_back("permissions");
  }
  auto touched = conn->execute("UPDATE roles SET updated_at = ?1 WHERE id = ?2", now, role_id);
  if (!touched) return err("Failed to update role: " + touched.error().text());
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "role_updated",
                          .entity_type = "role",
                          .entity_id = std::string(role_id),
                          .details = "{\"changes\": " + json_string_list(changes) + "}"},
                         env));
  auto role = conn->query_row(std::string(kRoleColumns) + "WHERE id = ?1", map_role, role_id);
  if (!role) return err("Failed to fetch updated role: " + role.error().text());
  return std::move(role).value();
}

Result<bool> delete_role(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view role_id) {
  auto conn = TRY(db.lock());
  auto actor = TRY(authorize_session(*conn, env, token, {"roles:manage"}));
  auto current = TRY(read_name_and_kind(*conn, role_id));
  if (current.is_system) return err("Cannot delete system role");
  auto holders = conn->query_one<std::int64_t>("SELECT COUNT(*) FROM users WHERE role = ?1", current.name).value_or(0);
  if (holders >= 1) return err("Cannot delete role: " + std::to_string(holders) + " users have this role");
  auto deleted = conn->execute("DELETE FROM roles WHERE id = ?1", role_id);
  if (!deleted) return err("Failed to delete role: " + deleted.error().text());
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "role_deleted",
                          .entity_type = "role",
                          .entity_id = std::string(role_id),
                          .details = "{\"name\": " + json_quote(current.name) + "}"},
                         env));
  return true;
}

Result<bool> assign_role_to_user(db::Database& db, const AuthEnv& env, std::string_view token,
                                 const AssignRoleInput& in) {
  auto conn = TRY(db.lock());
  auto actor = TRY(authorize_session(*conn, env, token, {"user:assign_role"}));
  auto role_name = conn->query_one<std::string>("SELECT name FROM roles WHERE id = ?1", in.role_id);
  if (!role_name) return err("Role not found");
  if (*role_name == "owner" && actor.role != "owner") return err("Only owners can assign owner role");
  struct Target {
    std::string username, role;
  };
  auto target = conn->query_row(
      "SELECT username, role FROM users WHERE id = ?1",
      [](const db::Row& r) -> db::DbResult<Target> {
        return Target{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
      },
      in.user_id);
  if (!target) return err("User not found");
  if (actor.role != "owner") {
    if (target->role == "owner") return err("Only owners can change an owner's role");
    auto ids = TRY_TEXT(db_text, conn->query_map("SELECT permission_id FROM role_permissions_v2 WHERE role_id = ?1",
                                                 [](const db::Row& r) { return r.get<std::string>(0); }, in.role_id));
    if (!within_actor(*conn, actor, ids)) return err("Cannot assign a role with permissions you do not hold");
  }
  auto assigned = conn->execute("UPDATE users SET role = ?1, updated_at = ?2 WHERE id = ?3", *role_name,
                                env.now_text(), in.user_id);
  if (!assigned) return err("Failed to assign role: " + assigned.error().text());
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "role_assigned",
                          .entity_type = "user",
                          .entity_id = in.user_id,
                          .details = "{\"user_id\": " + json_quote(in.user_id) +
                                     ", \"username\": " + json_quote(target->username) +
                                     ", \"old_role\": " + json_quote(target->role) +
                                     ", \"new_role\": " + json_quote(*role_name) +
                                     ", \"new_role_id\": " + json_quote(in.role_id) + "}"},
                         env));
  return true;
}

}  // namespace tavolyn::rbac
