#pragma once
// What this terminal takes from another: the one screen that every door a
// terminal speaks through calls before a received row is written (the push
// route, each change log entry on the live link, a day's close, a restored
// primary's take-back of its own changes). The door binds the rows to the
// terminal whose credential (or link) sent them (`rows.terminal_id`, the
// sender); which of them that terminal may write, and what any of them may
// hold, is decided here, over the rows and the receiver's stored ones.
//
// How the rows came decides what becomes of a row the sender may not bring:
//   - Carried::whole_copy, a push: a copy of everything the sender holds,
//     the other terminals' records among them, so those are left out and
//     the rest taken;
//   - Carried::one_change, a change log entry: the rows that one change of
//     the sender wrote, applied whole or not at all, so any row that is not
//     the sender's to write refuses the change.
// A refusal names the first failing record: "Refused <kind> <id>: <reason>".
//
// Refused, whatever carried it:
//   - a push that claims to come from this terminal itself;
//   - an amount that is not finite, lies beyond 10,000,000 either way or is
//     not whole paise (orders, order lines, payments, credit notes and their
//     lines, refunds, tax breakdowns);
//   - a quantity of 0 or less, or a refunded / cancelled quantity outside
//     0..quantity (order lines, KOT lines, credit-note lines);
//   - a status that is not one of its record's statuses (orders, KOTs,
//     payments, credit notes);
//   - in a push, one of the sender's own orders whose newer copy would move
//     its stored status back (`orders::order_status_rank`), but where the
//     same rows take back one of its payments (a payment cancelled reopens
//     its bill); a change may come from a till that had not heard of the
//     move, and the merge holds such a bill open for its balance;
//   - whatever push_screens.hpp refuses (any record's number beyond the
//     bounds or of the wrong sign, any text beyond its length, a ledger row
//     of the wrong kind or sign), asked of
//     what is left once the records of other terminals are set aside.
// Each of these is a fact about the record alone or about the sender's own
// rows, so a terminal that only runs the commands never sends one. What the
// rows leave of the orders they touch (their bills, payments, refunds and
// cancellations) is judged once they are applied, before their commit
// (result_checks.hpp), not here.
//
// Not the sender's to write (left out of a push, silently or with a WARN
// line as below; refusing a change):
//   - the restaurant's set-up: role permissions and settings always (a push
//     carries them whole), the master tables and users from any terminal
//     but this one (who signs in and as whom is the primary's to change,
//     credentials are never imported at all): a push's copy of a stored
//     user is left out whatever its time, and a new user keeps its role only
//     when that role here is neither owner nor manager and grants no user,
//     role or settings management, else it is added inactive as a waiter;
//   - a new record that is not the sender's own: its `terminalId` is not
//     the sender's (orders, KOTs, credit notes, refunds, reservations,
//     waitlist entries, shifts, settlements, purchase orders; a payment,
//     on whichever order, when it names a till at all), or its number
//     is of another terminal's series (credit notes "CN-" + digits for T1,
//     "CN-" + T + "-" + digits for T; orders T + "-" + digits; KOTs "K-" +
//     T + "-" + digits), with everything hanging on it; the ledger rows,
//     drawer records and audit rows of push_screens.hpp that are not the
//     sender's;
//   - a stored record originated by another terminal (a stored row of
//     unknown origin counted as another's). A push carries a copy of each,
//     so it leaves out the orders of others with all that hangs on them
//     (lines and their add-ons, KOTs with their lines, changes and
//     cancellations, tax rows, platform orders, payments, credit notes,
//     refunds, offers and their use, coupons, discounts, cancellations),
//     their reservations, waitlist
//     entries, shifts, settlements, purchase orders and Z reports. A change
//     may act on another terminal's order as the commands of any till do
//     (add and cancel lines, take and cancel payments, move its status and
//     its tickets on), so there only what no command does refuses it: a
//     stored line of that order with another item, name or price than it
//     holds, a credit note or refund of another terminal that is new here,
//     and the other terminals' drawers and Z reports. A push carries one
//     such act: a move the sender made while it ran an earlier release,
//     whose primary of that release kept the moved lines where they were,
//     or that a primary of this release refused or heard of only now.
//     Where the primary holds a line under an order that the push carries
//     merged away into the other order it names the line under (a merge,
//     whatever either copy's stamp), or where the push carries that order
//     under the same stamp as held here and names the line under another
//     order it carries newer than held here (or new, or under the same
//     stamp where this primary refused a change of the sender's to that
//     order: its row came here on without the lines), both
//     orders go in with their rows of the bill (lines, add-ons, KOTs and
//     their lines, tax rows), their stored lines guarded as a change's,
//     and are judged as the sender's change (result_checks.hpp); the rest
//     of what hangs on them stays out;
//   - in a push, a row of an order's family (a line, add-on, KOT, ticket
//     line, payment, refund, credit note, their lines and tax rows, a
//     platform row, offer, cancellation or pour) whose owner the copy no
//     longer carries, once the rest was left out, and which is not held
//     here either: it goes with its owner, at debug, and the import never
//     meets a row of no owner;
//   - a copy of a stored line, KOT or ticket line that names another order
//     (ticket) than the stored row's, but for a line or KOT moved between
//     two orders whose rows both come with it (the act that moved it billed
//     both; import.hpp), or whose refunded (cancelled) quantity
//     is above the stored quantity; a tax row whose id is stored under
//     another order, credit note, refund or Z report (the import replaces
//     tax rows by id).
//
// Set (a push), refused (a change): a customer new here owes nothing and
// holds the points of its pushed ledger rows (push_screens.hpp).
//
// Runs on the caller's locked connection, reads only. Not for the pull, nor
// for what a client takes from its primary: those come as the primary
// applied them.

#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/import.hpp"
#include "sync/full_sync/push_screens.hpp"

namespace tavolyn::sync::full_sync {

// The error is the refusal text above; on success `rows` holds only what the
// import may apply (a change is left whole). `moves`, when given, gets the
// moves a push carries (moves_carried, read once for the screen), for what
// passes the push on.
Status screen_received(db::Connection& conn, FullSyncBundle& rows, Carried carried, OrderMoves* moves = nullptr);

}  // namespace tavolyn::sync::full_sync
