#pragma once
// Roles and their permissions. A user holds one role, stored by the role's
// name in `users.role`; every permission check reads the role's codes afresh.
// Every successful `update_role` moves the role's `updated_at`, which sends
// the sessions of its users back to sign-in.
//
// Bodies lock the database for their whole run and write without a
// transaction: what was written before a failure stays. Audit details are
// compact JSON with one space after each colon and comma.
//
// Beyond the owner-role rule, a user who is not an owner cannot grant what
// they do not hold: no permission outside their own codes goes into a role,
// and no role holding such a permission is assigned by them.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/auth/env.hpp"
#include "common/result.hpp"
#include "db/database.hpp"
#include "json/record.hpp"

namespace tavolyn::rbac {

using auth::AuthEnv;

struct Role {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  bool is_system = false;
  std::string created_at;
  std::string updated_at;
};

constexpr auto json_record(std::type_identity<Role>) {
  using namespace tavolyn::json;
  return record<Role>("Role", field("id", &Role::id), field("name", &Role::name),
                      field("description", &Role::description), field("isSystem", &Role::is_system),
                      field("createdAt", &Role::created_at), field("updatedAt", &Role::updated_at));
}

struct Permission {
  std::string id;
  std::string code;
  std::string category;
  std::string name;
  std::optional<std::string> description;
};

constexpr auto json_record(std::type_identity<Permission>) {
  using namespace tavolyn::json;
  return record<Permission>("Permission", field("id", &Permission::id), field("code", &Permission::code),
                            field("category", &Permission::category), field("name", &Permission::name),
                            field("description", &Permission::description));
}

struct RoleWithPermissions {
  Role role;
  std::vector<Permission> permissions;
};
constexpr auto json_record(std::type_identity<RoleWithPermissions>) {
  using namespace tavolyn::json;
  return record<RoleWithPermissions>("RoleWithPermissions", field("role", &RoleWithPermissions::role),
                                     field("permissions", &RoleWithPermissions::permissions));
}

struct CreateRoleInput {
  std::string name;
  std::optional<std::string> description = std::nullopt;
  std::vector<std::string> permission_ids = {};
};

struct UpdateRoleInput {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::vector<std::string>> permission_ids = std::nullopt;
};

struct AssignRoleInput {
  std::string user_id;
  std::string role_id;
};

Result<std::vector<Role>> get_roles(db::Database& db, const AuthEnv& env, std::string_view token);
Result<RoleWithPermissions> get_role(db::Database& db, const AuthEnv& env, std::string_view token,
                                     std::string_view role_id);
Result<std::vector<Permission>> get_permissions(db::Database& db, const AuthEnv& env, std::string_view token);
Result<bool> check_permission(db::Database& db, const AuthEnv& env, std::string_view token,
                              std::string_view permission);
Result<Role> create_role(db::Database& db, const AuthEnv& env, std::string_view token, const CreateRoleInput& input);
Result<Role> update_role(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view role_id,
                         const UpdateRoleInput& input);
Result<bool> delete_role(db::Database& db, const AuthEnv& env, std::string_view token, std::string_view role_id);
Result<bool> assign_role_to_user(db::Database& db, const AuthEnv& env, std::string_view token,
                                 const AssignRoleInput& input);

// Leading and trailing white space removed (ASCII and the Unicode spaces).
std::string trim_unicode_space(std::string_view text);

}  // namespace tavolyn::rbac
