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
// Every rule is the family's own, stated once beside the family that keeps
// it on a till (records/orders/order_rules.hpp, records/payments/
// payment_rules.hpp, records/kots/kot_rules.hpp, records/credit/
// ledger_rules.hpp, records/loyalty/ledger_rules.hpp, records/coupons/
// coupon_rules.hpp); this file only reads what the change left and asks
// them. Each line a noted order held before the change that it leaves under
// no order went with its cancellation (orders::line_gone_fault): "Refused
// order <id>: a line goes only with its cancellation: line L went with
// none". For every noted order held afterwards, in this order:
//   1. its source, number, terminal and creation time are those it was
//      created with: "Refused order <id>: source, number, terminal and
//      creation time stay as created: source zomato is not the pos it was
//      created with" (orderNumber, terminalId, createdAt alike; a creation
//      time written in another form of the same instant is the same);
//   2. its bill is the bill of its held lines (orders::bill_fault over
//      orders::bill_of_lines_in_tx, worked out with nothing written):
//      "Refused order <id>: grandTotal G is not the bill of its lines (B)".
//      An order merged away into another (merge_tables) keeps the bill it
//      was closed at while its lines go: one the change leaves cancelled and
//      holding no line, with the grand total it had, each line it held
//      before now under another order the change touched (or that was so
//      cancelled and empty before), stands as it is, its tax rows with it.
//      So does one held open here, unpaid, that the change merged into
//      another order it touched, with the grand total the merging till
//      closed it at: that till had not heard of what was added here
//      meanwhile, which follows the merge onto the bill it went into;
//   3. where the change wrote its tax rows or moved its bill (or made it),
//      its tax rows are its bill's, component by component
//      (orders::tax_rows_fault): "Refused order <id>: its tax rows are its
//      bill's: CGST 0.00 is not the 6.25 of its bill";
//   4. each till's completed payments come to no more than the bill
//      (payments::till_takings_fault), the payments that name no till
//      (those that stood before credentials; a new one is its sender's,
//      import.hpp) counting as one till's: "Refused order <id>: each till's
//      payments stay within the bill: till T2's come to 588.00 on a bill of
//      294.00". Payments of two tills beyond the bill are the overpaid clash
//      of tills that were apart: kept, and raised by payments::overpaid_amount;
//   5. where the change moved its status, its money or its bill (or made
//      it), a paid or completed order's completed payments cover its bill
//      (orders::settled_fault): "Refused order <id>: a paid order's payments
//      cover its bill: it is paid with 0.00 of 263.00"; and where it moved
//      its status or its lines (or made it), a paid or completed order holds
//      a line (orders::settled_lines_fault): "Refused order <id>: a paid
//      order holds the lines it was paid for: it is completed with no line";
//   6. the completed refunds of each of its payments come to no more than
//      the payment, by their amounts and by what they paid back with their
//      round-offs (payments::refunds_fault): "Refused payment <id>:
//      refunds stay within their payment: 9000000.00 refunded of 294.00";
//      and each refund the change wrote pays back what a till's refund of
//      its amount pays back of what is left of its payment
//      (payments::check_refund_paid_back): "Refused payment_refund <id>: a
//      refund pays back its amount rounded to the rupee: round-off 0.50 on
//      a refund of 10.00 pays back 10.50, not 10.00";
//   7. a cancelled order holds no completed payment, and where the change
//      cancelled an order that held completed payments, or moved the money
//      of one cancelled before, each of its payments is refunded whole, as a
//      till's cancellation refunds it (the credit note's refund of each
//      payment, src/commands/cancellations): "Refused order <id>: a paid
//      order is cancelled only with its refunds: payment P of 263.00 is
//      refunded 0.00";
//   8. each ticket it held that the change left under another order moved
//      with its lines (kots::moved_kot_fault): "Refused kot <id>: a KOT
//      moves only with its lines: line L is under order O1, not O2".
//   9. each of its tickets that the change brought, or that held a line
//      before it, holds a line while it is open for the kitchen
//      (kots::empty_kot_fault): "Refused kot <id>: a ticket holds what it is
//      to cook: K-T3-011 is ready with no line".
// An order the change created is judged by 2 to 7 and 9; the screen has checked
// that it is the sender's (push_checks.hpp).
//
// For every held order whose bill the change moved, its charges, net of
// their reversals, stay within the bill: "Refused order <id>: a charge is
// at most its order's bill: ...".
//
// For every customer whose ledgers the change added rows to
// (note_ledgers, judge_ledgers), each ledger walked whole as it stands
// after the change, every held row again at its own place, wherever the
// added rows are dated:
//   - credit: "Refused customer <id>: a payment never takes the balance
//     below zero: ...", "... a balance is the running sum of its ledger:
//     ..."; each order a charge names: "Refused order <id>: a charge is at
//     most its order's bill: ...";
//   - points: "Refused customer <id>: a redemption or expiry is at most
//     what is held: ...", where the sender took more than was held beside
//     its own takings (loyalty::check_points_of_till): the takings of two
//     tills apart that leave her ledger below zero are kept, her points
//     owed, each till's takings counted by who wrote them (the terminal
//     whose change or push brought a row); each order an earn, a restore or
//     a reversal names: "Refused order <id>: an earn is at most what the
//     programme gives on its order's bill: ...", "... a restore gives back
//     at most what its order redeemed: ...", "... a reversal takes back at
//     most what its order gave: ..."; each order a restore or a reversal
//     names stands undone, held or in the change: "Refused order <id>: a
//     reversal or restore goes only with the refund or cancellation that
//     causes it: order <id> has none";
//   - each coupon use: "Refused coupon_usage <id>: a coupon's use names a
//     coupon that exists: ...".
//
// The orders are read a set at a time, each read one look-up of all their
// ids (the orders' key, the indexes of lines, tax rows, tickets, payments
// and refunds on their order and payment), and each order is billed once
// with nothing written, whatever the size of the store. A customer's
// ledgers are read once each, by the indexes on their customer.
//
// Runs on the caller's connection, inside the caller's transaction.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
  std::vector<std::string> kots;   // the ids of the tickets it held
  std::vector<std::string> refunds;  // the ids of its refunds and its payments' refunds
  std::vector<std::pair<std::string, std::string>> line_tickets;  // each line's tickets: line, ticket
  std::string tax_rows;            // its tax rows' codes, rates and amounts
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

// A customer as they stood before a received change.
struct NotedCustomer {
  bool held = false;
  bool balance_was_sum = false;  // credit_balance was what the credit ledger summed to
  std::int64_t points = 0;        // loyalty_points
  std::int64_t points_summed = 0;  // what the points ledger summed to
};
// The ledger rows a received change may add, noted before it is applied:
// those of its rows not held yet, and the customers they name.
struct NotedLedgers {
  std::set<std::string> credit;  // credit_transactions ids
  std::set<std::string> points;  // loyalty_transactions ids
  std::set<std::string> coupon_uses;
  std::map<std::string, NotedCustomer> customers;
  std::string sender;  // the terminal whose change brought them
  bool empty() const { return credit.empty() && points.empty() && coupon_uses.empty(); }
};
// Errors: the database's.
Result<NotedLedgers> note_ledgers(db::Connection& conn, const FullSyncBundle& rows);

// The ledger rules above over each customer, order and coupon use that the
// noted rows left added. The first refusal, or the database's error.
Status judge_ledgers(db::Connection& conn, const NotedLedgers& noted);

// What the primary owes once it has taken a received change in: each earn
// or redemption of `points_rows` (ids of points rows, those held now
// counted) whose order was refunded or cancelled here before it came is
// taken back or given back in the share that order's undoing reached
// (loyalty::take_back_what_came_late), written as the primary's own change
// so that every till takes it from the primary's log: what a refund takes
// back follows the earn whenever it arrives. Run outside db::ReceivedWrites,
// in the change's transaction or in one of its own. Errors: the database's,
// the steps'.
Status take_back_what_came_late(db::Connection& conn, const std::set<std::string>& points_rows);

}  // namespace tavolyn::sync::full_sync
