/*
 * Builds, at compile time, the array that binds each handler declared in commands.hpp to its
 * argument type and its public name. Rows made with read_command name no permission here, while
 * those made with command all ask for inventory:adjust. The four handlers that wait on the
 * warehouse system are the Mode::task rows, and the rest run as Mode::sync. A new command needs
 * both its declaration in commands.hpp and a row here.
 */
#pragma once
// The rows of the bar transfer link in the command table: each command's
// name, the subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/bar_transfer/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::bar_transfer {

// The lambda is called on the spot, so its using directive for the commands namespace ends with
// its body and does not reach files that include this header. Being inline constexpr, the array is
// one object with static storage across the program, so a span over it stays valid.
inline constexpr auto kRows = [] {
  using namespace commands;
  // The array takes its length and element type from the list, so no count needs changing when a
  // row is added. Rows stand in ascending order of command name. In each row the argument type
  // must be the one the handler takes after the context.
  return std::array{
      // 27 Bar transfer link
      command<CreateBarTransferItemMappingArgs, &create_bar_transfer_item_mapping_command>(
          "create_bar_transfer_item_mapping", 27, Mode::sync, needs("inventory:adjust")),
      command<CreateStockItemsFromBarMappingsArgs, &create_stock_items_from_bar_mappings_command>(
          "create_stock_items_from_bar_mappings", 27, Mode::sync, needs("inventory:adjust")),
      command<TokenIdArgs, &delete_bar_transfer_item_mapping_command>("delete_bar_transfer_item_mapping", 27,
                                                                       Mode::sync, needs("inventory:adjust")),
      read_command<TokenArgs, &get_bar_transfer_config_command>("get_bar_transfer_config", 27, Mode::sync),
      command<BarTransferCursorForDateArgs, &get_bar_transfer_cursor_for_date_command>(
          "get_bar_transfer_cursor_for_date", 27, Mode::task, needs("inventory:adjust")),
      read_command<TokenArgs, &get_bar_transfer_item_mappings_command>("get_bar_transfer_item_mappings", 27,
                                                                       Mode::sync),
      command<TokenArgs, &get_bar_transfer_summary_command>("get_bar_transfer_summary", 27, Mode::task,
                                                            needs("inventory:adjust")),
      read_command<BarTransferSyncLogItemsArgs, &get_bar_transfer_sync_log_items_command>(
          "get_bar_transfer_sync_log_items", 27, Mode::sync),
      read_command<BarTransferSyncLogsArgs, &get_bar_transfer_sync_logs_command>("get_bar_transfer_sync_logs", 27,
                                                                                 Mode::sync),
      read_command<TokenArgs, &get_pending_bar_transfer_mappings_command>("get_pending_bar_transfer_mappings", 27,
                                                                          Mode::sync),
      command<TokenArgs, &reset_bar_transfer_sync_cursor_command>("reset_bar_transfer_sync_cursor", 27, Mode::sync,
                                                                  needs("inventory:adjust")),
      command<SetBarTransferCursorArgs, &set_bar_transfer_cursor_command>("set_bar_transfer_cursor", 27, Mode::sync,
                                                                          needs("inventory:adjust")),
      command<SyncBarTransfersArgs, &sync_bar_transfers_command>("sync_bar_transfers", 27, Mode::task,
                                                                 needs("inventory:adjust")),
      command<TokenArgs, &test_bar_transfer_connection_command>("test_bar_transfer_connection", 27, Mode::task,
                                                                needs("inventory:adjust")),
      command<UpdateBarTransferConfigArgs, &update_bar_transfer_config_command>("update_bar_transfer_config", 27,
                                                                                Mode::sync, needs("inventory:adjust")),
  };
}();

}  // namespace tavolyn::bar_transfer
