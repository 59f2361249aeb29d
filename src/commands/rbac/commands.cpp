/*
 * Connects the role commands to the functions of roles.hpp that do the work. Except for the
 * permission check, a command passes with_permission its token, the code of its own row in kRows,
 * the function to run and that function's remaining arguments. row_code finds the row by the
 * command's address, so a new wrapper must name itself there, or it would run under the code of
 * another row.
 */
#include "commands/rbac/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/rbac/roles.hpp"
#include "commands/rbac/rows.hpp"

namespace tavolyn::rbac {

using namespace commands;

Result<std::vector<Role>> get_roles_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_roles_command>(kRows), get_roles);
}

Result<RoleWithPermissions> get_role_command(CommandContext& ctx, RoleIdArgs args) {
  return with_permission(ctx, args.token, row_code<&get_role_command>(kRows), get_role, args.role_id);
}

Result<std::vector<PermissionRow>> get_permissions_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_permissions_command>(kRows), get_permissions);
}

Result<bool> check_permission_command(CommandContext& ctx, CheckPermissionArgs args) {
  // Needs only a session, as it looks up no row code. TRY returns the session error at once; a
  // permission the actor lacks is not an error but a plain false.
  const Actor actor = TRY(session_check(ctx, args.token));
  return actor.holds(args.permission);
}

Result<Role> create_role_command(CommandContext& ctx, CreateRoleArgs args) {
  return with_permission(ctx, args.token, row_code<&create_role_command>(kRows), create_role, args.input);
}

Result<Role> update_role_command(CommandContext& ctx, UpdateRoleArgs args) {
  return with_permission(ctx, args.token, row_code<&update_role_command>(kRows), update_role, args.role_id, args.input);
}

Result<bool> delete_role_command(CommandContext& ctx, RoleIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_role_command>(kRows), delete_role, args.role_id);
}

Result<bool> assign_role_to_user_command(CommandContext& ctx, AssignRoleToUserArgs args) {
  return with_permission(ctx, args.token, row_code<&assign_role_to_user_command>(kRows), assign_role_to_user,
                         args.input);
}

// The span views kRows and copies nothing.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::rbac
