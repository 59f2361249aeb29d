#pragma once
// A take-over stands only with the act it was made for. The till takes a
// table over with the manager PIN (table_locks.hpp, take_table_over) to go
// on at once with what the holder's lock refused it ("Take Over and Pay");
// when that act is then refused, for whatever reason (a discount of 150 %, a
// KOT with nothing to send, the table it moves to holding an order), the
// take-over was for nothing and the holder has the table back at once,
// whether or not the till's window is still open to say so. A move of
// several tables is refused naming every one held elsewhere
// (refuse_move_on_held_tables), so that one PIN takes them all over and the
// move follows: no take-over is left standing for a move that never came.
//
// Thread safety: any command thread; the kept take-overs are guarded by a
// mutex of their own, never held with the lock map or the database.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/context.hpp"
#include "commands/kit/services.hpp"
#include "commands/kit/table_locks.hpp"
#include "common/result.hpp"
#include "db/database.hpp"

namespace tavolyn::commands {

// How long a take-over waits for its act: the till goes on with it on the
// take-over's answer, so a lease covers a slow till many times over. One
// whose act never came stands with the till, as a take-over with no act does.
inline constexpr std::chrono::seconds kTakeOverForAct{60};

// What became of the act a take-over was made for.
enum class ActOutcome { stood, refused };

// Settles the take-overs that wait for their act on the tables `tables`
// (ids or numbers). Refused: each such table still held by the lock its
// take-over gave the till goes back to its holder: the till lets it go and,
// where the holder was of this terminal (one of its waiters), the holder has
// it again, with its order; another terminal's holder takes it back itself.
// Stood: the take-overs stand. Reads the tables' numbers from `db` only while
// a take-over waits; never call it under the database lock or the lock map.
void settle_take_overs(db::Database& db, const Services& services, const std::vector<std::string>& tables,
                       ActOutcome outcome);

// The one check of a move of tables (a transfer, a merge, a split) before it
// starts: where another holder than the till holds any of `tables` (ids or
// numbers), the move is refused naming each of them in one text, the one
// table's held_table_text() or, for several, "T1 is open on Waiter 1's
// handheld; T2 is open on Bar Counter: ask them to close them, or take them
// over with the manager PIN". A take-over the till made for this move on
// one of its other tables is given back first, so the text names that table
// too: the move cannot go, and the one PIN takes every table over again.
// Nothing when no other holder has any table; never call it under the
// database lock or the lock map.
Status refuse_move_on_held_tables(db::Database& db, const Services& services, const std::vector<std::string>& tables);

// The take-over waiting on the table a write names (an order, a line, a
// ticket, a payment; or a table by its number), noted before the write runs,
// since the write may close or move what it names: settle() then settles it
// with the write's outcome. Reads the database only while a take-over waits.
// One left unsettled (the write threw) settles as refused when it goes: a
// take-over never outlives an act that did not stand.
class TakeOverWait {
 public:
  TakeOverWait(db::Database& db, const Services& services, EditOf what, std::string_view id);
  // A table by its number, as a new order names it.
  TakeOverWait(db::Database& db, const Services& services, std::string_view table_number);
  TakeOverWait(const TakeOverWait&) = delete;
  TakeOverWait& operator=(const TakeOverWait&) = delete;
  ~TakeOverWait();
  void settle(ActOutcome outcome) const;

 private:
  db::Database& db_;
  const Services& services_;
  std::optional<std::string> table_;
  mutable bool settled_ = false;
};

// A write the till makes on a table's order, run as the act a take-over of
// that table may wait for: `act()` runs whole (its input checks, its own
// refuse_edit_on_held_table(), its work), and any refusal of it, or an
// exception out of it, gives the table back, as settle_take_overs() says.
template <class Act>
auto run_table_act(CommandContext& ctx, EditOf what, std::string_view id, Act&& act) -> decltype(act()) {
  const TakeOverWait wait(*ctx.db, ctx.services, what, id);
  auto done = act();
  wait.settle(done.ok() ? ActOutcome::stood : ActOutcome::refused);
  return done;
}

}  // namespace tavolyn::commands
