// The command table's rows of users, roles and sign-in.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/auth/auth_args.hpp"
#include "commands/auth/commands.hpp"
#include "commands/kit/handlers.hpp"
#include "commands/rbac/commands.hpp"
#include "commands/rbac/rbac_args.hpp"
#include "commands/users/commands.hpp"
#include "commands/users/users_args.hpp"

namespace tavolyn::commands::rows {
namespace {

// A handler's namespace does not follow from the command's name: reset_user_password is in users,
// while reset_manager_pin and unlock_user_account are in auth. Several rows share one argument
// record: RoleIdArgs serves get_role and delete_role, and TokenPinArgs serves verify_manager_pin
// and verify_user_pin. A field added there for one command changes the parameters of the others
// and their generated TypeScript too, so a command with needs of its own takes its own record. The
// names are in alphabetical order with the underscore before the letters: get_user,
// get_user_permissions, get_users.
constexpr CommandRow kRows[] = {
    // 2 Users, roles and sign-in
    command<AssignRoleToUserArgs, &rbac::assign_role_to_user_command>("assign_role_to_user", 2, Mode::sync),
    command<ChangePasswordArgs, &users::change_password_command>("change_password", 2, Mode::sync),
    command<CheckPermissionArgs, &rbac::check_permission_command>("check_permission", 2, Mode::sync),
    command<NoArgs, &users::cleanup_test_users_command>("cleanup_test_users", 2, Mode::sync),
    command<CreateRoleArgs, &rbac::create_role_command>("create_role", 2, Mode::sync),
    command<CreateUserArgs, &users::create_user_command>("create_user", 2, Mode::sync),
    command<DeactivateUserArgs, &users::deactivate_user_command>("deactivate_user", 2, Mode::sync),
    command<RoleIdArgs, &rbac::delete_role_command>("delete_role", 2, Mode::sync),
    command<NoArgs, &auth::get_active_users_for_login_command>("get_active_users_for_login", 2, Mode::sync),
    command<TokenArgs, &auth::get_current_user_permissions_command>("get_current_user_permissions", 2, Mode::sync),
    command<TokenArgs, &rbac::get_permissions_command>("get_permissions", 2, Mode::sync),
    command<RoleIdArgs, &rbac::get_role_command>("get_role", 2, Mode::sync),
    command<TokenArgs, &rbac::get_roles_command>("get_roles", 2, Mode::sync),
    command<GetUserArgs, &users::get_user_command>("get_user", 2, Mode::sync),
    command<GetUserPermissionsArgs, &auth::get_user_permissions_command>("get_user_permissions", 2, Mode::sync),
    command<GetUsersArgs, &users::get_users_command>("get_users", 2, Mode::sync),
    command<LoginArgs, &auth::login_command>("login", 2, Mode::sync),
    command<TokenArgs, &auth::logout_command>("logout", 2, Mode::sync),
    command<PinLoginArgs, &auth::pin_login_command>("pin_login", 2, Mode::sync),
    command<RecoverWithKeyArgs, &auth::recover_with_key_command>("recover_with_key", 2, Mode::sync),
    command<TokenArgs, &auth::refresh_session_command>("refresh_session", 2, Mode::sync),
    command<RegenerateRecoveryKeyArgs, &auth::regenerate_recovery_key_command>("regenerate_recovery_key", 2, Mode::sync),
    command<ResetManagerPinArgs, &auth::reset_manager_pin_command>("reset_manager_pin", 2, Mode::sync),
    command<ResetUserPasswordArgs, &users::reset_user_password_command>("reset_user_password", 2, Mode::sync),
    command<SaveRecoveryKeyFileArgs, &auth::save_recovery_key_file_command>("save_recovery_key_file", 2, Mode::sync),
    command<SeedTestUsersArgs, &users::seed_test_users_command>("seed_test_users", 2, Mode::sync),
    command<SetUserPinArgs, &users::set_user_pin_command>("set_user_pin", 2, Mode::sync),
    command<UnlockUserAccountArgs, &auth::unlock_user_account_command>("unlock_user_account", 2, Mode::sync),
    command<UpdateManagerPinArgs, &auth::update_manager_pin_command>("update_manager_pin", 2, Mode::sync),
    command<UpdateOwnProfileArgs, &users::update_own_profile_command>("update_own_profile", 2, Mode::sync),
    command<UpdateRoleArgs, &rbac::update_role_command>("update_role", 2, Mode::sync),
    command<UpdateUserArgs, &users::update_user_command>("update_user", 2, Mode::sync),
    command<TokenArgs, &auth::validate_session_command>("validate_session", 2, Mode::sync),
    command<TokenPinArgs, &auth::verify_manager_pin_command>("verify_manager_pin", 2, Mode::sync),
    command<TokenPinArgs, &auth::verify_user_pin_command>("verify_user_pin", 2, Mode::sync),
};

}  // namespace

// kRows has internal linkage, which lets the other row files use the same name for their own
// arrays; this function is how code outside reaches it. Callers see the rows as const and in the
// order written. typescript_bindings keeps the order of the rows it is given in Commands and
// COMMAND_PERMISSIONS, whereas it sorts the record declarations by name. Moving a row can
// therefore change the generated file although no command has changed.
std::span<const CommandRow> users() { return kRows; }

}  // namespace tavolyn::commands::rows
