#pragma once
// The user commands as the command table calls them: each is one call of a
// helper of commands/kit/run.hpp.

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/users/users_args.hpp"
#include "common/result.hpp"
#include "models/users/user.hpp"

namespace tavolyn::users {

using commands::CommandContext;
using models::User;
using models::UserWithPermissions;

Result<std::vector<UserWithPermissions>> get_users_command(CommandContext& ctx, commands::GetUsersArgs args);
Result<UserWithPermissions> get_user_command(CommandContext& ctx, commands::GetUserArgs args);
Result<User> create_user_command(CommandContext& ctx, commands::CreateUserArgs args);
Result<User> update_user_command(CommandContext& ctx, commands::UpdateUserArgs args);
Result<bool> deactivate_user_command(CommandContext& ctx, commands::DeactivateUserArgs args);
Result<User> update_own_profile_command(CommandContext& ctx, commands::UpdateOwnProfileArgs args);
Status seed_test_users_command(CommandContext& ctx, commands::SeedTestUsersArgs args);
Status cleanup_test_users_command(CommandContext& ctx, commands::NoArgs args);
Result<bool> set_user_pin_command(CommandContext& ctx, commands::SetUserPinArgs args);
Result<bool> change_password_command(CommandContext& ctx, commands::ChangePasswordArgs args);
Result<bool> reset_user_password_command(CommandContext& ctx, commands::ResetUserPasswordArgs args);

// The rows of users (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::users
