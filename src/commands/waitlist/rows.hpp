#pragma once
// The rows of the wait-list in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/waitlist/commands.hpp"

namespace tavolyn::waitlist {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 12 Tables, reservations and wait-list
      command<AddToWaitlistArgs, &add_to_waitlist_command>("add_to_waitlist", 12, Mode::sync, needs("reservation:manage")),
      command<TokenIdArgs, &cancel_waitlist_entry_command>("cancel_waitlist_entry", 12, Mode::sync, needs("reservation:manage")),
      command<TokenArgs, &expire_old_waitlist_entries_command>("expire_old_waitlist_entries", 12, Mode::sync),
      command<GetWaitlistArgs, &get_waitlist_command>("get_waitlist", 12, Mode::sync),
      command<GetWaitlistEstimateArgs, &get_waitlist_estimate_command>("get_waitlist_estimate", 12, Mode::sync),
      command<TokenIdArgs, &get_waitlist_position_command>("get_waitlist_position", 12, Mode::sync),
      command<SeatFromWaitlistArgs, &seat_from_waitlist_command>("seat_from_waitlist", 12, Mode::sync, needs("reservation:manage")),
      command<UpdateWaitlistEntryArgs, &update_waitlist_entry_command>("update_waitlist_entry", 12, Mode::sync, needs("reservation:manage")),
  };
}();

}  // namespace tavolyn::waitlist
