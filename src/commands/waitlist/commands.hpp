/*
 * Declares the functions whose addresses stand in kRows, one for each row, which ties a command's
 * name to its body and argument type. rows.hpp includes this header for those addresses, and
 * commands.cpp includes rows.hpp to read the permissions back, so the rows are offered here
 * through command_rows() and not as kRows itself.
 */
#pragma once
// The wait-list commands as the command table calls them.

#include <cstdint>
#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/waitlist/waitlist_args.hpp"
#include "commands/waitlist/waitlist.hpp"
#include "common/result.hpp"

namespace tavolyn::waitlist {

using commands::CommandContext;

Result<models::WaitlistEntry> add_to_waitlist_command(CommandContext& ctx, commands::AddToWaitlistArgs args);
Result<std::vector<models::WaitlistEntry>> get_waitlist_command(CommandContext& ctx, commands::GetWaitlistArgs args);
Result<models::WaitlistEstimate> get_waitlist_position_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::WaitlistEntry> seat_from_waitlist_command(CommandContext& ctx, commands::SeatFromWaitlistArgs args);
Result<models::WaitlistEntry> cancel_waitlist_entry_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::WaitlistEntry> update_waitlist_entry_command(CommandContext& ctx,
                                                            commands::UpdateWaitlistEntryArgs args);
// Gives the number of entries it marked as expired, which may be 0.
Result<std::int64_t> expire_old_waitlist_entries_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::WaitlistEstimate> get_waitlist_estimate_command(CommandContext& ctx,
                                                               commands::GetWaitlistEstimateArgs args);

// The rows of the wait-list (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::waitlist
