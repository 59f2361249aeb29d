#pragma once
// Special instruction chips ("Extra Spicy", "No Onion", ...) that staff put
// on an order line as kitchen notes: the two lists and the changes. The ten
// default chips (ids "si_1" to "si_10", seeded at every start) can be
// renamed and switched off but not deleted; chips added later get ids "si_"
// + 12 lower-case hex digits and are removed for good when deleted.
//
// Every operation runs on the caller's locked connection. The changes are
// made only after the session and the manager PIN were checked (all but the
// migration; see commands.hpp), statement by statement without a
// transaction: a reorder, reset or migration that fails part-way keeps what
// it wrote. Their rows carry one RFC 3339 time with the local offset per
// call.
//
// Each successful change announces a "special_instructions_changed" message
// for the other terminals through services.sync() (added with the new id,
// updated and deleted with the id, reordered, reset, and migrated when a
// label was inserted); the locking helper hands it on once the lock is
// released. A failure announces nothing.
//
// Labels are trimmed of White_Space and hold 1 to 50 characters; two labels
// clash when SQLite's LOWER() makes them equal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/menu/rules.hpp"
#include "commands/special_instructions/special_instructions_args.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/menu/options.hpp"
#include "models/row_lists.hpp"

namespace tavolyn::special_instructions {

using commands::Actor;
using commands::Services;
using commands::UpdateSpecialInstructionInput;
using menu::Listing;
using models::SpecialInstruction;

// "SELECT <the record's columns> FROM special_instructions " (ready for a
// WHERE clause). A flag counts as set only when it holds 1; a row without an
// update time reports its creation time.
inline constexpr const char* kInstructionSelect =
    "SELECT id, label, (is_default = 1) AS is_default, sort_order, (is_active = 1) AS is_active, created_at, "
    "COALESCE(updated_at, created_at) AS updated_at FROM special_instructions ";

// By sort_order alone; Active keeps the chips whose flag is 1.
Result<std::vector<SpecialInstruction>> list_special_instructions(db::Connection& conn, const Services& services,
                                                                  const Actor& actor, Listing listing);

// The active chips by sort order alone, as a handheld offers them; rows read
// as models/row_lists.hpp says.
models::ReadableRows<SpecialInstruction> list_active_instructions(db::Connection& conn);

// The trimmed label. "Instruction label cannot be empty", "Instruction
// label must be 50 characters or less".
Result<std::string> check_instruction_label(std::string_view label);

// Adds an active custom chip after the last one. `label` is what
// check_instruction_label gave. "Instruction '<label>' already exists",
// "Failed to add instruction: " + cause. Gives the values written.
Result<SpecialInstruction> add_special_instruction(db::Connection& conn, const Services& services, const Actor& actor,
                                                   const std::string& label);

// Renames and/or switches one chip and gives it as stored. "Instruction
// '<id>' not found", the label's refusals, "Instruction '<label>' already
// exists" (the chip itself left out of the comparison), "No updates
// provided", "Failed to update instruction: " + cause, "Failed to fetch
// updated instruction: " + cause.
Result<SpecialInstruction> update_special_instruction(db::Connection& conn, const Services& services,
                                                      const Actor& actor, std::string_view id,
                                                      const UpdateSpecialInstructionInput& input);

// Removes a custom chip. "Instruction '<id>' not found", "Cannot delete
// default instructions. Use toggle to disable.", "Failed to delete
// instruction: " + cause.
Status delete_special_instruction(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view id);

// Gives the listed chips the positions 1, 2, ... in list order (unknown ids
// skipped, a repeated id keeps its later place) and then lists all chips.
// "Failed to reorder instruction <id>: " + cause.
Result<std::vector<SpecialInstruction>> reorder_special_instructions(db::Connection& conn, const Services& services,
                                                                     const Actor& actor,
                                                                     const std::vector<std::string>& ids);

// Removes every custom chip, switches every default chip on (labels and
// positions kept) and lists all chips. "Failed to delete custom
// instructions: " + cause, "Failed to restore default instructions: " + cause.
Result<std::vector<SpecialInstruction>> reset_special_instructions(db::Connection& conn, const Services& services,
                                                                   const Actor& actor);

// Adds each label that is valid and clashes with no chip (nor an earlier
// label of the list) after the last chip; gives how many were added.
// "Failed to migrate instruction '<label>': " + cause.
Result<std::int64_t> migrate_local_instructions(db::Connection& conn, const Services& services, const Actor& actor,
                                                const std::vector<std::string>& labels);

// "si_" + the first 12 hex digits of a new random UUID.
std::string new_instruction_id();

// RFC 3339 in local time with the local offset; the seconds carry 3, 6 or 9
// fraction digits only when they are not whole ("2025-03-14T19:05:07.123+05:30").
std::string rfc3339_local(SystemTime t);

}  // namespace tavolyn::special_instructions
