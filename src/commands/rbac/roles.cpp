/*
 * Reads and changes roles, the permissions linked to them and the role a user holds. A role's
 * permissions hang on its id in role_permissions_v2, but a user row stores the role by name, so
 * renaming, deleting and assigning must all deal with that name. The changing functions test the
 * request first, then write, then record an audit entry, and announce the changed record kinds
 * last, so a failure on the way returns before anything is announced.
 */
#include "commands/rbac/roles.hpp"

#include <algorithm>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/users/user_store.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "models/row.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::rbac {
namespace {

// Changes only A to Z and leaves other bytes alone: "CHEF" becomes "chef", but "É" and "é" stay
// different.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Decides what counts as a rename in update_role: "Chef" and "CHEF" are the same name, so a change
// of case alone does not rename the role.
bool same_name(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// The trailing space lets callers append WHERE or ORDER BY directly. COALESCE turns a null
// is_system into 0, so such a role reads as an ordinary one.
constexpr const char* kRoleColumns =
    "SELECT id, name, description, COALESCE(is_system, 0) AS is_system, created_at, updated_at FROM roles ";
// The alias p is part of the contract: the JOIN and ORDER BY texts appended by the callers refer
// to it.
constexpr const char* kPermissionColumns = "SELECT p.id, p.code, p.category, p.name, p.description FROM permissions p ";

Status audit_role(db::Connection& conn, const Services& services, const Actor& actor, const char* action,
                  const char* entity_type, std::string_view entity_id, std::string details) {
  return audit::record_audit_entry(conn, services,
                                   {.user_id = actor.user_id,
                                    .username = actor.username,
                                    .action = action,
                                    .entity_type = entity_type,
                                    .entity_id = std::string(entity_id),
                                    .details = std::move(details)});
}

// A user who is not an owner cannot put a permission they lack into a role.
Status within_actor(db::Connection& conn, const Actor& actor, const std::vector<std::string>& permission_ids) {
  if (actor.role == "owner") return {};
  for (const auto& id : permission_ids) {
    // The lists hold permission ids while Actor::holds takes codes, so the id is translated first.
    // The first code the actor lacks ends the check and is named in the message.
    auto code = conn.query_one<std::string>("SELECT code FROM permissions WHERE id = ?1", id);
    if (code && !actor.holds(*code)) return err("Cannot grant a permission you do not hold: " + *code);
  }
  return {};
}

// Only adds links, so update_role has to clear the old ones first. The caller passes the time,
// which gives the links and the role row the same stamp.
Status link_permissions(db::Connection& conn, std::string_view role_id, const std::vector<std::string>& ids,
                        const std::string& now) {
  for (const auto& id : ids) {
    auto r = conn.execute("INSERT INTO role_permissions_v2 (role_id, permission_id, created_at) VALUES (?1, ?2, ?3)",
                          role_id, id, now);
    if (!r) return err("Failed to assign permission: " + r.error().text());
  }
  return {};
}

Result<Role> read_role(db::Connection& conn, std::string_view role_id) {
  auto r = conn.query_row(std::string(kRoleColumns) + "WHERE id = ?1", models::RowReader<Role>{}, role_id);
  if (!r) return err("Role not found");
  return std::move(r).value();
}

}  // namespace

Result<std::vector<Role>> get_roles(db::Connection& conn, const Services&, const Actor&) {
  // System roles come first, as is_system is 1 for them and the order is descending; within each
  // group the names ascend.
  return conn.query_map(std::string(kRoleColumns) + "ORDER BY is_system DESC, name ASC", models::RowReader<Role>{});
}

Result<RoleWithPermissions> get_role(db::Connection& conn, const Services&, const Actor&, std::string_view role_id) {
  // Reading the role first makes an unknown id an error; the permission query alone would just
  // give an empty list for it.
  auto role = TRY(read_role(conn, role_id));
  auto permissions = TRY(conn.query_map(std::string(kPermissionColumns) +
                                            "JOIN role_permissions_v2 rp ON rp.permission_id = p.id "
                                            "WHERE rp.role_id = ?1 ORDER BY p.category, p.name",
                                        models::RowReader<PermissionRow>{}, role_id));
  return RoleWithPermissions{std::move(role), std::move(permissions)};
}

Result<std::vector<PermissionRow>> get_permissions(db::Connection& conn, const Services&, const Actor&) {
  return conn.query_map(std::string(kPermissionColumns) + "ORDER BY p.category, p.name",
                        models::RowReader<PermissionRow>{});
}

Result<Role> create_role(db::Connection& conn, const Services& services, const Actor& actor,
                         const commands::CreateRoleInput& in) {
  // The trimmed name is used from here on, for the test, the insert, the audit entry and the
  // result.
  std::string name = std::string(trim_white_space(in.name));
  if (name.empty()) return err("Role name cannot be empty");
  auto taken = conn.query_optional<std::string>("SELECT id FROM roles WHERE LOWER(name) = LOWER(?1)", name);
  // Two questions in one: whether the query worked, and whether it found a row. Case is ignored,
  // so "chef" is refused when "Chef" exists.
  if (taken && *taken) return err("Role with this name already exists");
  TRY(within_actor(conn, actor, in.permission_ids));

  std::string id = new_uuid_v4();
  std::string now = services.now_stamp();
  auto inserted = conn.execute(
      "INSERT INTO roles (id, name, description, is_system, created_at, updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?4)", id,
      name, in.description, now);
  if (!inserted) return err("Failed to create role: " + inserted.error().text());
  // Runs after the insert because the links need the id of the new role.
  TRY(link_permissions(conn, id, in.permission_ids, now));
  TRY(audit_role(conn, services, actor, "role_created", "role", id,
                 audit::Details()
                     .text("name", name)
                     .number("permission_count", static_cast<std::int64_t>(in.permission_ids.size()))
                     .str()));
  sync::announce_records(services.sync(), {"roles", "role_permissions"});
  // Built from the values just inserted, without another query: false matches the literal 0 for
  // is_system, and now fills both times, as ?4 does in the statement.
  return Role{id, name, in.description, false, now, now};
}

Result<Role> update_role(db::Connection& conn, const Services& services, const Actor& actor, std::string_view role_id,
                         const commands::UpdateRoleInput& in) {
  // Holds the role as it was before any write. The rename below needs this old name to find the
  // users who hold the role.
  auto current = TRY(read_role(conn, role_id));
  std::optional<std::string> name;
  if (in.name) name = std::string(trim_white_space(*in.name));
  // For a system role, a name that is blank or really different is an error, while its own name,
  // in whatever case, is let through and changes nothing.
  if (current.is_system && name && (name->empty() || !same_name(*name, current.name))) {
    return err("Cannot rename system roles");
  }
  // For an ordinary role a blank name is ignored, not refused, and the other parts of the update
  // still go ahead.
  bool rename = name && !name->empty() && !same_name(*name, current.name);
  if (rename) {
    auto taken = conn.query_optional<std::string>("SELECT id FROM roles WHERE LOWER(name) = LOWER(?1) AND id != ?2",
                                                  *name, role_id);
    if (taken && *taken) return err("Role with this name already exists");
  }
  // Stands before the first write, so a refused permission leaves the role untouched.
  if (in.permission_ids) TRY(within_actor(conn, actor, *in.permission_ids));

  std::string now = services.now_stamp();
  // Collects which parts were written, for the audit entry. A request with a new name and a
  // permission list gives "name" and "permissions".
  std::vector<std::string> changes;
  if (rename) {
    auto r = conn.execute("UPDATE roles SET name = ?1, updated_at = ?2 WHERE id = ?3", *name, now, role_id);
    if (!r) return err("Failed to update role name: " + r.error().text());
    // Users hold the role by name: they follow the rename, or they would be
    // left holding a name that no role carries and lose its permissions.
    auto moved =
        conn.execute("UPDATE users SET role = ?1, updated_at = ?2 WHERE role = ?3", *name, now, current.name);
    if (!moved) return err("Failed to update role name: " + moved.error().text());
    changes.emplace_back("name");
  }
  // An empty description counts as given and is stored as empty text.
  if (in.description) {
    auto r =
        conn.execute("UPDATE roles SET description = ?1, updated_at = ?2 WHERE id = ?3", *in.description, now, role_id);
    if (!r) return err("Failed to update role description: " + r.error().text());
    changes.emplace_back("description");
  }
  // The list replaces the old one as a whole. A role with permissions A and B that is sent B and C
  // loses both links and then gets B and C.
  if (in.permission_ids) {
    auto cleared = conn.execute("DELETE FROM role_permissions_v2 WHERE role_id = ?1", role_id);
    if (!cleared) return err("Failed to clear permissions: " + cleared.error().text());
    TRY(link_permissions(conn, role_id, *in.permission_ids, now));
    changes.emplace_back("permissions");
  }
  // Changing the links does not touch the roles row, so this stamps the role even when neither
  // name nor description was written.
  auto touched = conn.execute("UPDATE roles SET updated_at = ?1 WHERE id = ?2", now, role_id);
  if (!touched) return err("Failed to update role: " + touched.error().text());
  TRY(audit_role(conn, services, actor, "role_updated", "role", role_id,
                 audit::Details().texts("changes", changes).str()));
  // Read again because current still holds the old values.
  auto role = conn.query_row(std::string(kRoleColumns) + "WHERE id = ?1", models::RowReader<Role>{}, role_id);
  if (!role) return err("Failed to fetch updated role: " + role.error().text());
  sync::announce_records(services.sync(), {"roles", "role_permissions"});
  return std::move(role).value();
}

Result<bool> delete_role(db::Connection& conn, const Services& services, const Actor& actor,
                         std::string_view role_id) {
  auto current = TRY(read_role(conn, role_id));
  if (current.is_system) return err("Cannot delete system role");
  // Users are counted by role name, as that is what their rows store. Deleting a role in use would
  // leave them with a name that no role carries; two holders give "Cannot delete role: 2 users
  // have this role".
  auto holders = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM users WHERE role = ?1", current.name).value_or(0);
  if (holders >= 1) return err("Cannot delete role: " + std::to_string(holders) + " users have this role");
  auto deleted = conn.execute("DELETE FROM roles WHERE id = ?1", role_id);
  if (!deleted) return err("Failed to delete role: " + deleted.error().text());
  TRY(audit_role(conn, services, actor, "role_deleted", "role", role_id,
                 audit::Details().text("name", current.name).str()));
  sync::announce_records(services.sync(), {"roles", "role_permissions"});
  return true;
}

Result<bool> assign_role_to_user(db::Connection& conn, const Services& services, const Actor& actor,
                                 const commands::AssignRoleInput& in) {
  // The request names the role by id, but the user row stores its name, so the id is resolved
  // first.
  auto role_name = conn.query_one<std::string>("SELECT name FROM roles WHERE id = ?1", in.role_id);
  if (!role_name) return err("Role not found");
  if (*role_name == "owner" && actor.role != "owner") return err("Only owners can assign owner role");
  // Loaded before the update, so the audit entry can give the user's previous role as old_role.
  auto target = users::user_summary_by_id(conn, in.user_id);
  if (!target) return err("User not found");
  // Owners skip this block. Others may not change the role of an owner, nor hand out a role that
  // holds a permission they lack themselves.
  if (actor.role != "owner") {
    if (target->role == "owner") return err("Only owners can change an owner's role");
    auto ids = TRY(
        conn.query_column<std::string>("SELECT permission_id FROM role_permissions_v2 WHERE role_id = ?1", in.role_id));
    // Reuses the check for editing roles, but replaces its message, which names a single
    // permission, with one about the role.
    if (!within_actor(conn, actor, ids)) return err("Cannot assign a role with permissions you do not hold");
  }
  auto assigned = conn.execute("UPDATE users SET role = ?1, updated_at = ?2 WHERE id = ?3", *role_name,
                               services.now_stamp(), in.user_id);
  if (!assigned) return err("Failed to assign role: " + assigned.error().text());
  TRY(audit_role(conn, services, actor, "role_assigned", "user", in.user_id,
                 audit::Details()
                     .text("user_id", in.user_id)
                     .text("username", target->username)
                     .text("old_role", target->role)
                     .text("new_role", *role_name)
                     .text("new_role_id", in.role_id)
                     .str()));
  // Only users are announced, as no role or permission link has changed.
  sync::announce_records(services.sync(), {"users"});
  return true;
}

}  // namespace tavolyn::rbac
