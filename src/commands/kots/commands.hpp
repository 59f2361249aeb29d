#pragma once
// The KOT commands as the command table calls them: each is one call of a
// helper of commands/kit/run.hpp, after the input checks that need no session.

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/kots/kots_args.hpp"
#include "commands/stations/stations_args.hpp"
#include "common/result.hpp"
#include "models/kots/kot.hpp"
#include "models/kots/results.hpp"

namespace tavolyn::kots {

using commands::CommandContext;

Result<std::vector<models::Kot>> create_kot_command(CommandContext& ctx, commands::CreateKotArgs args);
Result<models::KitchenSend> send_to_kitchen_command(CommandContext& ctx, commands::SendToKitchenArgs args);
Result<models::CancelKotResult> cancel_kot_command(CommandContext& ctx, commands::CancelKotArgs args);
Result<models::Kot> update_kot_status_command(CommandContext& ctx, commands::UpdateKotStatusArgs args);
Result<models::KotItem> update_kot_item_status_command(CommandContext& ctx, commands::UpdateKotItemStatusArgs args);
Result<models::Kot> update_kot_priority_command(CommandContext& ctx, commands::UpdateKotPriorityArgs args);
Result<models::Kot> mark_kot_printed_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::Kot> pickup_kot_from_terminal_command(CommandContext& ctx, commands::KotIdArgs args);
Result<models::StaleKotCompletion> auto_complete_stale_kots_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::Kot>> get_kots_command(CommandContext& ctx, commands::GetKotsArgs args);
Result<std::vector<models::Kot>> get_board_kots_command(CommandContext& ctx, commands::GetBoardKotsArgs args);
Result<std::vector<models::SyncKotStatusChange>> get_kot_status_history_command(CommandContext& ctx,
                                                                                commands::KotIdArgs args);
Result<std::vector<models::SyncKotCancellation>> get_kot_cancellations_command(
    CommandContext& ctx, commands::GetKotCancellationsArgs args);
Result<models::KdsMetrics> get_kds_metrics_command(CommandContext& ctx, commands::GetKdsMetricsArgs args);

// The expo station's window ("kds-expo"), created hidden at start: shown and
// focused, or hidden again. No session: the window's own page calls them
// before anyone signs in. A host without that window cannot open it ("Expo
// window not found. Restart the application.") and closes it as a no-op.
Status open_expo_window_command(CommandContext& ctx, commands::NoArgs);
Status close_expo_window_command(CommandContext& ctx, commands::NoArgs);

// The rows of KOTs and the kitchen workflow (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::kots
