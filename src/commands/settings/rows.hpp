#pragma once
// The rows of the settings in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/settings/commands.hpp"
#include "commands/settings/settings_args.hpp"

namespace tavolyn::settings {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 18 Settings update
      command<TokenArgs, &get_settings_command>("get_settings", 18, Mode::sync),
      command<UpdateSettingsArgs, &update_settings_command>("update_settings", 18, Mode::sync),
  };
}();

}  // namespace tavolyn::settings
