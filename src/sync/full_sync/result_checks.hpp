#pragma once
// What a received change leaves, judged before it is committed, as a
// database checks its constraints at commit. Every door through which the
// primary takes another terminal's rows (a change log entry of either
// release, a records_changed bundle, a take-back of its own changes, each
// order of a push) notes the orders the rows may touch before it applies
// them (note_orders), applies them in its transaction, and asks judge_orders
// of what they left before the commit. A refusal leaves the change to be
// rolled back whole by its caller, whichever columns it carried, whichever
// message brought it and whatever it says it is; its text names the rule:
// "Refused <kind> <id>: <rule>: <what breaks it>".
//
// For every noted order held afterwards, in this order:
//   1. its source, number, terminal and creation time are those it was
//      created with: "Refused order <id>: source, number, terminal and
//      creation time stay as created: source zomato is not the pos it was
//      created with" (orderNumber, terminalId, createdAt alike; a creation
//      time written in another form of the same instant is the same);
//   2. its bill is the bill of its held lines by the orders family's own
//      rules (orders::bill_in_tx, worked out with nothing written):
//      "Refused order <id>: grandTotal G is
//      not the bill of its lines (B)". An order merged away into another
//      (merge_tables) keeps the bill it was closed at while its lines go:
//      one the change leaves cancelled and holding no line, with the grand
//      total it had, each line it held before now under another order the
//      change touched (or that was so cancelled and empty before), stands
//      as it is;
//   3. each till's completed payments come to no more than the bill, the
//      payments that name no till (an older release's) counting as one
//      till's: "Refused order <id>: each till's payments stay within the
//      bill: till T2's come to 588.00 on a bill of 294.00" ("the payments
//      naming no till come to ..."). Payments of two tills beyond the bill
//      are the overpaid clash of tills that were apart: kept, and raised by
//      payments::overpaid_amount;
//   4. the completed refunds of each of its payments come to no more than
//      the payment: "Refused payment <id>: refunds stay within their
//      payment: 9000000.00 refunded of 294.00";
//   5. a cancelled order holds no completed payment, and where the change
//      cancelled an order that held completed payments, or moved the money
//      of one cancelled before, each of its payments is refunded whole, as a
//      till's cancellation refunds it (the credit note's refund of each
//      payment, src/commands/cancellations): "Refused order <id>: a paid
//      order is cancelled only with its refunds: payment P of 263.00 is
//      refunded 0.00".
// An order the change created is judged by 2 to 5; the screen has checked
// that it is the sender's (push_checks.hpp).
//
// The orders are read a set at a time, each read one look-up of all their
// ids (the orders' key, the indexes of lines, payments and refunds on their
// order and payment), and each order is billed once with nothing written,
// whatever the size of the store.
//
// Runs on the caller's connection, inside the caller's transaction.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

// An order as it stood before a received change.
struct NotedOrder {
  bool held = false;
  std::string source;
  std::optional<std::string> order_number;
  std::optional<std::string> terminal_id;
  std::optional<std::string> created_at;
  std::string status;
  bool had_completed_payments = false;
  std::string money;  // its payments' and refunds' ids, statuses and amounts
  double grand_total = 0;
  std::vector<std::string> lines;  // the ids of the lines it held
};
using NotedOrders = std::map<std::string, NotedOrder>;

// Every order a row of `rows` belongs to: the ids its rows name, and the
// stored order of each line, add-on, ticket, payment, refund and credit
// note it carries by id (a copy may name another order for a stored row).
// Errors: the database's.
Result<std::set<std::string>> orders_of_rows(db::Connection& conn, const FullSyncBundle& rows);

// The orders `ids` as they stand now, before the change. Errors: the database's.
Result<NotedOrders> note_orders(db::Connection& conn, const std::set<std::string>& ids);

// The rules above over each noted order, after the change. The first
// refusal in id order, or the database's error.
Status judge_orders(db::Connection& conn, const NotedOrders& noted);

}  // namespace tavolyn::sync::full_sync
