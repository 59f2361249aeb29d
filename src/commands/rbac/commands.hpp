#pragma once
// The role commands as the command table calls them: each is one call of a
// helper of commands/kit/run.hpp.

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/rbac/rbac_args.hpp"
#include "common/result.hpp"
#include "models/users/user.hpp"

namespace tavolyn::rbac {

using commands::CommandContext;
using models::PermissionRow;
using models::Role;
using models::RoleWithPermissions;

Result<std::vector<Role>> get_roles_command(CommandContext& ctx, commands::TokenArgs args);
Result<RoleWithPermissions> get_role_command(CommandContext& ctx, commands::RoleIdArgs args);
Result<std::vector<PermissionRow>> get_permissions_command(CommandContext& ctx, commands::TokenArgs args);
Result<bool> check_permission_command(CommandContext& ctx, commands::CheckPermissionArgs args);
Result<Role> create_role_command(CommandContext& ctx, commands::CreateRoleArgs args);
Result<Role> update_role_command(CommandContext& ctx, commands::UpdateRoleArgs args);
Result<bool> delete_role_command(CommandContext& ctx, commands::RoleIdArgs args);
Result<bool> assign_role_to_user_command(CommandContext& ctx, commands::AssignRoleToUserArgs args);

// The rows of roles and permissions (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::rbac
