#pragma once
// Applying a received full-sync bundle (a client's push, the primary's answer
// to a pull) to this terminal's database. The import merges, table by table,
// each under its own rule: the newest `updated_at` wins for rows that change,
// KOT statuses only move forward, quantities that only grow take the larger
// value, append-only rows are inserted once, tax-breakdown rows are replaced,
// and the role permissions are replaced whole when the bundle carries any.
// A stored line only gains, except where the import replaced its order's
// row with the bundle's newer copy: the copy's lines are those of the bill
// now held, so a stored one takes their quantity, prices, discounts,
// variant and note (not when cancelled, nor below what it has refunded).
// An import that ends between the two (a failed slice) leaves that noted on
// the connection, and the next import of the same copy still gives the
// lines their content. An order's tax rows are replaced only by a copy
// whose order is not older than the one held (the newer bill's rows
// stand); rows whose order the bundle does not carry only add what is
// not held.
//
// Owners come before what points at them (users, customers, reservations and
// orders before their dependants, refunds before their tax rows, Z reports
// before their breakdowns, open bottles before their pours), and a record
// whose owner is stored nowhere (SQLite's foreign-key error) is logged at
// WARN and skipped rather than ending the import: the same rows come again in
// every bundle, so one such row would stop full sync for good.
//
// A bundle carries no credentials and never sets them: a new user gets an
// empty password hash and no PIN, a stored user keeps both. The settings
// merge never writes a column that describes only this terminal or
// installation (identity, printers, cloud link, key material, manager PIN,
// recovery key, sync and backup state).
//
// The merge carries no deletions, so a line cancelled whole on one terminal
// while another held it would come back with the other's copy. After the
// cancellations, the import removes every stored line of the bundle (or
// named by its cancellations) that has a whole-line cancellation row, and
// the lines of each ticket cancelled whole (a `kot_cancellations` row and
// the status "cancelled"), with their add-ons and ticket lines; each order
// that lost one is billed again from what it holds, under its own stamp.
//
// A stored line or KOT whose copy names another order than the one that
// holds it here was moved there (merge_tables, split_table): it moves here
// too where the order it leaves was written by the same change (the bundle
// carries its row, or the caller names it) and, in a whole copy, which was
// read at some moment, the copy of the order it names stands here once the
// orders are in (taken now, or held already at the copy's stamp). A copy
// read before the move meets the order it moved to newer here and moves
// nothing back; a copy of the order moved to alone (an older release's
// whole copy) leaves the rows where they are.
//
// What a bundle lacks says that a row is gone only where the bundle is a
// whole copy (Carried::whole_copy: a push, a pull): there, a ticket the copy
// shows cancelled loses the ticket lines stored here that the copy no
// longer carries, and its order the lines they named. The rows one change
// wrote (Carried::one_change: a change log entry) carry nothing of what the
// change left alone, so none of that is read into them: such a change
// removes only the lines a cancellation names and those of a ticket
// cancelled here that the copy still shows open.
//
// Log target "tavolyn_lib::sync::full_sync". The one-transaction imports
// take no lock: the caller holds the database lock for the whole call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/push_screens.hpp"
#include "sync/full_sync/received_stamps.hpp"

namespace tavolyn::sync::full_sync {

// While it lives, on the thread that imports, a record whose owner is
// stored nowhere here ends the import with the database's foreign-key
// error instead of being skipped: a change log entry waits for the change
// that brings its owner rather than arrive without its rows. Nests.
class OwnersRequired {
 public:
  OwnersRequired();
  ~OwnersRequired();
  OwnersRequired(const OwnersRequired&) = delete;
  OwnersRequired& operator=(const OwnersRequired&) = delete;
};
bool owners_required();

// The orders whose stored rows an import changed: their top, lines, add-ons,
// KOTs, KOT lines, payments or refunds, or lines it removed.
using ChangedOrders = std::set<std::string>;

// Everything inside one "BEGIN IMMEDIATE" transaction, committed only when
// every step succeeded; any error rolls back all of it and is returned as
// one text: "Failed to start import transaction: ", "Failed to import <kind>
// <id>: " + the database's text for a record that ends the import, "Failed
// to commit import transaction: ". Applying the same bundle again changes
// nothing (the role permissions are written again, the tax breakdowns
// replaced by the same rows).
// `changed`, when given, gains the orders the import changed.
Result<ImportStats> import_full_sync_bundle(db::Connection& conn, const FullSyncBundle& bundle,
                                           ChangedOrders* changed = nullptr);

// The same steps inside the caller's open transaction, which the caller
// commits or rolls back: for a writer that has more to do in the same
// commit, and that says what the bundle carries and which other orders the
// same change wrote (`written_with`: those an entry moved lines out of).
// Errors: the per-record texts above.
Result<ImportStats> import_bundle_in_transaction(db::Connection& conn, const FullSyncBundle& bundle,
                                                Carried carried, std::vector<std::string> written_with = {});

// The same steps on the commands' shared database, in slices: each slice
// one transaction on the shared connection (Database::run), records applied
// until about `slice` has passed, so that the commands waiting for the
// connection run between two slices instead of meeting a long write (a
// sale would otherwise be refused with "database is locked"). A failure
// rolls back only its own slice and ends the import; the slices committed
// before it stay, since every rule only moves rows forward and the next
// bundle completes them. When the shared connection was replaced between
// two slices (a restore, a backup's swap) the import stops with
// kImportStoppedByReplacement and writes nothing to the new file. A slice
// commits without waiting for the disk (the connection's own level is back
// before any other work gets it), so a power cut may take back the last
// slices, never break the file. While the import runs, the connection has
// a larger page cache, and gives it back at the end however the import
// ends. The database's copier copies the log into the file beside the
// slices (db::Database); the import asks it for a copy once the log has
// passed `log_pages`, and copies the log itself, with no lock held, before
// its next slice once it has passed `log_bound` (so that SQLite can start
// the log afresh), and all of it at the end. A slice then holds the write
// for about `slice` and its commit, and the log stays below `log_bound`
// and a slice.
// Errors: the texts above, each for its slice. Called from no database work.
inline constexpr std::chrono::milliseconds kImportSlice{20};
inline constexpr int kImportLogPages = 4096;   // 16 MB of 4 KB pages
inline constexpr int kImportLogBound = 16384;  // 64 MB
inline constexpr std::string_view kImportStoppedByReplacement =
    "Import stopped: the database was replaced while it ran";
// A terminal whose orders, lines, KOTs, KOT lines, payments and their tax
// rows are all empty (a fresh terminal's first pull) and a bundle of at
// least `rebuild_indexes_from` rows of them: the secondary indexes of those
// tables that enforce no rule are dropped in the first slice and made
// again, one per slice, after the last (also after a failed slice), which
// costs a fraction of keeping them up row by row. Every UNIQUE index, and
// for each foreign-key column that no whole UNIQUE index leads with the
// narrowest index that leads with it, stays. One that an import ending in between left dropped is made again
// at the next opening of the file (db::run_migrations). A till's read
// between the slices meanwhile may take longer, never sees other rows.
inline constexpr std::uint64_t kRebuildIndexesFrom = 50'000;

// What this terminal held of its primary's word (the settings row, the rows
// of kSetUpTables and the roles' grants) when it asked for a catch-up. The
// answer is read after that, and the live entry of whatever the primary
// changed in between may be in first, so one rule holds every such row
// against the answer's copy, as the settings row was held first: a row
// written here since it was asked (made, or its stamp moved) that is newer
// than the copy stays, and a row that was held then and is gone now was
// deleted since and does not come back; a row the copy lacks is deleted
// only when it stands as it stood when asked. Every other row takes the
// copy, whatever the stamps: it is the primary's word.
struct HeldWhenAsked {
  // Per table (the settings row under "settings", as its row "1"): each
  // row's id and its `updated_at` ("" for none).
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> rows;
  std::set<std::pair<std::string, std::string>> grants;  // (role_id, permission_id)
};
// Read on the caller's connection. Errors: the database's.
Result<HeldWhenAsked> read_held_when_asked(db::Connection& conn);

struct SlicedImport {
  std::chrono::milliseconds slice = kImportSlice;
  int log_pages = kImportLogPages;
  int log_bound = kImportLogBound;
  std::uint64_t rebuild_indexes_from = kRebuildIndexesFrom;
  ChangedOrders* changed = nullptr;
  // Called after each committed slice, with no lock held.
  std::function<void()> after_slice;
  // Called once the last slice is in and the indexes are made again, with
  // no lock held, when the import was a fresh terminal's (its indexes set
  // aside): keeps the report figures of every imported day before its first
  // report (the reports' keep_imported_history_logged). The figures are the
  // reports' own, so the caller hands their keeper in; without one, the
  // report refresher keeps the days in its short writes.
  std::function<void(db::Database&)> keep_history;
  // A pull from a primary of an earlier release: a line or KOT this
  // terminal moved in a change that primary refused stays where the move
  // put it (import_sales.cpp rows_moved), to go again in the push once the
  // primary runs this release, rather than going back to where that
  // primary kept it.
  bool own_refused_moves_stay = false;
  // A pull: what this terminal held of the primary's word when the pull was
  // asked for (read_held_when_asked), which the settings row and the roles'
  // grants are held to here, as apply_master_tables holds the set-up's rows
  // to it. None: the copy is taken as the primary's word.
  std::optional<HeldWhenAsked> held_when_asked;
  // A pull: the primary's copy of a refund gives the round-off that this
  // terminal's earlier release could not keep (it stored the refund without
  // one, so the upgrade left it at 0.00 against the primary's). A refund is
  // written once, its round-off with it, so only a held round-off of 0.00
  // takes the copy's.
  bool refund_round_offs_from_copy = false;
  // A pull whose answer says how far its copy holds each origin's logged
  // changes (kPulledThroughHeader): each origin's last change in the copy.
  // Once the whole copy is in, the orders it brought that no row here held
  // before it are noted with these (pulled_whole), so that those changes of
  // them, when they come, are not merged a second time.
  std::optional<std::map<std::string, std::uint64_t, std::less<>>> pulled_through;
};
// The pull's answer names, as a JSON list of {"origin", "seq"}, how far the
// primary's copy holds each origin's logged changes: read in the same read
// as the copy. A primary of an earlier release sends none.
inline constexpr std::string_view kPulledThroughHeader = "x-tavolyn-pulled-through";
Result<ImportStats> import_bundle_in_slices(db::Database& db, const FullSyncBundle& bundle,
                                            const SlicedImport& options = {});

// The moves a push carries: each order that a line of the push leaves
// here, with each order the push names such a line under, once a pair.
// For the screen (push_checks.hpp), and read before the import for what
// passes the push on (pass_on_orders). Errors: the database's.
using OrderMoves = std::multimap<std::string, std::string>;
Result<OrderMoves> moves_carried(db::Connection& conn, const FullSyncBundle& bundle);

// An open order that a table of another number runs here, its row naming
// its own: a received copy of the row moved it (a transfer, which an
// earlier release sends as the order's row alone, the word of its tables
// announced once, into a link that may be going down). The tables it left
// are freed under the order's stamp, and its own table runs it where that
// is taken of no order, or free and freed no later than that stamp; one
// that runs another order, or was freed since, stays as it is. Whether the
// order had left a table. Written as received (db::ReceivedWrites). Errors:
// the database's.
Result<bool> follow_order_to_its_table(db::Connection& conn, const std::string& order);

// A table taken of no order while no open order names it, whose number a
// merged-away order (`order`, or any) names, stamped no earlier than the
// table: the merge freed the table the order ran, but an earlier release
// had taken the table's status before the order and never pointed it at
// the order, so the merge's freeing by order missed it. It is freed, under
// the order's stamp, written as received (db::ReceivedWrites); the tables
// freed, by number. Errors: the database's.
Result<std::vector<std::string>> free_tables_merges_left(db::Connection& conn, std::string_view order = {});

// Every table that runs an order held here which is no longer open is
// freed (table_state::free_tables_of_closed_orders), written as received
// (db::ReceivedWrites): each till keeps the rule itself, when the order's
// close arrives by any door and at its start. The tables freed, by number.
// Errors: the database's.
Result<std::vector<std::string>> free_tables_of_closed_orders(db::Connection& conn);

// A push (another terminal's whole copy): the same in slices, with what
// each order of it leaves judged as one change (result_checks.hpp). What
// hangs on no order goes first, record by record (the customers and
// reservations that orders point at among it); then each order with every
// row that hangs on it (its ledger rows, coupon and offer uses among them)
// goes in whole within one slice, in groups of kJudgedGroupOrders, and a
// customer's ledger rows that name no order with that customer; what a
// group leaves of the orders and customers it changed is judged before the
// slice commits. A group that is refused is undone with its
// slice, which goes again with that group in a savepoint of its own, and
// its orders go in one at a time: an order refused
// alone is undone with all that hangs on it, its refusal ("Refused <kind>
// <id>: ...", logged at WARN) added to `refused`, and the rest is taken
// (the route answers 200 with `success` false, the first refusal and the
// counts of what was taken, so that the pusher's catch-up goes on).
// Errors: those of import_bundle_in_slices.
inline constexpr std::size_t kJudgedGroupOrders = 32;
Result<ImportStats> import_judged_in_slices(db::Database& db, FullSyncBundle bundle, const SlicedImport& options,
                                            std::vector<std::string>& refused);

// A payment that names no till and arrives from another terminal (its
// link's change, its records, its push: `rows.terminal_id`, whom its
// credential proved) is that terminal's, as every till writes its own id on
// what it takes (D11): each door names the sender on it before it is
// written. Only the payments that stood before terminals spoke with
// credentials of their own name none, and count as one till of their own
// (result_checks.hpp). A stored payment keeps the till it has (the import
// never rewrites it).
void name_the_sender_on_payments(FullSyncBundle& rows);

// Whether a sliced import under way on `conn` (between two of its slices)
// carries rows of `order_id`: until its last slice, the order here may hold
// its top without its lines, or some of its lines without the rest, so what
// another terminal's change of it makes of it meanwhile (a bill made again
// from the lines held, a copy's columns laid over the row held) would stand
// on part of its rows. Such a change waits for the import's end, as an
// order still on its way does: "Order <id> waits: " + kOrderBeingImported.
// A push (import_judged_in_slices) writes each order whole within one slice:
// there an order waits only until the slice that writes it commits, so that
// the pusher's own changes, which come on its link meanwhile, are applied
// beside the push's later slices and what the primary passes on of it.
// Errors: the database's.
Result<bool> order_being_imported(db::Connection& conn, std::string_view order_id);

// Whether the change `seq` of `origin`, which wrote the orders `order_ids`,
// came whole with the last pull imported on `conn`: its copy held that
// origin's changes up to `seq` at least, and took each of those orders new
// (no row of it was held here before, and no change of it applied while the
// import ran, since every such change waits: order_being_imported). Such an
// order is the primary's copy as it stood after the change, so merging the
// change again writes nothing: it is passed over, its cursor moved. An
// order held before the pull is merged as ever: a copy carries no deletion
// (a line removed, a tax row dropped), which only its change brings.
// Errors: the database's.
Result<bool> pulled_whole(db::Connection& conn, std::string_view origin, std::uint64_t seq,
                          const std::vector<std::string>& order_ids);
inline constexpr std::string_view kOrderBeingImported = "a catch-up is still writing its rows";

// The primary's set-up in a bundle's "masterData" (the tables of
// kSetUpTables: roles, menu, variants, add-ons, the floor plan), taken by a
// client as it stands on the primary: each row is inserted or, by its
// primary key, updated in every column both sides know, unless the stored
// row's `updated_at` is newer than the row's. Never a table's live state
// (its status, order, covers, notes and their stamp), which travels as
// table changes; never the other master tables. A role or a table of the
// floor plan that the primary's copy lacks is deleted here too, as the
// commands delete those outright, unless something here still points at it
// or the table is seated (WARN); the menu's rows are only ever switched
// off. A row that the database refuses (an owner stored nowhere, another row's unique value) is logged
// at WARN and skipped, a table this terminal lacks at debug. Only on the
// primary's word: the import of a push never calls it. A catch-up's copy
// (`asked`: what was held when it was asked for) is held to the rule of
// HeldWhenAsked instead of the stamps alone, and deletes only what was
// deleted. Runs in the caller's transaction; the number of rows written.
std::uint64_t apply_master_tables(db::Connection& conn, const std::map<std::string, SortedJson>& master,
                                  const HeldWhenAsked* asked = nullptr);

// Bills `order_id` again from the rows it holds, by the orders family's
// rules, and keeps the order's `updated_at` as it was: a bill made here
// from a merge is no change of the order, and the next real one must still
// win. Runs inside the caller's transaction.
Status rebill_keeping_stamp(db::Connection& conn, std::string_view order_id, SystemTime now);

// A line of `order_id` removed here as the cancellation that took it
// removed it where it was made: with its add-ons and ticket lines, and each
// ticket it leaves with nothing to cook cancelled, as that till's command
// cancels a ticket whose last line goes (no ticket waits on a kitchen board
// with nothing on it). False when the order holds no such line.
Result<bool> remove_cancelled_line(db::Connection& conn, std::string_view order_id, std::string_view line_id);

// What a terminal of an earlier release may have left: it could not move
// lines between orders, so a bill it took from another terminal's move
// came over lines it kept elsewhere. Every open order (active, held, partly
// paid) whose bill is not the bill of the lines it holds, or whose tax rows
// do not add up to its tax, is billed again from what it holds, under its
// stamp (rebill_keeping_stamp); the paid and closed keep the bill they were
// settled at. Like the import's re-billing, it is no change of this
// terminal's, and is logged as none. Runs in the caller's transaction; the
// orders billed again. Errors: the database's, the totals'.
Result<std::vector<std::string>> mend_open_bills(db::Connection& conn, SystemTime now);

// What an earlier release left of its customers' points: it took the points
// rows of a customer it held without moving her figure beside them, so the
// figure stands below what her ledger sums to where it took an earn, above
// it where it took a reversal or a redemption, and every later act of that
// till moved it from there. Each figure of a customer with a ledger is set
// to its ledger's sum, whichever way it was off, as on every other till; no
// change of this terminal's, logged as none. Runs in the caller's
// transaction; the customers mended. Errors: the database's.
Result<std::int64_t> mend_points_off_their_ledgers(db::Connection& conn);

// What an earlier release, or a start that came between a table's status
// and its order, left on the floor: a table taken that runs no order, whose
// number one open order (and only one) names, runs that order. A till of
// the earlier release took another's status of a table before the order it
// named (refused by that release's primary, or not yet come), and never
// pointed the table at the order once it came; this release points it once
// the order comes, but only while it runs. And an open order that a table
// of another number runs, where the earlier release took a transfer's row
// of it without its tables' word, follows it to its own table
// (follow_order_to_its_table), and a table a merge left taken of no order
// is freed (free_tables_merges_left). An open order that no table runs,
// alone at a table free since before the order was last written (the
// table's word went before this till joined the log), is seated there. Logged as no change of this
// terminal's, in the caller's transaction; the tables so pointed, followed
// to or freed, by number.
Result<std::vector<std::string>> mend_tables_of_open_orders(db::Connection& conn);

// The texts in the column named `column` of the rows of a prepared, bound
// statement that has not run yet, in row order; a value that is not valid
// text drops its row, a failed step ends the list, and a statement without
// that column gives none. The statement is reset afterwards.
std::vector<std::string> collect_text_column(db::Statement& rows, std::string_view column);

// The ids of the KOTs whose status is exactly "cancelled", in list order.
std::vector<std::string> collect_cancelled_kot_ids(const std::vector<models::SyncKot>& kots);

}  // namespace tavolyn::sync::full_sync
