#pragma once
// The rows of set-up in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/setup/commands.hpp"
#include "commands/setup/scan.hpp"
#include "commands/setup/setup_args.hpp"

namespace tavolyn::setup {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 17 Settings and set-up
      read_command<NoArgs, &check_setup_status_command>("check_setup_status", 17, Mode::sync),
      command<CompleteSetupWizardArgs, &complete_setup_wizard_command>("complete_setup_wizard", 17, Mode::task),
      read_command<NoArgs, &get_default_login_mode_command>("get_default_login_mode", 17, Mode::sync),
      command<TokenArgs, &has_manager_pin_command>("has_manager_pin", 17, Mode::sync),
      command<TokenArgs, &issue_join_code_command>("issue_join_code", 17, Mode::sync, needs("settings:edit_security")),
      command<JoinExistingSetupArgs, &join_existing_setup_command>("join_existing_setup", 17, Mode::task),
      command<NoArgs, &restart_app_command, State::none>("restart_app", 17, Mode::sync),
      command<NoArgs, &scan_for_primary_command, State::none>("scan_for_primary", 17, Mode::task),
  };
}();

}  // namespace tavolyn::setup
