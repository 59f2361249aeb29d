#pragma once
// The rows of the kitchen displays in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kds/commands.hpp"
#include "commands/kds/kds_args.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::kds {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 17 Settings and set-up
      command<TokenArgs, &get_kds_access_info_command>("get_kds_access_info", 17, Mode::sync),
      command<TokenArgs, &get_kds_sessions_command>("get_kds_sessions", 17, Mode::sync),
      command<TokenArgs, &get_kds_settings_command>("get_kds_settings", 17, Mode::sync),
      command<RevokeAllKdsSessionsArgs, &revoke_all_kds_sessions_command>("revoke_all_kds_sessions", 17, Mode::sync, needs("settings:edit_kds")),
      command<RevokeKdsSessionArgs, &revoke_kds_session_command>("revoke_kds_session", 17, Mode::sync, needs("settings:edit_kds")),
      command<UpdateKdsSettingsArgs, &update_kds_settings_command>("update_kds_settings", 17, Mode::sync, needs("settings:edit_kds")),
  };
}();

}  // namespace tavolyn::kds
