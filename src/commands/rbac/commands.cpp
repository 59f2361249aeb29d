#include "commands/rbac/commands.hpp"

#include "commands/auth/commands.hpp"

namespace tavolyn::rbac {

using namespace commands;
using auth::command_env;

Result<std::vector<Role>> get_roles_command(CommandContext& ctx, TokenArgs args) {
  return get_roles(*ctx.db, command_env(ctx), args.token);
}

Result<RoleWithPermissions> get_role_command(CommandContext& ctx, RoleIdArgs args) {
  return get_role(*ctx.db, command_env(ctx), args.token, args.role_id);
}

Result<std::vector<Permission>> get_permissions_command(CommandContext& ctx, TokenArgs args) {
  return get_permissions(*ctx.db, command_env(ctx), args.token);
}

Result<bool> check_permission_command(CommandContext& ctx, CheckPermissionArgs args) {
  return check_permission(*ctx.db, command_env(ctx), args.token, args.permission);
}

Result<Role> create_role_command(CommandContext& ctx, CreateRoleArgs args) {
  auto& in = args.input;
  return create_role(*ctx.db, command_env(ctx), args.token,
                     {std::move(in.name), std::move(in.description), std::move(in.permission_ids)});
}

Result<Role> update_role_command(CommandContext& ctx, UpdateRoleArgs args) {
  auto& in = args.input;
  return update_role(*ctx.db, command_env(ctx), args.token, args.role_id,
                     {std::move(in.name), std::move(in.description), std::move(in.permission_ids)});
}

Result<bool> delete_role_command(CommandContext& ctx, RoleIdArgs args) {
  return delete_role(*ctx.db, command_env(ctx), args.token, args.role_id);
}

Result<bool> assign_role_to_user_command(CommandContext& ctx, AssignRoleToUserArgs args) {
  return assign_role_to_user(*ctx.db, command_env(ctx), args.token,
                             {std::move(args.input.user_id), std::move(args.input.role_id)});
}

}  // namespace tavolyn::rbac
