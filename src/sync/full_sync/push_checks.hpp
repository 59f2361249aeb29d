#pragma once
// What the primary takes from a bundle that another terminal pushes to it.
// The route has already bound the bundle to the terminal whose credential
// sent it; which of its records that terminal may change is decided here,
// over the parsed bundle and the primary's stored rows, before the import.
//
// Refused (the whole bundle, nothing written), with the text
// "Refused <kind> <id>: <reason>" naming the first failing record:
//   - a bundle that claims to come from this terminal itself;
//   - an amount that is not finite, lies beyond 10,000,000 either way or is
//     not whole paise (orders, order lines, payments, credit notes and their
//     lines, refunds, tax breakdowns);
//   - a quantity of 0 or less, or a refunded / cancelled quantity outside
//     0..quantity (order lines, KOT lines, credit-note lines);
//   - a status that is not one of its record's statuses (orders, KOTs,
//     payments, credit notes);
//   - one of the sender's own orders whose newer copy would move its stored
//     status back (`orders::order_status_rank`);
//   - once the records of other terminals are kept back (below), whatever
//     push_screens.hpp refuses: any record's number beyond the bounds or of
//     the wrong sign, any text beyond its length, a ledger row of the wrong
//     kind or sign, a credit charge above its bill.
// Each of these is a fact about the record alone or about the sender's own
// rows, so a terminal that only runs the commands never sends one.
//
// Left out of the bundle, silently (debug log, one info summary): every
// client push carries its whole users, role grants and settings and every
// order of the day it knows, the primary's included, so refusing those
// would refuse every push after the primary changed one of them.
//   - role permissions and settings: never taken from a push;
//   - a copy of a user the primary holds, whatever its time: who signs in
//     and as whom (user name, display name, role, active and
//     must-change-password flags, contact details) is the primary's to
//     change, and credentials are never imported at all; a new user keeps
//     its role only when the primary has a role of that name that is
//     neither owner nor manager and grants no user, role or settings
//     management here; otherwise it is added inactive as a waiter;
//   - a record that rewrites one the primary holds as originated by another
//     terminal than the sender (orders with their lines, KOTs, KOT lines,
//     tax rows, platform orders, payments, credit notes with their lines,
//     refunds, offers and cancellations, new ones included; reservations,
//     waitlist entries, shifts, settlements, purchase orders and the tax rows
//     of credit notes and refunds), a stored row of unknown origin counted
//     as another terminal's; every Z report but the sender's own, with its
//     tax rows.
// Left out with a WARN line each, as the import skips a row (the same rows
// come again in every push, so refusing them would stop the sender's sync):
//   - a record new to the primary that is not the sender's own: its
//     `terminalId` is not the sender's (orders, KOTs, credit notes, refunds,
//     reservations, waitlist entries, shifts, settlements, purchase orders),
//     or its number is of another terminal's series (credit notes "CN-" +
//     digits for T1, "CN-" + T + "-" + digits for T; orders T + "-" +
//     digits; KOTs "K-" + T + "-" + digits), with everything hanging on it;
//   - the ledger rows and drawer records of push_screens.hpp that are not
//     the sender's;
//   - a copy of a stored line, KOT or ticket line that names another order
//     (ticket) than the stored row's, or whose refunded (cancelled) quantity
//     is above the stored quantity, which the import keeps.
//
// Runs on the caller's locked connection, reads only. Not for the pull: a
// client takes its primary's bundle as the primary wrote it.

#include <string>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

// The error is the refusal text above; on success `bundle` holds only what
// the import may apply.
Status screen_pushed_bundle(db::Connection& conn, FullSyncBundle& bundle);

}  // namespace tavolyn::sync::full_sync
