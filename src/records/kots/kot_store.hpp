#pragma once
// The KOT tables' one home: the workflow order of statuses, the allergen tags
// of a line, the two readers that turn rows into `Kot` and `KotItem`
// records, the per-terminal KOT number, and the named writes through which
// other families (payments, printing, cancellations, the floor, orders)
// change `kots` and `kot_items`.
//
// All run on the caller's connection under the caller's lock, inside the
// caller's transaction where there is one.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/kots/kot.hpp"
#include "models/record_binding.hpp"
#include "models/row.hpp"

namespace tavolyn::kots {

// The six statuses a KOT moves through, in workflow order; "cancelled"
// stands outside it.
inline constexpr std::array<std::string_view, 6> kKotStatuses = {"pending", "acknowledged", "preparing",
                                                                  "ready",   "served",       "completed"};

// The position 0-5 of a workflow status, matched exactly; nothing for every
// other text, "cancelled" included.
std::optional<int> kot_status_index(std::string_view status);

// `["a", "b"]`: the refusal texts' way of listing allowed values.
std::string quoted_list(std::span<const std::string_view> values);

// The set flags' tags (a flag counts only when it holds exactly 1) in the
// fixed order nuts, gluten, dairy, shellfish, eggs, soy, sesame, vegan, as a
// compact JSON array; nothing when no flag is set.
struct AllergenFlags {
  std::optional<std::int64_t> nuts, gluten, dairy, shellfish, eggs, soy, sesame, vegan;
};
std::optional<std::string> allergen_tags(const AllergenFlags& flags);

// The 18 columns of `kots` k that kot_from_row() reads by name: priority
// NULL reads "normal", printed is true only for 1 (NULL or another kind is an
// error), version reads 1 unless it holds an integer that fits 32 bits.
inline constexpr std::string_view KOT_COLUMNS =
    "k.id, k.order_id, k.kot_number, k.station, k.status, COALESCE(k.priority, 'normal') AS priority, "
    "CASE WHEN typeof(k.printed) = 'integer' THEN k.printed = 1 END AS printed, k.printed_at, k.terminal_id, "
    "CASE WHEN typeof(k.version) = 'integer' AND k.version BETWEEN -2147483648 AND 2147483647 THEN k.version "
    "ELSE 1 END AS version, k.created_at, k.acknowledged_at, k.preparing_at, k.ready_at, k.served_at, "
    "k.completed_at, k.stock_deducted_at, k.captain_id";
// A KOT row selected with KOT_COLUMNS; no lines.
db::DbResult<models::Kot> kot_from_row(const db::Row& row);

// The KOT with its lines; order header fields absent. "KOT not found: " +
// the database's text when the row cannot be read (no row included).
Result<models::Kot> fetch_kot(db::Connection& conn, std::string_view kot_id);

// The one reader of a ticket's lines, which every door goes through (the
// till's commands, the handhelds' and the kitchen displays' routes), so that
// each shows the same fields: variant, add-ons, notes, allergens, the
// quantity and what was cancelled of it. Lines come in the order written
// (by creation time, then as stored), each with the names of its order
// line's add-ons.
//
// How a read treats a line row it cannot read: `fails` answers "Failed to
// parse KOT items: " + the database's text; `skipped` leaves the row out
// (and a failing step ends the list, add-ons that cannot be read leave the
// lines without their names), so that one damaged row never hides a ticket
// from the kitchen.
enum class UnreadableLine { fails, skipped };
Result<std::vector<models::KotItem>> fetch_kot_items(db::Connection& conn, std::string_view kot_id,
                                                     UnreadableLine unreadable = UnreadableLine::fails);
// The same reader for a list of tickets: one list of lines per id given, in
// the order given (an id repeated gets the same lines, an unknown one none).
// Two statements whatever the list's length, the lines looked up through
// the index of their tickets' ids and the add-ons through that of their
// order lines', so that a board of a thousand tickets costs no more
// statements than one ticket does.
Result<std::vector<std::vector<models::KotItem>>> fetch_kots_items(
    db::Connection& conn, std::span<const std::string> kot_ids, UnreadableLine unreadable = UnreadableLine::fails);
// Every KOT's `items`, read as fetch_kots_items reads them.
Status fill_kots_items(db::Connection& conn, std::span<models::Kot> kots,
                       UnreadableLine unreadable = UnreadableLine::fails);
// One line by its id, with its add-on names; "Query returned no rows" for
// an unknown id, else the database's text.
Result<models::KotItem> fetch_kot_line(db::Connection& conn, std::string_view kot_item_id);

// The next "K-<terminal>-NNN" of this terminal on `business_date` (with the
// letters of its life between, "K-T1-A004", db::series_mark). Never
// below one above the highest number of this terminal already in `kots`, so
// numbers run on across days. Errors are the database's text, or
// db::kTakingBackText while db::numbering_waits says so.
Result<std::string> next_kot_number(db::Connection& conn, std::string_view business_date);

// `terminal_id` of `terminal_config` row 1; nothing when it cannot be read.
std::optional<std::string> terminal_id_or_null(db::Connection& conn);

// `table_number` of the order; nothing when NULL or unreadable.
std::optional<std::string> order_table_number(db::Connection& conn, std::string_view order_id);

// One `kot_status_changes` row; a failed insert is passed over.
struct HistoryRow {
  std::string_view kot_id;
  std::string_view order_id;
  std::string_view old_status;
  std::string_view new_status;
  std::optional<std::string> changed_by;
  std::optional<std::string> changed_by_name;
  std::optional<std::string> reason;
  std::optional<std::string> terminal_id;
  std::string_view created_at;
};
void append_history(db::Connection& conn, const HistoryRow& row);

// Which of an order's KOTs a withdrawal takes back.
enum class Withdrawal {
  Unfinished,  // every KOT neither "completed" nor "cancelled" (an order cancelled)
  PreKitchen,  // only "pending" and "acknowledged" ones (an order parked)
};

// ---- Writes for other families ----
// One statement each; the number of rows changed, or the database's error
// unchanged. None checks a status or announces anything.

// The order's "ready" KOTs are completed at `at` (the guest has them).
db::DbResult<int> complete_ready_kots(db::Connection& conn, std::string_view order_id, std::string_view at);
// The order's "ready" and "served" KOTs are completed at `at` (the bill is paid).
db::DbResult<int> complete_served_kots(db::Connection& conn, std::string_view order_id, std::string_view at);
// The KOT counts as printed from `at` on; 0 when it already did.
db::DbResult<int> mark_kot_printed(db::Connection& conn, std::string_view kot_id, std::string_view at);
// `quantity` units of one KOT line move to its cancelled quantity.
db::DbResult<int> shrink_kot_line(db::Connection& conn, std::string_view kot_item_id, std::int32_t quantity);
// The KOT lines that carry an order line go with it.
db::DbResult<int> delete_kot_lines_of_order_item(db::Connection& conn, std::string_view order_item_id);
// Every KOT of one order moves to another; or one KOT does.
db::DbResult<int> move_order_kots(db::Connection& conn, std::string_view from_order_id, std::string_view to_order_id);
db::DbResult<int> move_kot(db::Connection& conn, std::string_view kot_id, std::string_view to_order_id);


// ---- The family's own writes ----

// A new "pending" KOT of the order at `at`, on the order's business day.
struct NewKot {
  std::string_view id;
  std::string_view order_id;
  std::string_view kot_number;
  std::string_view station;
  std::string_view at;
  std::optional<std::string> business_date;
  std::string_view terminal_id;
  std::optional<std::string> captain_id;  // the handheld's waiter who sent it
};
db::DbResult<int> insert_kot(db::Connection& conn, const NewKot& kot);
// A new "pending" line of a KOT; `allergens` as the order line's JSON text.
struct NewKotLine {
  std::string_view id;
  std::string_view kot_id;
  std::string_view order_item_id;
  std::string_view item_name;
  std::optional<std::string> variant_name;
  std::int32_t quantity = 0;
  std::optional<std::string> notes;
  std::optional<std::string> allergens;
  std::string_view at;
};
db::DbResult<int> insert_kot_line(db::Connection& conn, const NewKotLine& line);

// The KOT moves to `status`, stamping the stage's own time column with `at`
// ("pending" and any status outside the workflow have none).
db::DbResult<int> set_kot_status(db::Connection& conn, std::string_view kot_id, std::string_view status,
                                 std::string_view at);
// The KOT is completed at `at`; with `only_from`, only while it still stands
// there (0 when it has moved on).
db::DbResult<int> complete_kot(db::Connection& conn, std::string_view kot_id, std::string_view at,
                               std::optional<std::string_view> only_from = std::nullopt);
// The KOT's preparing ends at `at` once none of its lines is left unfinished;
// 0 while one is, or when it is not "preparing".
db::DbResult<int> mark_kot_ready_if_lines_done(db::Connection& conn, std::string_view kot_id, std::string_view at);
db::DbResult<int> cancel_kot(db::Connection& conn, std::string_view kot_id);
// The order's KOTs the withdrawal takes back become "cancelled".
db::DbResult<int> cancel_order_kots(db::Connection& conn, std::string_view order_id, Withdrawal which);
db::DbResult<int> set_kot_priority(db::Connection& conn, std::string_view kot_id, std::string_view priority);

// The stock of a ready KOT is deducted once, by whoever claims it first: the
// claim stamps `at` (absent: this terminal's local time now, in the form of
// the KOT's other times) and is 0 when
// the KOT was already claimed. A failed deduction releases its claim.
db::DbResult<int> claim_stock_deduction(db::Connection& conn, std::string_view kot_id,
                                        std::optional<std::string_view> at);
db::DbResult<int> release_stock_claim(db::Connection& conn, std::string_view kot_id);

db::DbResult<int> set_kot_line_status(db::Connection& conn, std::string_view kot_id, std::string_view kot_item_id,
                                      std::string_view status);
db::DbResult<int> delete_kot_lines(db::Connection& conn, std::string_view kot_id);

// One `kot_cancellations` row; a failed insert is passed over.
struct KotCancellationRow {
  std::string_view kot_id;
  std::string_view order_id;
  std::string_view reason;
  std::string_view cancelled_by;
  std::string_view cancelled_by_name;
  std::string_view auth_level;
  std::int64_t items_cancelled = 0;
  double amount_impact = 0;
  std::optional<std::string> terminal_id;
  std::string_view created_at;
};
void append_cancellation(db::Connection& conn, const KotCancellationRow& row);

// ---- Copies received from another terminal ----
// The kitchen only moves forward: a received copy changes a stored KOT only
// when its status stands further along the ladder pending, acknowledged,
// preparing, ready, served, completed, with "cancelled" above them all (any
// other text below them all), and a stored line only gains.

// A new KOT is stored as received. A stored KOT that the copy is ahead of
// takes its status, the later of the two printed flags and versions, and
// each stage time the copy has; its order, number, station, priority,
// terminal, captain and creation time never move. 1 when written, else 0.
db::DbResult<int> merge_received_kot(db::Connection& conn, const models::SyncKot& kot);
// kRowsPerWrite KOTs in one statement, each under the rule above, in list
// order; the rows written. A refused KOT undoes the whole statement.
db::DbResult<int> merge_received_kots(db::Connection& conn,
                                      std::span<const models::SyncKot, models::kRowsPerWrite> kots);
// A new line is stored as received; a stored one only takes a larger
// cancelled quantity or the status "completed". One order line is on one
// ticket (kot_rules.hpp keeps_line_over): a line whose order line another
// ticket of the same order here carries under another id (two tills sent
// it while apart) stays on the ticket that keeps it, with the larger of the
// two cancelled quantities and the kitchen status that ticket's line has.
// Where that is the ticket held here, the received line is not stored;
// where it is the received ticket, the held line goes. `sender` is the
// terminal whose copy the line came in (the primary's own copy places it
// on a client). The ticket that gave its line up is noted on the
// connection for cancel_tickets_left_empty, settled where the primary's
// placement is known (on the primary; on a client, where the line went by
// the primary's copy or to the primary's ticket); on the primary the
// placement is noted for tickets_placed_here as well.
// A received ticket of the order that holds the line now takes it from no
// ticket of the order it was sent under (the line moved on without it): the
// received line is not stored and its ticket noted. Named by a ticket of
// another order, or of none held, the line stays refused by the unique
// index. 1 when written, else 0.
db::DbResult<int> merge_received_kot_line(db::Connection& conn, const models::SyncKotItem& line,
                                          std::string_view sender = {});
// kRowsPerWrite lines in one statement, as merge_received_kots. A statement
// that holds a line another ticket here carries fails whole on the unique
// index of order lines, writing nothing, and its lines are then written one
// at a time through merge_received_kot_line (the import does so).
db::DbResult<int> merge_received_kot_lines(db::Connection& conn,
                                           std::span<const models::SyncKotItem, models::kRowsPerWrite> lines);
// Each ticket noted for giving a line up to the ticket that keeps it, each
// line it gave up settled, is cancelled once it holds no line left to cook
// and is neither completed nor cancelled, as a till cancels a ticket whose
// last line it cancelled (it would wait on the kitchen display for good):
// the duplicate of the ticket that kept its lines. One that gave a line up
// unsettled waits, with what it holds, for the primary's copy. A settled
// ticket of this terminal's own that now stands cancelled with no line (by
// this rule, or by the primary's copy) gets its status history row, once:
// "Duplicate of <kept ticket's number>, which carries its lines". Then the
// notes are forgotten. Inside the caller's
// transaction, after the received lines are in: a sliced import may commit
// between the two, and the notes go and stay with its slices. The orders of
// the tickets cancelled, or the database's error.
db::DbResult<std::vector<std::string>> cancel_tickets_left_empty(db::Connection& conn);
// Where the primary placed lines that two tickets carried, by order: every
// ticket that kept or gave up a line, and the ticket lines that kept them.
// Read once: the notes are forgotten. Empty off the primary.
struct TicketsPlaced {
  std::string order_id;
  std::vector<std::string> kots;
  std::vector<std::string> kept_lines;
};
db::DbResult<std::vector<TicketsPlaced>> tickets_placed_here(db::Connection& conn);
// The ids of the KOT's lines, in the order stored; a row that cannot be read
// as text is left out and a failed step ends the list. Errors are the
// statement's preparing and binding.
db::DbResult<std::vector<std::string>> kot_line_ids(db::Connection& conn, std::string_view kot_id);
db::DbResult<int> delete_kot_line(db::Connection& conn, std::string_view kot_item_id);

// A KOT that another terminal created, as its message announced it: its own
// columns are written, and a KOT already stored takes the announced
// terminal, captain, version, priority and print time where given and the
// announced printed flag. Foreign keys are left to the caller.
db::DbResult<int> upsert_announced_kot(db::Connection& conn, const models::Kot& kot);
// A KOT without a business day takes that of `order_id` (the order's
// creation day where the order has none).
db::DbResult<int> fill_business_date_from_order(db::Connection& conn, std::string_view kot_id,
                                                std::string_view order_id);
// A line of an announced KOT; 0 when stored already. `allergens` as JSON text.
db::DbResult<int> insert_announced_kot_line(db::Connection& conn, const models::KotItem& line,
                                            const std::optional<std::string>& allergens);
// Another terminal moved the KOT to `status`: written only when that is
// further along the ladder, stamping the stage's own time column with this
// terminal's local time now.
db::DbResult<int> advance_status_from_peer(db::Connection& conn, std::string_view kot_id, std::string_view status);
// A status change that overtook its KOT: a stand-in row holding the status
// until the KOT itself arrives (its order must be stored here when foreign
// keys are on). 0 when the KOT exists.
struct StandInKot {
  std::string_view id;
  std::string_view order_id;
  std::string_view kot_number;
  std::string_view station;
  std::string_view status;
};
db::DbResult<int> insert_stand_in_kot(db::Connection& conn, const StandInKot& kot);

// "CASE <operand> WHEN 'pending' THEN 0 ... WHEN 'cancelled' THEN 99 ELSE -1 END".
std::string kot_status_rank_sql(std::string_view operand);

}  // namespace tavolyn::kots
