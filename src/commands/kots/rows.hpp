#pragma once
// The rows of KOTs and the kitchen workflow in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/kots/commands.hpp"
#include "commands/kots/kots_args.hpp"

namespace tavolyn::kots {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 11 KOTs and kitchen workflow
      command<TokenArgs, &auto_complete_stale_kots_command>("auto_complete_stale_kots", 11, Mode::task),
      command<CancelKotArgs, &cancel_kot_command>("cancel_kot", 11, Mode::task, needs("kot:cancel")),
      command<NoArgs, &close_expo_window_command, State::none>("close_expo_window", 11, Mode::task),
      command<CreateKotArgs, &create_kot_command>("create_kot", 11, Mode::task, needs("kot:create")),
      read_command<GetBoardKotsArgs, &get_board_kots_command>("get_board_kots", 11, Mode::sync),
      read_command<GetKdsMetricsArgs, &get_kds_metrics_command>("get_kds_metrics", 11, Mode::sync),
      read_command<GetKotCancellationsArgs, &get_kot_cancellations_command>("get_kot_cancellations", 11, Mode::sync, needs("report:view")),
      read_command<KotIdArgs, &get_kot_status_history_command>("get_kot_status_history", 11, Mode::sync),
      read_command<GetKotsArgs, &get_kots_command>("get_kots", 11, Mode::sync),
      command<TokenIdArgs, &mark_kot_printed_command>("mark_kot_printed", 11, Mode::task, needs("kot:create")),
      command<NoArgs, &open_expo_window_command, State::none>("open_expo_window", 11, Mode::task),
      command<SendToKitchenArgs, &send_to_kitchen_command>("send_to_kitchen", 11, Mode::task, needs("kot:create")),
      command<KotIdArgs, &pickup_kot_from_terminal_command>("pickup_kot_from_terminal", 11, Mode::task),
      command<UpdateKotItemStatusArgs, &update_kot_item_status_command>("update_kot_item_status", 11, Mode::task, needs("kot:update_status")),
      command<UpdateKotPriorityArgs, &update_kot_priority_command>("update_kot_priority", 11, Mode::task, needs("kot:change_priority")),
      command<UpdateKotStatusArgs, &update_kot_status_command>("update_kot_status", 11, Mode::task, needs("kot:update_status")),
  };
}();

}  // namespace tavolyn::kots
