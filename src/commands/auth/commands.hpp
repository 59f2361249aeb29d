#pragma once
// The sign-in, session, manager PIN and recovery key commands as the command
// table calls them: each reads its decoded arguments, runs its body on the
// managed database and returns the body's result.

#include <string>
#include <vector>

#include "commands/auth/env.hpp"
#include "commands/auth/records.hpp"
#include "commands/dispatch/args/users_args.hpp"
#include "commands/dispatch/context.hpp"
#include "common/result.hpp"

namespace tavolyn::auth {

// The environment of a command run by the program: the system clock, the
// installation's audit key, and no sender of user changes until the terminal
// sync provides one.
AuthEnv command_env(const commands::CommandContext& ctx);

Result<LoginResult> login_command(commands::CommandContext& ctx, commands::LoginArgs args);
Result<LoginResult> pin_login_command(commands::CommandContext& ctx, commands::PinLoginArgs args);
Result<std::vector<LoginUser>> get_active_users_for_login_command(commands::CommandContext& ctx, commands::NoArgs args);
Result<LoginResult> validate_session_command(commands::CommandContext& ctx, commands::TokenArgs args);
Result<LoginResult> refresh_session_command(commands::CommandContext& ctx, commands::TokenArgs args);
Result<bool> logout_command(commands::CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<std::string>> get_current_user_permissions_command(commands::CommandContext& ctx,
                                                                      commands::TokenArgs args);
Result<std::vector<std::string>> get_user_permissions_command(commands::CommandContext& ctx,
                                                              commands::GetUserPermissionsArgs args);
Result<bool> verify_user_pin_command(commands::CommandContext& ctx, commands::TokenPinArgs args);
Result<bool> unlock_user_account_command(commands::CommandContext& ctx, commands::UnlockUserAccountArgs args);
Result<std::string> recover_with_key_command(commands::CommandContext& ctx, commands::RecoverWithKeyArgs args);
Result<std::string> regenerate_recovery_key_command(commands::CommandContext& ctx,
                                                    commands::RegenerateRecoveryKeyArgs args);
Status save_recovery_key_file_command(commands::CommandContext& ctx, commands::SaveRecoveryKeyFileArgs args);
Result<bool> update_manager_pin_command(commands::CommandContext& ctx, commands::UpdateManagerPinArgs args);
Result<bool> reset_manager_pin_command(commands::CommandContext& ctx, commands::ResetManagerPinArgs args);

}  // namespace tavolyn::auth
