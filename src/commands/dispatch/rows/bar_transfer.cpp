// The command table's rows of bar transfer link.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/bar_transfer/bar_transfer_args.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

// Declares fifteen rows through not_built, which takes an argument type, a name, a number and a
// mode but no handler address. Four rows have an argument type of their own and the other eleven
// use NoArgs. Four are Mode::task: the cursor for a date, the summary, the sync and the connection
// test.
constexpr CommandRow kRows[] = {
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

}  // namespace

// The span takes its length from the array bound, so a row added to kRows is included without a
// count to keep in step.
std::span<const CommandRow> bar_transfer() { return kRows; }

}  // namespace tavolyn::commands::rows
