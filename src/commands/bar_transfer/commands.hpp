#pragma once
// The commands of the bar transfer link as the command table calls them.
// The four that talk to the warehouse system (test, summary, cursor for a
// date, sync) run as tasks and send their requests with the database lock
// released; the sync takes it again for each page it books.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/bar_transfer/bar_transfer_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/bar/transfer.hpp"

namespace tavolyn::bar_transfer {

using commands::CommandContext;

Result<models::BarTransferConfig> get_bar_transfer_config_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::BarTransferConfig> update_bar_transfer_config_command(CommandContext& ctx,
                                                                     commands::UpdateBarTransferConfigArgs args);
Result<std::string> test_bar_transfer_connection_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::BarTransferSummary> get_bar_transfer_summary_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::int64_t> get_bar_transfer_cursor_for_date_command(CommandContext& ctx,
                                                              commands::BarTransferCursorForDateArgs args);
Result<models::BarTransferSyncResult> sync_bar_transfers_command(CommandContext& ctx,
                                                                 commands::SyncBarTransfersArgs args);
Status set_bar_transfer_cursor_command(CommandContext& ctx, commands::SetBarTransferCursorArgs args);
Result<std::int64_t> reset_bar_transfer_sync_cursor_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::BarTransferSyncLog>> get_bar_transfer_sync_logs_command(
    CommandContext& ctx, commands::BarTransferSyncLogsArgs args);
Result<std::vector<models::BarTransferSyncLogItem>> get_bar_transfer_sync_log_items_command(
    CommandContext& ctx, commands::BarTransferSyncLogItemsArgs args);
Result<std::vector<models::BarTransferItemMapping>> get_bar_transfer_item_mappings_command(CommandContext& ctx,
                                                                                         commands::TokenArgs args);
Result<std::vector<models::BarTransferItemMapping>> get_pending_bar_transfer_mappings_command(
    CommandContext& ctx, commands::TokenArgs args);
Result<models::BarTransferItemMapping> create_bar_transfer_item_mapping_command(
    CommandContext& ctx, commands::CreateBarTransferItemMappingArgs args);
Status delete_bar_transfer_item_mapping_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::StockItemCreationResult> create_stock_items_from_bar_mappings_command(
    CommandContext& ctx, commands::CreateStockItemsFromBarMappingsArgs args);

// The rows of the bar transfer link (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::bar_transfer
