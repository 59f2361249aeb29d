#pragma once
// The in-memory table locks of this terminal's sync manager, as command
// bodies use them once their database work is done (the lock map and the
// database lock are never held together). Where no sync manager runs, or the
// host keeps none, every call does nothing and reports so.
//
// Thread safety: any command thread; the manager slot is held shared for the
// call, the manager's own locks for their step.

#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/context.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "sync/table_locks.hpp"

namespace tavolyn::commands {

// unlock_table_for_this_terminal (no captain); true when a lock was removed.
// `log_line` ("{}" for the table, then "{}" for the order) is logged at info
// level, target "tavolyn_lib::commands::billing", whenever a manager ran the
// release, whatever it found.
bool release_table_lock(const Services& services, std::string_view table_key, bool force,
                        std::string_view log_line = {}, std::string_view order_id = {});

// lock_table_for_this_terminal (no captain); nothing when no manager runs.
std::optional<sync::TableLockResult> take_table_lock(const Services& services, std::string_view table_key);

// The lock's own refusal ("Table is locked by terminal <id>") when another
// terminal holds a live lock of `table_key`; nothing otherwise, also where no
// manager runs. A waiter of this terminal is this terminal here.
Status refuse_if_table_held(const Services& services, std::string_view table_key);

// True when some other terminal holds a lock now (so an order's table is
// worth reading before an edit).
bool other_terminal_holds_a_table(const Services& services);

// What names the order (or table) an edit touches.
enum class EditOf { order, line, kot, table };

// The one check every command that changes an order calls before it starts:
// the lock's refusal when the dine-in order named by `id` (an order, one of
// its lines or KOTs, or a table by id) sits on a table another terminal
// holds. Nothing when no other terminal holds any table, so the database is
// read only then; an id that names nothing is left to the command to report.
// The handhelds' routes call it with their server's database and services.
Status refuse_edit_on_held_table(db::Database& db, const Services& services, EditOf what, std::string_view id);
inline Status refuse_edit_on_held_table(const CommandContext& ctx, EditOf what, std::string_view id) {
  return refuse_edit_on_held_table(*ctx.db, ctx.services, what, id);
}

}  // namespace tavolyn::commands
