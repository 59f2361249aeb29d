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
#include <vector>

#include "commands/kit/context.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "sync/table_locks.hpp"

namespace tavolyn::commands {

// What this terminal's windows are told when a lock of its map changes by a
// command or a handheld's route (taken, let go, handed over, given its
// order), so that a floor shown there follows at once: {"tableNumber"}, the
// lock's key. Each operation below that changes the map tells it itself.
inline constexpr const char* kTableLockChangedEvent = "table:lock-changed";
void tell_lock_changed(const Services& services, std::string_view table_key);

// unlock_table_for_this_terminal (no captain); true when a lock was removed.
// `log_line` ("{}" for the table, then "{}" for the order) is logged at info
// level, target "tavolyn_lib::commands::billing", whenever a manager ran the
// release, whatever it found. It first waits (a bounded while) for the rows
// of the changes already sent, so never call it under the database lock.
bool release_table_lock(const Services& services, std::string_view table_key, bool force,
                        std::string_view log_line = {}, std::string_view order_id = {});

// A lock the caller (the till, or the waiter `captain_user_id`) took and
// no longer wants, as when its order failed to open; true when removed.
bool let_go_of_table(const Services& services, std::string_view table_key,
                     const std::optional<std::string>& captain_user_id);

// lock_table_for_this_terminal; nothing when no manager runs.
std::optional<sync::TableLockResult> take_table_lock(const Services& services, std::string_view table_key,
                                                     const std::optional<std::string>& captain_user_id = std::nullopt);

// The lock a dine-in order opens with, for the till (no captain) or a
// waiter: granted by the primary, or taken on this terminal's own view of
// the floor when it has no link or no answer came in time (a sale never
// waits on the link). A refusal is held_table_text() of the holder this
// terminal's map shows, or of the till of the terminal the primary named
// where the map does not show it yet (a client refused before the
// primary's news of the lock reached it). True when the
// caller did not hold the table before (a failed order lets it go again);
// false also where no manager runs or without a table. Reads the holder's
// name from `db` once the lock map is let go.
Result<bool> take_table_for_order(db::Database& db, const Services& services, std::string_view table_key,
                                  const std::optional<std::string>& captain_user_id = std::nullopt);
// The opened order on the table's lock, where the lock is.
void attach_order_to_table(const Services& services, std::string_view table_key, const std::string& order_id);

// Who holds a table's lock, as this terminal saw it: the lock, this
// terminal's own id and name at that moment, and the moment itself by this
// terminal's clock ("%Y-%m-%d %H:%M:%S", Services::now_text; empty: no one
// is taken as signed in at this terminal's till).
struct TableHolder {
  sync::TableLock lock;
  std::string me;
  std::string my_name;
  std::string seen_at;
};
// The table's holder in this terminal's map; nothing when it has no lock
// or no manager runs.
std::optional<TableHolder> table_holder(const Services& services, std::string_view table_key);

// What a caller was kept from: a write on the table (an order, a line, a
// payment, a discount, a cancellation, a ticket), or letting its lock go.
enum class TableAct { write, release };

// The one refusal of a table that `holder` holds, for the till (an empty
// `caller`) or the waiter `caller`: who holds it and what to do,
// "<table> is open on <holder>: <what to do>". The holder is a waiter's
// handheld ("Waiter 1's handheld", "a waiter's handheld" when the name
// cannot be read) or a till by its terminal's name ("Main Terminal",
// "terminal T2" where this terminal does not know it). This terminal's own
// till is named with the cashier signed in at it when `holder` was seen
// ("Main Terminal, where Priya is signed in": the live session of this
// terminal used last), as a handheld is with its waiter; another terminal's
// signed-in cashier is not known here. What to do:
//   the till:       "ask them to close it, or take it over with the manager
//                   PIN" (a waiter, or a till with its cashier named), "ask
//                   its cashier to close it, or take it over with the
//                   manager PIN" (a till);
//   a waiter:       "ask them to hand it over to you" (a waiter), "ask them
//                   to close it" (a till with its cashier named), "ask its
//                   cashier to close it" (a till);
//   a release:      "only they or a manager can close it" (a waiter, a till
//                   with its cashier named), "only its cashier or a manager
//                   can close it".
// Reads names from `db`, so never call it with the lock map held.
std::string held_table_text(db::Database& db, std::string_view table_key, const TableHolder& holder,
                            const std::optional<std::string>& caller, TableAct act = TableAct::write);
// Who holds the table by name: the waiter's display name or the till's
// terminal name, as held_table_text names them.
std::string table_holder_name(db::Database& db, const TableHolder& holder);

// held_table_text() when a holder other than the caller (the till for an
// empty `captain_user_id`, else that waiter) has a live lock of `table_key`
// (a lock past its lease and grace holds no more where leases are judged);
// nothing otherwise, also where no manager runs.
Status refuse_if_table_held(db::Database& db, const Services& services, std::string_view table_key,
                            const std::optional<std::string>& captain_user_id = std::nullopt);

// The waiter's display name; nothing when it cannot be read.
std::optional<std::string> waiter_name(db::Database& db, std::string_view captain_user_id);

// The table taken from whoever holds it for this terminal's till, as a
// manager's PIN allows (the PIN is checked by the caller): the holder's lock
// goes, whoever's it is, and the till's takes its place. `for_an_act`: the
// till goes on at once with an act the holder's lock refused it, and the
// take-over stands only with that act (take_overs.hpp); without, the table
// is the till's from now. The refusal is the lock's own text when the till's
// lock could not be taken after all (a primary that did not answer). "Sync
// manager not available" where none runs.
Result<sync::TableLockResult> take_table_over(const Services& services, std::string_view table_key,
                                              bool for_an_act);
// A lock as the floor shows it: the lock's own fields; for a waiter's, the
// waiter's display name ("captainName", left out when there is none or it
// cannot be read); and who holds it as a refusal names them (table_holder_name:
// "Waiter 1", "Bar Counter", "terminal T2" where this terminal does not know
// the till), so that a till names who holds a table.
struct TableLockView {
  std::string id;
  std::string table_id;
  std::string terminal_id;
  std::optional<std::string> order_id;
  std::optional<std::string> captain_user_id;
  std::optional<std::string> captain_name;
  std::string holder_name;
  sync::UtcTime locked_at;
  sync::UtcTime expires_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<TableLockView>) {
  using namespace tavolyn::json;
  using L = TableLockView;
  return record<L>("TableLockView", field("id", &L::id), field("tableId", &L::table_id),
                   field("terminalId", &L::terminal_id), field("orderId", &L::order_id),
                   field("captainUserId", &L::captain_user_id).skip_if_absent(),
                   field("captainName", &L::captain_name).skip_if_absent(),
                   field("holderName", &L::holder_name), field("lockedAt", &L::locked_at),
                   field("expiresAt", &L::expires_at));
}
// Every lock of this terminal's map, the waiters' and the tills' named (each
// name read once, with the map let go); none where no manager runs.
std::vector<TableLockView> table_locks_with_names(db::Database& db, const Services& services);

// The table's lock as this terminal's map holds it; nothing when it has none
// or no manager runs.
std::optional<sync::TableLock> table_lock_of(const Services& services, std::string_view table_key);

// True when another holder than the caller has a lock now (so an order's
// table is worth reading before an edit).
bool other_terminal_holds_a_table(const Services& services,
                                  const std::optional<std::string>& captain_user_id = std::nullopt);

// The key a table's lock is kept under, the table's number (as the floor,
// the orders and the handhelds name it): a table's id is read as its
// number; any other text, a number among them, is its own key. Reads the
// database, so never call it with the lock map held.
std::string table_lock_key(db::Database& db, std::string_view table);

// What names the order (or table) an edit touches.
enum class EditOf { order, line, kot, payment, table };

// The one check every command that writes on a table's order calls before
// it starts (a line, a ticket, a payment, a discount, a cancellation, an
// edit, a move of the table): refuse_if_table_held() when the dine-in order
// named by `id` (an order, one of its lines, KOTs or payments), still open at its
// table (not completed or cancelled), or the table named by id, is held by
// another holder than the caller. Nothing when no other holder has any
// table, so the database is read only then; an id that names nothing is
// left to the command to report. The handhelds' routes call it with their
// server's database and services and the waiter as the caller.
Status refuse_edit_on_held_table(db::Database& db, const Services& services, EditOf what, std::string_view id,
                                 const std::optional<std::string>& captain_user_id = std::nullopt);
inline Status refuse_edit_on_held_table(const CommandContext& ctx, EditOf what, std::string_view id) {
  return refuse_edit_on_held_table(*ctx.db, ctx.services, what, id);
}

}  // namespace tavolyn::commands
