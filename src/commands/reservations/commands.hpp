/*
 * Declares the functions whose addresses the rows in rows.hpp take as template arguments, and the
 * accessor that hands those rows out. Each command gets the context and one argument record by
 * value, of the same type its row names, and returns a Result holding the operation's value or its
 * error. rows.hpp includes this header to name the functions, so the dependency runs one way and
 * the rows leave here as a span.
 */
#pragma once
// The reservation commands as the command table calls them.

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/reservations/reservations.hpp"
#include "commands/reservations/reservations_args.hpp"
#include "common/result.hpp"
#include "models/floor/reservation.hpp"

namespace tavolyn::reservations {

using commands::CommandContext;

Result<models::Reservation> get_reservation_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<std::vector<models::ReservationView>> get_reservations_command(CommandContext& ctx,
                                                                      commands::GetReservationsArgs args);
Result<models::Reservation> create_reservation_command(CommandContext& ctx, commands::CreateReservationArgs args);
Result<models::Reservation> update_reservation_command(CommandContext& ctx, commands::UpdateReservationArgs args);
Result<models::Reservation> update_reservation_status_command(CommandContext& ctx,
                                                              commands::UpdateReservationStatusArgs args);
Result<models::Reservation> cancel_reservation_command(CommandContext& ctx, commands::CancelReservationArgs args);
// The input's table may be absent; the booking's assigned table is then used.
Result<models::Reservation> seat_reservation_command(CommandContext& ctx, commands::SeatReservationArgs args);
Result<AutoExpireReservationsResult> auto_expire_reservations_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::UpcomingReservation>> get_upcoming_reservations_command(CommandContext& ctx,
                                                                                   commands::TokenArgs args);

// The rows of reservations (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::reservations
