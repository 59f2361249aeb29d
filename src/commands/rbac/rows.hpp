#pragma once
// The rows of roles and permissions in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/rbac/commands.hpp"
#include "commands/rbac/rbac_args.hpp"

namespace tavolyn::rbac {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 2 Users, roles and sign-in
      command<AssignRoleToUserArgs, &assign_role_to_user_command>("assign_role_to_user", 2, Mode::sync, needs("user:assign_role")),
      command<CheckPermissionArgs, &check_permission_command>("check_permission", 2, Mode::sync),
      command<CreateRoleArgs, &create_role_command>("create_role", 2, Mode::sync, needs("roles:manage")),
      command<RoleIdArgs, &delete_role_command>("delete_role", 2, Mode::sync, needs("roles:manage")),
      command<TokenArgs, &get_permissions_command>("get_permissions", 2, Mode::sync, needs("user:view")),
      command<RoleIdArgs, &get_role_command>("get_role", 2, Mode::sync, needs("user:view")),
      command<TokenArgs, &get_roles_command>("get_roles", 2, Mode::sync, needs("user:view")),
      command<UpdateRoleArgs, &update_role_command>("update_role", 2, Mode::sync, needs("roles:manage")),
  };
}();

}  // namespace tavolyn::rbac
