#pragma once
// A table's state: its status, the order running on it, its guests' covers
// and notes. The floor owns it, but the families that end an order (the
// kitchen's tickets, cancellations, payments) sit below the floor, and the
// sync applies other terminals' changes of it, so its one writer lives here,
// beneath every tier of the commands and the sync. Nothing else writes
// these columns; the floor's own operations (transfer, merge, split, the
// manual status) come through here too, so that "free" means one thing.
//
// Every function runs on the caller's locked connection and inside the
// caller's transaction where there is one. The other terminals learn a
// table's new state from the change log entry its commit writes
// (sync/change_capture.hpp), whichever command wrote it; nothing here, and
// nothing in the callers, announces it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::commands {

struct FreedTable {
  std::string id;
  std::string number;
};

// The tables whose running order is `order_id` (only the one numbered
// `table_number` when given), as they stand now. A failed read is none.
std::vector<FreedTable> tables_running_order(db::Connection& conn, std::string_view order_id,
                                             std::string_view table_number = {});

}  // namespace tavolyn::commands

namespace tavolyn::commands::table_state {

// Frees every table whose running order is `order_id` (only the one numbered
// `table_number` when given): available, no order, no covers, notes or
// occupied time. The tables freed, as they were read before the write.
db::DbResult<std::vector<FreedTable>> free_order_tables(db::Connection& conn, std::string_view order_id,
                                                        std::string_view now, std::string_view table_number = {});

// When a paid table is free, whichever door took the payment (the till's
// screen, the command alone, a platform's prepaid settlement): once the
// order's bill is paid in full, its guests are done with the table, however
// much of their food the kitchen still has to send. What the kitchen still
// makes follows the order, which completes once its tickets are done, never
// the table, which then seats its next guests. Frees the tables that run
// `order_id`, as free_order_tables does; the tables freed.
db::DbResult<std::vector<FreedTable>> free_tables_of_paid_order(db::Connection& conn, std::string_view order_id,
                                                                std::string_view now);

// Frees one table, whatever it held; the rows changed.
db::DbResult<int> free_table(db::Connection& conn, std::string_view table_id, std::string_view now);

// The rule of the order a table runs, for a table that names an order held
// here which is no longer open (paid, completed, cancelled, merged away),
// however it came to: the order's close came from a till that never told
// its tables (an earlier release's merge), or a table's word came before or
// without it. Its guests are done with it: every such table is freed, under
// the later of its own stamp and its order's (by instant), or `now` where
// neither has one. The tables freed, as they were read.
db::DbResult<std::vector<FreedTable>> free_tables_of_closed_orders(db::Connection& conn, std::string_view now);

// Seats `order_id` at the table (by id) with the guests it brings along; the
// rows changed. The caller has checked that the table may take it.
db::DbResult<int> occupy_table(db::Connection& conn, std::string_view table_id, std::string_view order_id,
                               std::string_view now, std::optional<std::int64_t> covers = std::nullopt,
                               std::optional<std::string> notes = std::nullopt);

// The table numbered `table_number` runs `order_id` from now (a ticket of a
// dine-in order seats its party), unless another party still runs an order
// there: a table taken with no order (a booking or the waitlist seated it)
// or by an order that has ended (cancelled, completed) is the new party's.
// Nothing changes for a table already running `order_id`. The rows changed.
db::DbResult<int> occupy_table_for_ticket(db::Connection& conn, std::string_view table_number,
                                          std::string_view order_id, std::string_view now);

// The table numbered `table_number` takes `order_id` back (its payment
// undone), but only while nobody else sits there; the rows changed.
db::DbResult<int> retake_table(db::Connection& conn, std::string_view table_number, std::string_view order_id,
                               std::string_view now);

// A booking holds an available table; the rows changed.
db::DbResult<int> reserve_table(db::Connection& conn, std::string_view table_id, std::string_view now);

// A booking gives its held table back; a table no longer reserved is left as
// it is. The rows changed.
db::DbResult<int> release_reserved_table(db::Connection& conn, std::string_view table_id, std::string_view now);

// Guests are seated (from a booking or the waitlist) before any order runs.
db::DbResult<int> seat_guests(db::Connection& conn, std::string_view table_id, std::string_view now);

// The status set by hand, with the order it names; occupied from now when
// the status is "occupied". The caller has checked the status.
db::DbResult<int> set_status(db::Connection& conn, std::string_view table_id, std::string_view status,
                             const std::optional<std::string>& order_id, std::string_view now);

// Another terminal's change of a table's status, found by id or else by
// number (terminals that set up their floor apart give one table two ids).
// A freed table drops its party; an occupied one keeps the order it ran
// unless the change names one this terminal holds (`order_id`, or nothing).
// For a change that tells only the status (a terminal of an earlier release).
db::DbResult<int> apply_received_status(db::Connection& conn, std::string_view table_id,
                                        std::string_view table_number, std::string_view status,
                                        const std::optional<std::string>& order_id, std::string_view now);

// A table's whole live state as another terminal's change left it, stamped
// with that terminal's `updated_at`.
struct ReceivedTableState {
  std::string table_id;
  std::string table_number;
  std::string status;
  std::optional<std::string> order_id;  // one held here, or nothing
  std::optional<std::int64_t> covers;
  std::optional<std::string> notes;
  std::optional<std::string> occupied_at;
  std::string updated_at;
};

// Takes `state` (found by id, else by number, as apply_received_status
// does) where the state held here is stamped no later, by instant, or not
// at all: of two changes of one table, every terminal keeps the later, in
// whichever order it heard them. The stamp is kept as the sender wrote it.
// A freed table keeps no order, occupied time, covers or notes. The rows
// changed (0: the table held is newer, or not held).
db::DbResult<int> take_received_state(db::Connection& conn, const ReceivedTableState& state);

// A table whose received status named `order_id` before the order itself
// reached this terminal runs that order once it is held: only while the
// table names no order and is not freed since, and only an open order
// seated at that table. The rows changed.
db::DbResult<int> attach_arrived_order(db::Connection& conn, std::string_view table_id, std::string_view order_id);

// A free table that names no order seated by `order_id`, an open order of
// its number that a move brought here, where the table was freed no later
// than the order's stamp `stamp` (by instant): the till that moved the
// order seated it there, and word of that never came (a status an earlier
// release announced into a link that was going down is not sent again).
// The table keeps its stamp: the till's own word of it, should it come
// after all, is newer and is taken. The rows changed.
db::DbResult<int> seat_order_a_move_brought(db::Connection& conn, std::string_view table_id,
                                            std::string_view order_id, std::string_view stamp);

// The rule of the order a table runs, whoever wrote the table: a table
// names only an open order (active, held or part paid) whose table is that
// table, and of two or more seated there (tills cut off from each other can
// each open one) the one seated first: created first, by instant, then by
// id, so that every terminal keeps the same one whichever it heard first.
// The others stay open at the table, and the floor shows them beside it.
//
// A table another terminal's change left (judged at that change's commit,
// in its transaction): a table taken that names an order held here which
// is not open or is seated at another table is refused, as no till's own
// command leaves it ("Table T3 cannot run order T1-009: it is seated at
// table T2"); one that runs an open order seated there while an order
// seated before it is open there too is put back on that first order, its
// stamp kept. A free table, or one that names no order (or one not held
// here yet, which its arrival seats), passes as it is.
Status judge_received_table(db::Connection& conn, std::string_view table_id);

// The same rule's second half alone, for what a copy of orders left (a
// push, a pull, an order's entry) at the tables numbered `table_number`: a
// taken table that runs an open order seated there runs the first seated.
// The rows changed.
db::DbResult<int> keep_tables_on_first_orders(db::Connection& conn, std::string_view table_number);

db::DbResult<int> set_notes(db::Connection& conn, std::string_view table_id, const std::optional<std::string>& notes,
                            std::string_view now);
db::DbResult<int> set_covers(db::Connection& conn, std::string_view table_id, std::optional<std::int64_t> covers,
                             std::string_view now);

}  // namespace tavolyn::commands::table_state
