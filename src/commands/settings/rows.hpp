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

// What update_settings checks itself: each section it is sent needs its code.
inline constexpr std::string_view kSectionCodes[] = {"settings:edit_billing", "settings:edit_restaurant",
                                                     "settings:edit_printer", "settings:edit_kds",
                                                     "settings:edit_security"};

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 18 Settings update
      read_command<TokenArgs, &get_settings_command>("get_settings", 18, Mode::sync),
      command<UpdateSettingsArgs, &update_settings_command>("update_settings", 18, Mode::sync, checked_in_body(kSectionCodes)),
  };
}();

}  // namespace tavolyn::settings
