#pragma once
// What a terminal commits for the others is logged in the same transaction:
// the capture of a writer's connection notes every row its statements
// write in the tables that travel, and just before the transaction commits
// (db::CommitHooks) turns what was noted into this terminal's next change
// log entries, numbered and written beside the rows (sync_log.hpp). So a
// committed change always has its entry and an entry always its change,
// whoever wrote the rows (a till's command, a route of the web server) and
// whatever becomes of the process after the commit.
//
// An entry carries the rows its change wrote, not the whole order:
//   - of an order ("order_records"): its own row when written (with all its
//     tax rows, which a recalculation rewrites, and the digest of the lines
//     and add-ons it was billed over): only the columns the change wrote, beside
//     its stamp, where this terminal's own last entry of the order carried
//     the row the change was made on (SyncLog::is_own_row), else whole; its
//     lines and tax rows likewise, each by its id and changed columns where
//     this terminal's last entry carried it, else whole; the add-ons,
//     payments, refunds,
//     KOTs and KOT lines written by id, the lines and tax rows deleted by
//     id, and the
//     order's cancellations and credit notes whole whenever any of them or
//     a line changed (a receiver tells by them which units are gone);
//   - of the rest ("records_changed"): the drawer's cash entries and shifts
//     by id; on the primary, the restaurant's set-up (settings, users,
//     grants, roles, the menu and the floor plan) as the tables that
//     changed, since only the primary's copy of it ever travels;
//   - of the customers' ledgers: the credit and points rows written, with
//     the customers they name ("records_changed", as pass_on_ledger_rows
//     passes on a push's), one entry after the orders' and the tables'
//     entries, so that a receiver holds the order a charge or an earn is
//     judged against; such a customer goes in it alone, not also among
//     the rows named above;
//   - of a table whose live state it changed (status, running order,
//     occupied time, covers, notes: a party seated, moved, merged away or
//     gone), from every terminal: "table_status_changed" with the table's
//     whole live state and its stamp, after the orders' entries;
//   - a payload a command logs with its commit (log_with_commit: the close
//     of a day).
// A table's live state and a user's sign-in stamps are no change of the
// set-up, and never travel with it.
//
// What a connection writes inside db::ReceivedWrites (another terminal's
// change applied here, an import) is not noted: it is not this terminal's.
// Rows written outside any transaction are noted, and logged at the end of
// the next commit's work or by flush_outside_transactions(), with a warning:
// every writer of these tables writes in a transaction.
//
// Once the commit has succeeded, the entries are handed to `sent` (on the
// committing thread, under the database lock: it must only queue them).
//
// Thread safety: as the connection's (one thread at a time).

#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "models/orders/order.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_log.hpp"

namespace tavolyn::sync {

using SealedChanges = std::function<void(std::vector<SyncMessage>)>;

// Sets up the capture on `conn`: its temporary tables and triggers, and its
// commit hooks (replacing any). Errors: the database's, as
// "Failed to set up the change capture: " + cause.
Status install_change_capture(db::Connection& conn, std::shared_ptr<SyncLog> log, SealedChanges sent);

// The same on the shared connection of `db`, and on every connection that
// replaces it (db::Database::set_connection_setup).
Status capture_changes(db::Database& db, std::shared_ptr<SyncLog> log, SealedChanges sent);

// What a terminal's own committed entries are shown to besides the log's
// readers (this terminal's screens): called with each commit's entries on
// the committing thread, under the database lock, before they are queued
// for sending, so it must only hand them on without blocking.
using OwnEntriesTold = std::function<void(const std::vector<SyncMessage>&)>;

// This terminal's change log in `db`'s file (the numbering of an older
// release's file beside it taken in first), set in `slot` with the capture
// of what `db` commits, whose entries go to `told` (when given) and to
// `slot` (post_logged), and its keeper (log_keeper.hpp: the older entries,
// the prunes), kept by `slot`. Every database the slot captures later
// (SyncManagerSlot::set_change_log) tells `told` alike. The managers put in
// the slot afterwards take the log from it (SyncManagerSlot::change_log).
// Errors: the capture's.
Result<std::shared_ptr<SyncLog>> plug_change_log(SyncManagerSlot& slot, std::shared_ptr<db::Database> db,
                                                 OwnEntriesTold told = {});

// Whose version of its rows a payload logged by hand carries: this
// terminal's own (its next entries of those rows may then carry only the
// columns they change, and an older copy of them that comes is answered
// with the row again), or another terminal's, passed on as stored here,
// which makes none of them this terminal's version.
enum class LoggedRows { this_terminals, passed_on };

// Logs `payload` with the changes of the transaction open on `conn`: it is
// numbered and written at its commit, and goes if it rolls back. Outside a
// transaction it is logged at once, in one of its own. Without a capture
// on the connection nothing is logged. Errors: the database's.
Status log_with_commit(db::Connection& conn, const SyncPayload& payload,
                       LoggedRows rows = LoggedRows::this_terminals);

// The entries of rows that were written outside a transaction, logged now in
// a transaction of their own. Called after database work that may have
// written so; nothing to do in the normal case.
Status flush_outside_transactions(db::Connection& conn);

// Ledger rows and customers (full_sync::export_ledger_rows) as the entry
// that carries them, naming "customers", "credit_transactions" and
// "loyalty_transactions" as it holds them; none for no rows. Every release
// applies it as any records_changed.
std::optional<RecordsChangedEvent> ledger_rows_entry(const full_sync::FullSyncBundle& rows);

// An order's lists of a bundle (an export of its rows) as the entry that carries them.
OrderRecordsEvent order_records_of(std::string order_id, full_sync::FullSyncBundle&& bundle);

// `copy` as a receiver applies it: the columns its change wrote of the
// order's row, its lines and its tax rows (the rows it changed where they
// stand) laid over the rows held here (a line no longer held here, gone with
// a cancellation, left out), which are the rows its sender changed once
// the sender's earlier entries are applied, so that the copy holds whole
// rows alone. `incomplete` when a tax row it names is not held here (this
// terminal made the order's bill again by its own rules meanwhile): the
// bill is then to be made again here. Errors: "FOREIGN KEY constraint
// failed: order <id> is not held here yet" for the columns of an order not
// held here (its row is on its way: a failure that may pass); "Failed to
// read the order's changed columns: " or "Failed to read the tax rows'
// changed columns: " + the reader's text.
// The orders the copy moved lines or KOTs out of (its moved_from) are laid
// alike, each in `moved_from` (not in `rows`).
struct WholeRows {
  OrderRecordsEvent rows;
  bool incomplete = false;
  std::vector<WholeRows> moved_from;
};
Result<WholeRows> whole_rows_of(db::Connection& conn, const OrderRecordsEvent& copy);

// Where another terminal's copy of an order's row was not taken here, its
// stamp older than the row held (the order changed on two terminals at
// once): when the row held is this terminal's own version (its last entry
// carried it) and differs from the copy but for the stamp, it is logged
// again whole with the commit of the transaction open on `conn`, so that a
// terminal that laid this terminal's changed columns over a row the sender
// of the copy had changed ends with the same row as this one. Nothing on a
// connection without a capture. Errors: the database's.
Status answer_an_older_copy(db::Connection& conn, const models::Order& copy);

// The rows a terminal bills an order from, each line's and add-on's key
// ("line:<id>", "addon:<id>") with the figures the totals read from it.
using BilledRows = std::map<std::string, std::string>;
Result<BilledRows> billed_rows(db::Connection& conn, std::string_view order_id);

// The digest of those rows, keys and figures, as an entry carries it with
// its order's row and a receiver compares it with what it holds: the same
// rows give the same text on every terminal. Errors: the database's.
Result<std::string> billed_digest(db::Connection& conn, std::string_view order_id);
// The same digest of rows already read.
std::string billed_digest_of(const BilledRows& rows);

}  // namespace tavolyn::sync
