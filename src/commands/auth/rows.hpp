#pragma once
// The rows of sign-in and sessions in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/auth/auth_args.hpp"
#include "commands/auth/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::auth {

// What get_user_permissions checks itself: another user's codes need this.
inline constexpr std::string_view kOtherUserCodes[] = {"user:view"};

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 2 Users, roles and sign-in
      command<NoArgs, &get_active_users_for_login_command>("get_active_users_for_login", 2, Mode::sync),
      command<TokenArgs, &get_current_user_permissions_command>("get_current_user_permissions", 2, Mode::sync),
      command<GetUserPermissionsArgs, &get_user_permissions_command>("get_user_permissions", 2, Mode::sync, checked_in_body(kOtherUserCodes)),
      command<LoginArgs, &login_command>("login", 2, Mode::sync),
      command<TokenArgs, &logout_command>("logout", 2, Mode::sync),
      command<PinLoginArgs, &pin_login_command>("pin_login", 2, Mode::sync),
      command<RecoverWithKeyArgs, &recover_with_key_command>("recover_with_key", 2, Mode::sync),
      command<TokenArgs, &refresh_session_command>("refresh_session", 2, Mode::sync),
      command<RegenerateRecoveryKeyArgs, &regenerate_recovery_key_command>("regenerate_recovery_key", 2, Mode::sync, needs("settings:edit_security")),
      command<ResetManagerPinArgs, &reset_manager_pin_command>("reset_manager_pin", 2, Mode::sync, needs("settings:edit_security")),
      command<SaveRecoveryKeyFileArgs, &save_recovery_key_file_command>("save_recovery_key_file", 2, Mode::sync),
      command<UnlockUserAccountArgs, &unlock_user_account_command>("unlock_user_account", 2, Mode::sync, needs("user:unlock_account")),
      command<UpdateManagerPinArgs, &update_manager_pin_command>("update_manager_pin", 2, Mode::sync, needs("settings:edit_security")),
      command<TokenArgs, &validate_session_command>("validate_session", 2, Mode::sync),
      command<TokenPinArgs, &verify_manager_pin_command>("verify_manager_pin", 2, Mode::sync),
      command<TokenPinArgs, &verify_user_pin_command>("verify_user_pin", 2, Mode::sync),
  };
}();

}  // namespace tavolyn::auth
