// The command table's rows of settings and set-up.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/kds/kds_args.hpp"
#include "commands/setup/setup_args.hpp"
#include "commands/kds/commands.hpp"
#include "commands/setup/commands.hpp"
#include "commands/setup/scan.hpp"

namespace tavolyn::commands::rows {
namespace {

// Joins thirteen commands from the setup and kds namespaces. Four take NoArgs, in two forms:
// check_setup_status and get_default_login_mode are read_command rows, while restart_app and
// scan_for_primary use command with State::none. Mode::task is kept for complete_setup_wizard,
// join_existing_setup and scan_for_primary.
constexpr CommandRow kRows[] = {
    // 17 Settings and set-up
    read_command<NoArgs, &setup::check_setup_status_command>("check_setup_status", 17, Mode::sync),
    command<CompleteSetupWizardArgs, &setup::complete_setup_wizard_command>("complete_setup_wizard", 17, Mode::task),
    read_command<NoArgs, &setup::get_default_login_mode_command>("get_default_login_mode", 17, Mode::sync),
    command<TokenArgs, &kds::get_kds_access_info_command>("get_kds_access_info", 17, Mode::sync),
    command<TokenArgs, &kds::get_kds_sessions_command>("get_kds_sessions", 17, Mode::sync),
    command<TokenArgs, &kds::get_kds_settings_command>("get_kds_settings", 17, Mode::sync),
    command<TokenArgs, &setup::has_manager_pin_command>("has_manager_pin", 17, Mode::sync),
    command<JoinExistingSetupArgs, &setup::join_existing_setup_command>("join_existing_setup", 17, Mode::task),
    command<NoArgs, &setup::restart_app_command, State::none>("restart_app", 17, Mode::sync),
    command<RevokeAllKdsSessionsArgs, &kds::revoke_all_kds_sessions_command>("revoke_all_kds_sessions", 17, Mode::sync),
    command<RevokeKdsSessionArgs, &kds::revoke_kds_session_command>("revoke_kds_session", 17, Mode::sync),
    command<NoArgs, &setup::scan_for_primary_command, State::none>("scan_for_primary", 17, Mode::task),
    command<UpdateKdsSettingsArgs, &kds::update_kds_settings_command>("update_kds_settings", 17, Mode::sync),
};

}  // namespace

// Gives out the kds rows together with the setup rows, all with the number 17. The view is never
// empty, because an array with no entries would not compile in standard C++.
std::span<const CommandRow> setup() { return kRows; }

}  // namespace tavolyn::commands::rows
