#pragma once
// Orders that reached this terminal by another road than a change of
// another terminal's log (a client's push after a cut, which is an import
// and so not noted by the change capture): each order's stored rows are
// logged as this terminal's own entry, whole, as after a change made here,
// and follow to every terminal linked with it at once. On the primary, a
// client that stayed linked then holds the pusher's cut-time sales as soon
// as the push is in, not only once the pusher's own changes, thousands
// after a long cut, have each been applied here and relayed in their turn.
// Those then find their rows held and write nothing.
//
// The entries are of the kind every terminal applies (order_records, whole
// rows with the digest of the lines the bill was made over), so that a
// terminal of an earlier release takes them as it takes any whole copy.
// Orders that lines moved between (`moves`: an order a line left, with the
// one it joined, both passed on) go as one move's entry, as a change made
// here logs it: that of the order joined, carrying the orders left, each
// first named in an entry of its own. A receiver then moves the rows with
// both bills, whatever it held them under, and one of an earlier release is
// sent them as whole copies it can apply (older_peer.hpp).
//
// Runs on `db`'s shared connection, a transaction of its own for each
// kPassedOnPerTransaction orders, so that a till's sale waits for one at
// most. Without a change capture on the connection nothing is logged.
// An order no longer held is left out. Errors: the exporters' texts, the
// database's.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/database.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::sync {

inline constexpr std::size_t kPassedOnPerTransaction = 64;

Status pass_on_orders(db::Database& db, const std::vector<std::string>& order_ids,
                      const std::multimap<std::string, std::string>& moves = {});

// The same of a push's ledger rows (its credit and points rows and its
// customers, `ids`), which travel in no order's entry: those held here now,
// the customers they name beside them, as entries of the rows outside any
// order ("records_changed", as a terminal of every release applies it),
// kPassedOnLedgerRows rows to an entry. A receiver takes a row once, moves
// the figure beside the ledger with it, and takes a customer new to it
// beside the points of the rows that come with it; a row refused here is
// held nowhere, and so goes to no one. Errors: the exporters', the
// database's.
inline constexpr std::size_t kPassedOnLedgerRows = 256;
Status pass_on_ledger_rows(db::Database& db, const full_sync::LedgerRowIds& ids);

// The ledger rows and customers of `bundle` that are not held here yet (of
// a customer, also one whose copy is later than the one held), to be read
// before its import: a catch-up's push carries the day's rows and every
// customer again, and only those it brings need passing on. Errors: the
// database's.
Result<full_sync::LedgerRowIds> ledger_rows_new_here(db::Connection& conn, const full_sync::FullSyncBundle& bundle);

}  // namespace tavolyn::sync
