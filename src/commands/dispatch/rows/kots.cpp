// The command table's rows of KOTs and kitchen workflow.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/kots/kots_args.hpp"
#include "commands/stations/stations_args.hpp"
#include "commands/kots/commands.hpp"

namespace tavolyn::commands::rows {
namespace {

// Lists fifteen commands whose handlers sit in the kots namespace. Four lookups go through
// read_command, whereas get_kot_cancellations is also Mode::sync but goes through command. The
// other ten are Mode::task. The two expo window rows take NoArgs and pass State::none as a third
// template argument, which the remaining rows leave out; a new row has to make that choice to suit
// its handler.
constexpr CommandRow kRows[] = {
    // 11 KOTs and kitchen workflow
    command<TokenArgs, &kots::auto_complete_stale_kots_command>("auto_complete_stale_kots", 11, Mode::task),
    command<CancelKotArgs, &kots::cancel_kot_command>("cancel_kot", 11, Mode::task),
    command<NoArgs, &kots::close_expo_window_command, State::none>("close_expo_window", 11, Mode::task),
    command<CreateKotArgs, &kots::create_kot_command>("create_kot", 11, Mode::task),
    read_command<GetBoardKotsArgs, &kots::get_board_kots_command>("get_board_kots", 11, Mode::sync),
    read_command<GetKdsMetricsArgs, &kots::get_kds_metrics_command>("get_kds_metrics", 11, Mode::sync),
    command<GetKotCancellationsArgs, &kots::get_kot_cancellations_command>("get_kot_cancellations", 11, Mode::sync),
    read_command<KotIdArgs, &kots::get_kot_status_history_command>("get_kot_status_history", 11, Mode::sync),
    read_command<GetKotsArgs, &kots::get_kots_command>("get_kots", 11, Mode::sync),
    command<TokenIdArgs, &kots::mark_kot_printed_command>("mark_kot_printed", 11, Mode::task),
    command<NoArgs, &kots::open_expo_window_command, State::none>("open_expo_window", 11, Mode::task),
    command<KotIdArgs, &kots::pickup_kot_from_terminal_command>("pickup_kot_from_terminal", 11, Mode::task),
    command<UpdateKotItemStatusArgs, &kots::update_kot_item_status_command>("update_kot_item_status", 11, Mode::task),
    command<UpdateKotPriorityArgs, &kots::update_kot_priority_command>("update_kot_priority", 11, Mode::task),
    command<UpdateKotStatusArgs, &kots::update_kot_status_command>("update_kot_status", 11, Mode::task),
};

}  // namespace

// Elements are const in the span, so a caller can read the rows but not change them. Adding or
// moving a command means editing kRows and rebuilding.
std::span<const CommandRow> kots() { return kRows; }

}  // namespace tavolyn::commands::rows
