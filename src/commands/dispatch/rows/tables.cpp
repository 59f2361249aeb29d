// The command table's rows of tables, reservations and wait-list.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/tables/tables_args.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 12 Tables, reservations and wait-list
    not_built<AddToWaitlistArgs>("add_to_waitlist", 12, Mode::sync),
    not_built<NoArgs>("auto_expire_reservations", 12, Mode::sync),
    not_built<NoArgs>("cancel_reservation", 12, Mode::sync),
    not_built<NoArgs>("cancel_waitlist_entry", 12, Mode::sync),
    not_built<CreateReservationArgs>("create_reservation", 12, Mode::sync),
    not_built<NoArgs>("create_table", 12, Mode::sync),
    not_built<NoArgs>("delete_table", 12, Mode::sync),
    not_built<NoArgs>("expire_old_waitlist_entries", 12, Mode::sync),
    not_built<NoArgs>("get_reservation", 12, Mode::sync),
    not_built<NoArgs>("get_reservations", 12, Mode::sync),
    not_built<NoArgs>("get_sections", 12, Mode::sync),
    not_built<NoArgs>("get_table", 12, Mode::sync),
    not_built<NoArgs>("get_table_by_number", 12, Mode::sync),
    not_built<NoArgs>("get_table_operations_audit", 12, Mode::sync),
    not_built<NoArgs>("get_tables", 12, Mode::sync),
    not_built<NoArgs>("get_upcoming_reservations", 12, Mode::sync),
    not_built<NoArgs>("get_waitlist", 12, Mode::sync),
    not_built<NoArgs>("get_waitlist_estimate", 12, Mode::sync),
    not_built<NoArgs>("get_waitlist_position", 12, Mode::sync),
    not_built<MergeTablesArgs>("merge_tables", 12, Mode::sync),
    not_built<NoArgs>("seat_from_waitlist", 12, Mode::sync),
    not_built<SeatReservationArgs>("seat_reservation", 12, Mode::sync),
    not_built<SplitTableArgs>("split_table", 12, Mode::task),
    not_built<NoArgs>("transfer_table", 12, Mode::task),
    not_built<NoArgs>("update_covers", 12, Mode::task),
    not_built<UpdateReservationArgs>("update_reservation", 12, Mode::sync),
    not_built<UpdateReservationStatusArgs>("update_reservation_status", 12, Mode::sync),
    not_built<UpdateTableArgs>("update_table", 12, Mode::sync),
    not_built<NoArgs>("update_table_notes", 12, Mode::task),
    not_built<UpdateTableStatusArgs>("update_table_status", 12, Mode::task),
    not_built<UpdateWaitlistEntryArgs>("update_waitlist_entry", 12, Mode::sync),
};

}  // namespace

std::span<const CommandRow> tables() { return kRows; }

}  // namespace tavolyn::commands::rows
