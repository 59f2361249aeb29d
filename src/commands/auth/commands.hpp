#pragma once
// The sign-in, session, manager PIN and recovery key commands as the command
// table calls them: each is one call of a helper of commands/kit/run.hpp.

#include <span>
#include <string>
#include <vector>

#include "commands/auth/auth_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/users/user.hpp"

namespace tavolyn::auth {

using commands::CommandContext;
using models::LoginResult;
using models::LoginUser;

Result<LoginResult> login_command(CommandContext& ctx, commands::LoginArgs args);
Result<LoginResult> pin_login_command(CommandContext& ctx, commands::PinLoginArgs args);
Result<std::vector<LoginUser>> get_active_users_for_login_command(CommandContext& ctx, commands::NoArgs args);
Result<LoginResult> validate_session_command(CommandContext& ctx, commands::TokenArgs args);
Result<LoginResult> refresh_session_command(CommandContext& ctx, commands::TokenArgs args);
Result<bool> logout_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<std::string>> get_current_user_permissions_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<std::string>> get_user_permissions_command(CommandContext& ctx,
                                                              commands::GetUserPermissionsArgs args);
Result<bool> verify_user_pin_command(CommandContext& ctx, commands::TokenPinArgs args);
Result<bool> unlock_user_account_command(CommandContext& ctx, commands::UnlockUserAccountArgs args);
Result<std::string> recover_with_key_command(CommandContext& ctx, commands::RecoverWithKeyArgs args);
Result<std::string> regenerate_recovery_key_command(CommandContext& ctx, commands::RegenerateRecoveryKeyArgs args);
Status save_recovery_key_file_command(CommandContext& ctx, commands::SaveRecoveryKeyFileArgs args);
Result<bool> update_manager_pin_command(CommandContext& ctx, commands::UpdateManagerPinArgs args);
Result<bool> reset_manager_pin_command(CommandContext& ctx, commands::ResetManagerPinArgs args);
// Answers true: the screens expect a value where the check itself answers nothing.
Result<bool> verify_manager_pin_command(CommandContext& ctx, commands::TokenPinArgs args);

// The rows of sign-in and sessions (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::auth
