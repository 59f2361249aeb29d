/*
 * Turns each wait-list command into one call of with_session or with_permission, handing over the
 * session token, the operation and its arguments. The operation's first three parameters
 * (connection, services, actor) are not passed here; the bodies give only what follows them. No
 * wait-list rule is applied at this level.
 */
#include "commands/waitlist/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/waitlist/rows.hpp"

namespace tavolyn::waitlist {

using namespace commands;

// row_code looks up the permission in kRows by this function's own address, so it is written down
// once, in the row. A copied body has to name its own command here.
Result<models::WaitlistEntry> add_to_waitlist_command(CommandContext& ctx, AddToWaitlistArgs args) {
  return with_permission(ctx, args.token, row_code<&add_to_waitlist_command>(kRows), add_to_waitlist, args.input);
}

// Its row names no permission, so a session is enough.
Result<std::vector<models::WaitlistEntry>> get_waitlist_command(CommandContext& ctx, GetWaitlistArgs args) {
  return with_session(ctx, args.token, get_waitlist, args.status);
}

Result<models::WaitlistEstimate> get_waitlist_position_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_waitlist_position, args.id);
}

Result<models::WaitlistEntry> seat_from_waitlist_command(CommandContext& ctx, SeatFromWaitlistArgs args) {
  return with_permission(ctx, args.token, row_code<&seat_from_waitlist_command>(kRows), seat_from_waitlist, args.id,
                         args.table_id);
}

Result<models::WaitlistEntry> cancel_waitlist_entry_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&cancel_waitlist_entry_command>(kRows), cancel_waitlist_entry,
                         args.id);
}

Result<models::WaitlistEntry> update_waitlist_entry_command(CommandContext& ctx, UpdateWaitlistEntryArgs args) {
  return with_permission(ctx, args.token, row_code<&update_waitlist_entry_command>(kRows), update_waitlist_entry,
                         args.id, args.input);
}

Result<std::int64_t> expire_old_waitlist_entries_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, expire_old_waitlist_entries);
}

Result<models::WaitlistEstimate> get_waitlist_estimate_command(CommandContext& ctx, GetWaitlistEstimateArgs args) {
  return with_session(ctx, args.token, get_waitlist_estimate, args.party_size);
}

// kRows has static lifetime, so the span stays valid after the return.
std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::waitlist
