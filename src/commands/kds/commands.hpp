#pragma once
// The kitchen-display commands as the command table calls them.

#include <cstdint>
#include <span>
#include <vector>

#include "commands/kds/kds_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"

namespace tavolyn::kds {

using commands::CommandContext;

Result<commands::KdsThresholds> get_kds_settings_command(CommandContext& ctx, commands::TokenArgs args);
Result<commands::KdsThresholds> update_kds_settings_command(CommandContext& ctx,
                                                            commands::UpdateKdsSettingsArgs args);
Result<std::vector<commands::KdsSessionInfo>> get_kds_sessions_command(CommandContext& ctx,
                                                                       commands::TokenArgs args);
// "settings:edit_kds", then the manager PIN ("Manager PIN is required",
// "Manager PIN not configured", "Too many incorrect PIN attempts. Try again in
// N seconds.", "Invalid manager PIN", "PIN verification failed").
Result<bool> revoke_kds_session_command(CommandContext& ctx, commands::RevokeKdsSessionArgs args);
Result<std::int64_t> revoke_all_kds_sessions_command(CommandContext& ctx, commands::RevokeAllKdsSessionsArgs args);
// Holds the lock for the session check only.
Result<commands::KdsAccessInfo> get_kds_access_info_command(CommandContext& ctx, commands::TokenArgs args);

// The rows of the kitchen displays (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::kds
