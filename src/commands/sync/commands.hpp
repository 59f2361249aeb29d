#pragma once
// The commands of sync between terminals as the command table calls them.
//
//   get_terminal_config, get_terminal_id, is_primary   any session
//   get_sync_state                                     any session
//   update_terminal_config                             "settings:edit_security"
//
// Each reads or changes the identity that the sync manager holds; without a
// sync manager they fail with "Sync manager not initialized".
// update_terminal_config checks the network first (what discovery found),
// then the session, writes terminal_config row 1 and hands the new identity
// to the sync manager; it starts and stops nothing.

#include <span>
#include <string>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/sync/sync_args.hpp"
#include "common/result.hpp"
#include "sync/messages/sync_state.hpp"

namespace tavolyn::sync_commands {

using commands::CommandContext;

Result<sync::TerminalConfigRecord> get_terminal_config_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::string> get_terminal_id_command(CommandContext& ctx, commands::TokenArgs args);
Result<bool> is_primary_command(CommandContext& ctx, commands::TokenArgs args);
Status update_terminal_config_command(CommandContext& ctx, commands::UpdateTerminalConfigArgs args);
// The status record, its queued messages counted in the offline queue now.
Result<sync::SyncState> get_sync_state_command(CommandContext& ctx, commands::TokenArgs args);

// The rows of sync between terminals (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::sync_commands
