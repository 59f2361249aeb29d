/*
 * Turns each reservation command's argument record into a call of the matching operation in
 * reservations.hpp, with token, id, filters and input taken apart. The reads and the automatic
 * no-show go through with_session. The commands that book, edit, seat or set a status go through
 * with_permission, which also gets the code that row_code finds in kRows by the command's own
 * address. A permission is therefore changed in the row, not in these bodies.
 */
#include "commands/reservations/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/reservations/rows.hpp"

namespace tavolyn::reservations {

using namespace commands;

Result<models::Reservation> get_reservation_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_reservation, args.id);
}

Result<std::vector<models::ReservationView>> get_reservations_command(CommandContext& ctx, GetReservationsArgs args) {
  return with_session(ctx, args.token, get_reservations, args.date, args.status);
}

Result<models::Reservation> create_reservation_command(CommandContext& ctx, CreateReservationArgs args) {
  return with_permission(ctx, args.token, row_code<&create_reservation_command>(kRows), create_reservation, args.input);
}

Result<models::Reservation> update_reservation_command(CommandContext& ctx, UpdateReservationArgs args) {
  return with_permission(ctx, args.token, row_code<&update_reservation_command>(kRows), update_reservation, args.id,
                         args.input);
}

Result<models::Reservation> update_reservation_status_command(CommandContext& ctx, UpdateReservationStatusArgs args) {
  return with_permission(ctx, args.token, row_code<&update_reservation_status_command>(kRows),
                         update_reservation_status, args.id, args.input);
}

// Has no operation of its own: it runs the general status change with "cancelled" filled in, so
// the same transition rules apply and a seated booking is refused.
Result<models::Reservation> cancel_reservation_command(CommandContext& ctx, CancelReservationArgs args) {
  return with_permission(ctx, args.token, row_code<&cancel_reservation_command>(kRows), update_reservation_status,
                         args.id, UpdateReservationStatusInput{"cancelled", args.reason});
}

Result<models::Reservation> seat_reservation_command(CommandContext& ctx, SeatReservationArgs args) {
  return with_permission(ctx, args.token, row_code<&seat_reservation_command>(kRows), seat_reservation, args.id,
                         args.input);
}

Result<AutoExpireReservationsResult> auto_expire_reservations_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, auto_expire_reservations);
}

Result<std::vector<models::UpcomingReservation>> get_upcoming_reservations_command(CommandContext& ctx,
                                                                                   TokenArgs args) {
  return with_session(ctx, args.token, get_upcoming_reservations);
}

// The span points into the constexpr array kRows, which lives as long as the program, so the
// caller may keep it.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::reservations
