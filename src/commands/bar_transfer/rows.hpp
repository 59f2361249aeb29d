#pragma once
// The rows of bar stock transfers in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/bar_transfer/bar_transfer_args.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::bar_transfer {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 27 Bar transfer link
      not_built<CreateBarTransferItemMappingArgs>("create_bar_transfer_item_mapping", 27, Mode::sync),
      not_built<CreateStockItemsFromBarMappingsArgs>("create_stock_items_from_bar_mappings", 27, Mode::sync),
      not_built<NoArgs>("delete_bar_transfer_item_mapping", 27, Mode::sync),
      not_built<NoArgs>("get_bar_transfer_config", 27, Mode::sync),
      not_built<NoArgs>("get_bar_transfer_cursor_for_date", 27, Mode::task),
      not_built<NoArgs>("get_bar_transfer_item_mappings", 27, Mode::sync),
      not_built<NoArgs>("get_bar_transfer_summary", 27, Mode::task),
      not_built<NoArgs>("get_bar_transfer_sync_log_items", 27, Mode::sync),
      not_built<NoArgs>("get_bar_transfer_sync_logs", 27, Mode::sync),
      not_built<NoArgs>("get_pending_bar_transfer_mappings", 27, Mode::sync),
      not_built<NoArgs>("reset_bar_transfer_sync_cursor", 27, Mode::sync),
      not_built<SetBarTransferCursorArgs>("set_bar_transfer_cursor", 27, Mode::sync),
      not_built<NoArgs>("sync_bar_transfers", 27, Mode::task),
      not_built<NoArgs>("test_bar_transfer_connection", 27, Mode::task),
      not_built<UpdateBarTransferConfigArgs>("update_bar_transfer_config", 27, Mode::sync),
  };
}();

}  // namespace tavolyn::bar_transfer
