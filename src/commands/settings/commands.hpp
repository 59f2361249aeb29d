#pragma once
// The settings commands as the command table calls them.

#include <span>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/settings/settings_args.hpp"
#include "common/result.hpp"
#include "models/settings/settings.hpp"

namespace tavolyn::settings {

// The record itself: the dispatcher writes it with its keys in declaration order.
Result<models::Settings> get_settings_command(commands::CommandContext& ctx, commands::TokenArgs args);

// The record read afresh after the change (settings_update.hpp).
Result<models::Settings> update_settings_command(commands::CommandContext& ctx, commands::UpdateSettingsArgs args);

// The rows of the settings (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::settings
