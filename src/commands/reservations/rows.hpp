#pragma once
// The rows of reservations in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/reservations/commands.hpp"

namespace tavolyn::reservations {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 12 Tables, reservations and wait-list
      command<TokenArgs, &auto_expire_reservations_command>("auto_expire_reservations", 12, Mode::sync),
      command<CancelReservationArgs, &cancel_reservation_command>("cancel_reservation", 12, Mode::sync, needs("reservation:manage")),
      command<CreateReservationArgs, &create_reservation_command>("create_reservation", 12, Mode::sync, needs("reservation:manage")),
      command<TokenIdArgs, &get_reservation_command>("get_reservation", 12, Mode::sync),
      command<GetReservationsArgs, &get_reservations_command>("get_reservations", 12, Mode::sync),
      command<TokenArgs, &get_upcoming_reservations_command>("get_upcoming_reservations", 12, Mode::sync),
      command<SeatReservationArgs, &seat_reservation_command>("seat_reservation", 12, Mode::sync, needs("reservation:manage")),
      command<UpdateReservationArgs, &update_reservation_command>("update_reservation", 12, Mode::sync, needs("reservation:manage")),
      command<UpdateReservationStatusArgs, &update_reservation_status_command>("update_reservation_status", 12, Mode::sync, needs("reservation:manage")),
  };
}();

}  // namespace tavolyn::reservations
