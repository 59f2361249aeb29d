#pragma once
// Taking back the points an order earned and giving back the points it
// redeemed, when the order (or some of its items) is cancelled, refunded,
// merged away or auto-cancelled; and the repair of cancelled orders whose
// points were never moved.
//
// At most once: every reversal or restore row carries a reference id derived
// from the order ("reversal:<order>", "restore:<order>") or from the order
// and its sorted item ids ("partial_reversal:<order>:<a,b>",
// "partial_restore:<order>:<a,b>"), and a present id turns its step into a
// no-op. What an order gave and took is what the ledger rows naming it say
// (records/loyalty/ledger_rules.hpp, OrderPoints), and each step moves at
// most what is left of it, so no sequence of calls takes back more than its
// earns gave her or gives back more than its redemptions took.
//
// A step gives the redeemed points back before it takes the earned ones, so
// that her running sum never dips on the way, and takes back all it owes
// whatever she holds: points she has spent since she owes (her figure below
// zero), as the till shows.
//
// All run on the caller's locked connection inside the caller's transaction,
// if any. Each step's writes (balance, ledger row, order column) sit in a
// savepoint of their own, so a step that fails leaves nothing half done.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::loyalty {

struct LoyaltyReversalResult {
  std::int32_t points_reversed = 0;
  std::int32_t points_restored = 0;
  double amount_restored = 0;  // currency value of the restored points; 0 when none
};

// The whole order: gives back what it redeemed and has not yet been given
// back (valued at the current rate), then takes back what it earned and has
// not yet been taken back (the lifetime spend falls by the spend those
// points stand for at the customer's current tier). A step that meets a
// problem logs a warning and counts as 0; the operation fails only when the
// settings cannot be read for the restore (the reversal still has its turn).
Result<LoyaltyReversalResult> reverse_order_loyalty(db::Connection& conn, std::string_view order_id);

// Some items of the order: earned points for their value at the current rate
// and tier (within what is left to take back), redeemed points in the share
// their value has in the order's subtotal. The points reversed. Errors: the
// items query, the settings, the balance and order updates
// ("Failed to update customer points for partial reversal: ", ...), the ledger's.
Result<std::int32_t> reverse_order_loyalty_partial(db::Connection& conn, std::string_view order_id,
                                                   const std::vector<std::string>& item_ids);

// One line of a partial refund: how many of its units went back.
struct RefundedUnits {
  std::string order_item_id;
  std::int32_t quantity = 0;
};

// A partial refund's points, under keys that end in ":" + the credit
// note's id: each refund of the same lines takes its own share once, and a
// voided note's share can be found and given back. Called once the note and
// its lines are written: the order's standing notes, this one among them,
// say what share of it is refunded (undone_share), and the refund owes that
// share of what the order earned and redeemed less what the earlier
// refunds moved, so the parts of a bill refunded one after another take
// back and give back what the whole would. A refund of the service or
// packaging charge alone (no `units`) owes its share alike. The points
// reversed; errors as reverse_order_loyalty_partial's.
Result<std::int32_t> reverse_refunded_loyalty(db::Connection& conn, std::string_view order_id,
                                              std::string_view credit_note_id, const std::vector<RefundedUnits>& units);

// What a voided note's refund did to the points, undone: the earned points
// it took back return to the customer, the redeemed points it gave back are
// spent again as far as the balance holds them, and the order's running
// totals fall by as much. Keyed "void:" + the refund's key, so once per
// note (one of a charge alone, with no lines, too); a note refunded before
// the keys named it is matched by its lines.
// The lifetime spend and the tier stay: the refund did not move them.
// Errors: the customer's read, a balance, ledger or order write.
struct NoteLoyaltyGivenBack {
  std::int32_t points_returned = 0;
  std::int32_t points_taken_again = 0;
};
Result<NoteLoyaltyGivenBack> give_back_note_loyalty(db::Connection& conn, std::string_view order_id,
                                                    std::string_view credit_note_id,
                                                    std::string_view credit_note_number,
                                                    const std::vector<std::string>& item_ids);

// Runs the full reversal for every cancelled order with a customer whose
// columns still show points to take back or give back. Errors: the settings',
// "Failed to prepare reconciliation query: ", "Failed to query orders for
// reconciliation: " + the database's text; one order's failure is counted.
Result<models::LoyaltyReversalReconciliation> reconcile_cancelled_order_loyalty(db::Connection& conn);

}  // namespace tavolyn::loyalty
