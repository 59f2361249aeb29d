#pragma once
// The live relay of an order's stored rows between terminals: what the
// sending terminal reads after a committed change of an order, and how a
// receiving terminal applies it.
//
// Applying merges row by row, and deletes only the lines the sender names as
// deleted by its change or that a cancellation known on either side took
// whole (a line missing from the copy may be one the sender has not yet
// heard of): the full-sync import's forward-only rules and owners-first
// order hold for every row, the order's top is taken when the copy is at
// least as recent as the stored one, and the lines' content and tax rows
// follow a copy whose top was taken. Cancellations are kept from both sides:
// a line cancelled whole never comes back from a copy read before its
// cancellation, whichever copy arrives first, and the units of a part
// cancellation that the line's content had not heard of come off it once.
// When the rows the order here is then billed from are not those its top was
// billed over (the order was edited on two terminals at once: a kept top
// meets a line it lacked, a taken top counts a line deleted or cut here
// meanwhile), its bill is recomputed from the held lines by the orders
// family's own rules, so every terminal that holds the same lines holds the
// same totals; the order's stamp is kept as it was, so that the next real
// change still wins. An order settled as paid whose merged bill is more than
// its completed payments stays open, partly paid, with the balance due, or
// open as before its first payment where none remains (a payment taken back
// whose order's top lost to a newer one), as cancel_payment leaves it: no
// terminal counts it paid on a bill another terminal no longer holds. One
// whose payments come to more than its bill keeps them all, and is raised
// as overpaid by the excess (logged here; every screen shows it).
//
// Both run on the caller's connection under the caller's lock; apply opens
// its own transaction unless its name says it runs in the caller's.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/manager_slot.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

// The rows of `order_id` as stored now. Errors: the exporters' texts.
Result<OrderRecordsEvent> read_order_records(db::Connection& conn, std::string_view terminal_id,
                                             std::string_view order_id);


// What applying one copy did.
struct RelayOutcome {
  bool top_taken = false;
  bool recomputed = false;
  int removed = 0;  // lines deleted as the sender did, or cancelled whole
  bool held_open = false;  // settled on a bill its merged rows exceed
  // Paid beyond its bill (two tills took it while apart): every payment is
  // kept, and the excess is the amount to refund (payments::overpaid_amount).
  double overpaid = 0;
};

// All in one transaction, committed only when every step succeeded.
// `sender` is the terminal the copy came from (the envelope's, which its
// link proved), never one the rows name. Errors: the import's texts, the
// database's, the totals'.
Result<RelayOutcome> apply_order_records(db::Connection& conn, const OrderRecordsEvent& records,
                                         std::string_view sender, SystemTime now);
// The same inside the caller's transaction (a change log entry applied with
// its cursor). A copy without the order's own row applies to the order held
// here, and fails with a foreign-key error while none is held (its owner's
// change is still on its way). What is written is not logged as this
// terminal's change.
Result<RelayOutcome> apply_order_records_in_transaction(db::Connection& conn, const OrderRecordsEvent& records,
                                                        std::string_view sender, SystemTime now);
// The same for a copy already laid over the rows held here (whole_rows_of),
// on the same rows as they stand.
Result<RelayOutcome> apply_whole_rows_in_transaction(db::Connection& conn, const WholeRows& whole,
                                                     std::string_view sender, SystemTime now);

// The rows a logged change carries (an order's rows, the rows outside any
// order, a closed day's report), as a bundle from the change's own terminal
// (the envelope's). Errors: the bundle reader's, for rows that cannot be read.
Result<full_sync::FullSyncBundle> rows_of_change(const SyncMessage& change);

// The one screen (full_sync::screen_received) as a change log entry's door
// calls it, before any of its rows is written: the rows of `change` as one
// change of the terminal that sent it. Where an entry carries only the
// columns its change wrote, they are judged laid over the rows held here
// (whole_rows_of), as the merge will write them: a status or a price sent
// alone meets what a whole row carrying it would. Every door that applies
// another terminal's change on the primary calls it (the live link, a
// take-back of the primary's own changes). The rows as they were judged, so
// that the door notes the orders they touch (full_sync::orders_of_rows) and
// judges what the change leaves of them before its commit. Errors: the
// screen's refusal, the reader's, whole_rows_of's (an order not held here
// yet may pass). `laid`, when given, gets an order's copy as it was laid
// over the rows held here, for a merge on the same rows to write.
Result<full_sync::FullSyncBundle> screen_change(db::Connection& conn, const SyncMessage& change,
                                                std::optional<WholeRows>* laid = nullptr);

// Another terminal's rows outside any order, applied in one transaction by
// the import's forward-only rules. The primary (`on_primary`) never takes
// their master tables (its door has screened them: screen_change); a client
// takes the primary's master tables too (full_sync::apply_master_tables).
// `sender` is the envelope's terminal, which the bundle is taken to come from.
// Errors: the bundle reader's, the import's texts.
Status apply_named_records(db::Connection& conn, const RecordsChangedEvent& records, std::string_view sender,
                           bool on_primary);
// The same inside the caller's transaction.
Status apply_named_records_in_transaction(db::Connection& conn, const RecordsChangedEvent& records,
                                          std::string_view sender, bool on_primary);

// Another terminal's change of a table's status, stored here as that
// terminal's commands store it: an occupied table points at its order, a
// freed one forgets its order, covers and notes. The table is found by id,
// else by number. A change that carries the table's whole state and stamp
// (a change log entry of this release) is taken only over a state stamped
// earlier (table_state::take_received_state); one that tells the status
// alone (an earlier release's) is stored as it comes. The order it names
// may not be stored here yet (an earlier release's status travels live,
// ahead of the order's entry): the table then points at the order once it
// is stored here (point_tables_at_arrived_order), unless a later status of
// the table came first. The table is then judged as it stands
// (table_state::judge_received_table): a table left naming an order that
// is not open or is seated elsewhere is refused with that rule's text and
// stays as it was. 1 when a row was written.
db::DbResult<int> apply_table_status(db::Connection& conn, const TableStatusChangedEvent& change,
                                     std::string_view now);
// Once `order_id` is stored here: the tables whose status named it before
// it came, still taken and pointing at no order, point at it, if it is
// open and seated at that table. The tables pointed.
db::DbResult<int> point_tables_at_arrived_order(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::sync
