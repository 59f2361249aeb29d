#pragma once
// The role and permission commands as the command table calls them.

#include <vector>

#include "commands/dispatch/args/users_args.hpp"
#include "commands/dispatch/context.hpp"
#include "commands/rbac/roles.hpp"

namespace tavolyn::rbac {

Result<std::vector<Role>> get_roles_command(commands::CommandContext& ctx, commands::TokenArgs args);
Result<RoleWithPermissions> get_role_command(commands::CommandContext& ctx, commands::RoleIdArgs args);
Result<std::vector<Permission>> get_permissions_command(commands::CommandContext& ctx, commands::TokenArgs args);
Result<bool> check_permission_command(commands::CommandContext& ctx, commands::CheckPermissionArgs args);
Result<Role> create_role_command(commands::CommandContext& ctx, commands::CreateRoleArgs args);
Result<Role> update_role_command(commands::CommandContext& ctx, commands::UpdateRoleArgs args);
Result<bool> delete_role_command(commands::CommandContext& ctx, commands::RoleIdArgs args);
Result<bool> assign_role_to_user_command(commands::CommandContext& ctx, commands::AssignRoleToUserArgs args);

}  // namespace tavolyn::rbac
