#pragma once
// The user commands as the command table calls them.

#include <vector>

#include "commands/dispatch/args/users_args.hpp"
#include "commands/dispatch/context.hpp"
#include "commands/users/users.hpp"

namespace tavolyn::users {

Result<std::vector<UserWithPermissions>> get_users_command(commands::CommandContext& ctx, commands::GetUsersArgs args);
Result<UserWithPermissions> get_user_command(commands::CommandContext& ctx, commands::GetUserArgs args);
Result<User> create_user_command(commands::CommandContext& ctx, commands::CreateUserArgs args);
Result<User> update_user_command(commands::CommandContext& ctx, commands::UpdateUserArgs args);
Result<bool> deactivate_user_command(commands::CommandContext& ctx, commands::DeactivateUserArgs args);
Result<User> update_own_profile_command(commands::CommandContext& ctx, commands::UpdateOwnProfileArgs args);
Status seed_test_users_command(commands::CommandContext& ctx, commands::SeedTestUsersArgs args);
Status cleanup_test_users_command(commands::CommandContext& ctx, commands::NoArgs args);
Result<bool> set_user_pin_command(commands::CommandContext& ctx, commands::SetUserPinArgs args);
Result<bool> change_password_command(commands::CommandContext& ctx, commands::ChangePasswordArgs args);
Result<bool> reset_user_password_command(commands::CommandContext& ctx, commands::ResetUserPasswordArgs args);

}  // namespace tavolyn::users
