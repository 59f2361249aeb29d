// The command table's rows of settings update.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/settings/settings_args.hpp"
#include "commands/settings/commands.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 18 Settings update
    read_command<TokenArgs, &settings::get_settings_command>("get_settings", 18, Mode::sync),
    command<UpdateSettingsArgs, &settings::update_settings_command>("update_settings", 18, Mode::sync),
};

}  // namespace

std::span<const CommandRow> settings() { return kRows; }

}  // namespace tavolyn::commands::rows
