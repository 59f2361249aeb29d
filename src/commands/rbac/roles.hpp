#pragma once
// Roles and their permissions. A user holds one role, stored by the role's
// name in `users.role`; every permission check reads the role's codes afresh.
// Every successful `update_role` moves the role's `updated_at`, which sends
// the sessions of its users back to sign-in.
//
// Operations run under the command's lock and write without a transaction:
// what was written before a failure stays. Audit details are
// compact JSON with one space after each colon and comma.
//
// Beyond the owner-role rule, a user who is not an owner cannot grant what
// they do not hold: no permission outside their own codes goes into a role,
// and no role holding such a permission is assigned by them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/rbac/rbac_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/users/user.hpp"

namespace tavolyn::rbac {

using commands::Actor;
using commands::Services;
using models::PermissionRow;
using models::Role;
using models::RoleWithPermissions;

// Each runs on the caller's locked connection as `actor`, whose session the
// command has checked ("user:view" for the reads, "roles:manage" for the
// changes, "user:assign_role" for an assignment).
Result<std::vector<Role>> get_roles(db::Connection& conn, const Services& services, const Actor& actor);
Result<RoleWithPermissions> get_role(db::Connection& conn, const Services& services, const Actor& actor,
                                     std::string_view role_id);
Result<std::vector<PermissionRow>> get_permissions(db::Connection& conn, const Services& services, const Actor& actor);
Result<Role> create_role(db::Connection& conn, const Services& services, const Actor& actor,
                         const commands::CreateRoleInput& input);
Result<Role> update_role(db::Connection& conn, const Services& services, const Actor& actor, std::string_view role_id,
                         const commands::UpdateRoleInput& input);
Result<bool> delete_role(db::Connection& conn, const Services& services, const Actor& actor, std::string_view role_id);
Result<bool> assign_role_to_user(db::Connection& conn, const Services& services, const Actor& actor,
                                 const commands::AssignRoleInput& input);

}  // namespace tavolyn::rbac
