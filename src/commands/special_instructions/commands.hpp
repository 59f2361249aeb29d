#pragma once
// The special instruction commands as the command table calls them. The
// lists need a session. Every change but the migration also needs the
// manager PIN: the session is checked and the stored PIN read under the
// lock, the PIN is checked by bcrypt with no lock held, and the change runs
// under the lock again after the session was checked once more. Refusals of
// the PIN: "Manager PIN is required", "Failed to retrieve settings: " +
// cause, "Manager PIN not configured", "Too many incorrect PIN attempts. Try
// again in N seconds." (wrong PINs of this terminal are counted with every
// other manager PIN check), "Invalid manager PIN", "PIN verification failed". A poisoned lock reads
// "poisoned lock: another task failed inside". The change notice of a
// successful change reaches the sync manager after the lock is released and
// before the command answers; a failed call sends nothing.

#include <cstdint>
#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/special_instructions/special_instructions_args.hpp"
#include "common/result.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::special_instructions {

using commands::CommandContext;
using models::SpecialInstruction;

Result<std::vector<SpecialInstruction>> get_special_instructions_command(CommandContext& ctx,
                                                                         commands::TokenArgs args);
Result<std::vector<SpecialInstruction>> get_all_special_instructions_command(CommandContext& ctx,
                                                                             commands::TokenArgs args);
// The label's own refusals come before the lock and the session.
Result<SpecialInstruction> add_special_instruction_command(CommandContext& ctx,
                                                           commands::AddSpecialInstructionArgs args);
Result<SpecialInstruction> update_special_instruction_command(CommandContext& ctx,
                                                              commands::UpdateSpecialInstructionArgs args);
Status delete_special_instruction_command(CommandContext& ctx, commands::DeleteSpecialInstructionArgs args);
Result<std::vector<SpecialInstruction>> reorder_special_instructions_command(
    CommandContext& ctx, commands::ReorderSpecialInstructionsArgs args);
Result<std::vector<SpecialInstruction>> reset_special_instructions_command(CommandContext& ctx,
                                                                           commands::ResetSpecialInstructionsArgs args);
// An empty list answers 0 before the lock and the session.
Result<std::int64_t> migrate_local_instructions_command(CommandContext& ctx,
                                                        commands::MigrateLocalInstructionsArgs args);

// The rows of special instructions (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::special_instructions
