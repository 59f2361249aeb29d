// The command table's rows of tables, reservations and wait-list.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/reservations/commands.hpp"
#include "commands/tables/commands.hpp"
#include "commands/tables/tables_args.hpp"
#include "commands/waitlist/commands.hpp"

namespace tavolyn::commands::rows {
namespace {

// Each row ties a command's name to an argument record and a handler, both fixed as template
// arguments, so renaming a handler leaves the command's name as it was. typescript_bindings writes
// the name as an unquoted key, so it has to be a valid identifier. The rows stand in alphabetical
// order of name, with handlers of the reservations, tables and waitlist namespaces mixed. Neither
// the mode nor the helper follows from the verb: update_table is Mode::sync but update_table_notes
// is Mode::task, and get_table is a read_command while get_reservation is a plain command.
constexpr CommandRow kRows[] = {
    // 12 Tables, reservations and wait-list
    command<AddToWaitlistArgs, &waitlist::add_to_waitlist_command>("add_to_waitlist", 12, Mode::sync),
    command<TokenArgs, &reservations::auto_expire_reservations_command>("auto_expire_reservations", 12, Mode::sync),
    command<CancelReservationArgs, &reservations::cancel_reservation_command>("cancel_reservation", 12, Mode::sync),
    command<TokenIdArgs, &waitlist::cancel_waitlist_entry_command>("cancel_waitlist_entry", 12, Mode::sync),
    command<CreateReservationArgs, &reservations::create_reservation_command>("create_reservation", 12, Mode::sync),
    command<CreateTableArgs, &tables::create_table_command>("create_table", 12, Mode::sync),
    command<TokenIdArgs, &tables::delete_table_command>("delete_table", 12, Mode::sync),
    command<TokenArgs, &waitlist::expire_old_waitlist_entries_command>("expire_old_waitlist_entries", 12, Mode::sync),
    command<TokenIdArgs, &reservations::get_reservation_command>("get_reservation", 12, Mode::sync),
    command<GetReservationsArgs, &reservations::get_reservations_command>("get_reservations", 12, Mode::sync),
    read_command<TokenArgs, &tables::get_sections_command>("get_sections", 12, Mode::sync),
    read_command<TokenIdArgs, &tables::get_table_command>("get_table", 12, Mode::sync),
    read_command<GetTableByNumberArgs, &tables::get_table_by_number_command>("get_table_by_number", 12, Mode::sync),
    command<GetTableOperationsAuditArgs, &tables::get_table_operations_audit_command>("get_table_operations_audit", 12, Mode::sync),
    read_command<GetTablesArgs, &tables::get_tables_command>("get_tables", 12, Mode::sync),
    command<TokenArgs, &reservations::get_upcoming_reservations_command>("get_upcoming_reservations", 12, Mode::sync),
    command<GetWaitlistArgs, &waitlist::get_waitlist_command>("get_waitlist", 12, Mode::sync),
    command<GetWaitlistEstimateArgs, &waitlist::get_waitlist_estimate_command>("get_waitlist_estimate", 12, Mode::sync),
    command<TokenIdArgs, &waitlist::get_waitlist_position_command>("get_waitlist_position", 12, Mode::sync),
    command<MergeTablesArgs, &tables::merge_tables_command>("merge_tables", 12, Mode::sync),
    command<SeatFromWaitlistArgs, &waitlist::seat_from_waitlist_command>("seat_from_waitlist", 12, Mode::sync),
    command<SeatReservationArgs, &reservations::seat_reservation_command>("seat_reservation", 12, Mode::sync),
    command<SplitTableArgs, &tables::split_table_command>("split_table", 12, Mode::task),
    command<TransferTableArgs, &tables::transfer_table_command>("transfer_table", 12, Mode::task),
    command<UpdateCoversArgs, &tables::update_covers_command>("update_covers", 12, Mode::task),
    command<UpdateReservationArgs, &reservations::update_reservation_command>("update_reservation", 12, Mode::sync),
    command<UpdateReservationStatusArgs, &reservations::update_reservation_status_command>("update_reservation_status", 12, Mode::sync),
    command<UpdateTableArgs, &tables::update_table_command>("update_table", 12, Mode::sync),
    command<UpdateTableNotesArgs, &tables::update_table_notes_command>("update_table_notes", 12, Mode::task),
    command<UpdateTableStatusArgs, &tables::update_table_status_command>("update_table_status", 12, Mode::task),
    command<UpdateWaitlistEntryArgs, &waitlist::update_waitlist_entry_command>("update_waitlist_entry", 12, Mode::sync),
};

}  // namespace

// The span borrows kRows and copies nothing. The array has static storage and is initialised at
// compile time, so the span stays valid for the whole run, even for a caller that asks during its
// own static initialisation. The length comes from the array's type, so a new row needs no count
// changed. This function shares its name with the tables namespace; the rows above can still write
// tables:: because lookup of a name before :: skips functions.
std::span<const CommandRow> tables() { return kRows; }

}  // namespace tavolyn::commands::rows
