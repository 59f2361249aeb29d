#pragma once
// The rules that a till's loyalty operations keep on a customer's points
// ledger (`loyalty_transactions`), each stated once here: earning,
// redemption, reversal, restore and expiry ask them before their caller
// commits, and the judge of a received change
// (src/sync/full_sync/result_checks.hpp) asks them of every customer whose
// ledger the change wrote.
//
// What a customer holds is what their ledger sums to, read in ledger order
// (by the instant a row was written, then as stored), beside an opening:
// the points the customer's row held before the change that no ledger row
// explains (a balance kept before the ledger was). `loyalty_points` moves
// with every row that joins the ledger, made here or received
// (src/sync/full_sync/import_ledgers.cpp), so the opening stays what it
// was. A row's `balance_after` is the figure its writer saw, which no rule
// reads.
//
// Each rule is a fault: nothing when it holds, else "<rule>: <what breaks
// it>". Pure; safe from any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::loyalty {

// floor(x) as a point count: NaN is 0, the 32-bit range clamps.
std::int32_t points_of(double x);

// One ledger row as the rules read it; `added` by the change being judged.
struct PointsMovement {
  std::string id;
  std::string type;  // "earn", "redeem", "expire", "reversal", "restore"
  std::int64_t points = 0;
  bool added = false;
};

// A row that takes points (a redemption, an expiry) takes at most what is
// held just before it, as a till never takes a balance below zero: "a
// redemption or expiry is at most what is held: redeem R takes 100 points
// of 50 held". Over the whole of `ledger` in ledger order, after the
// change: no running sum falls below zero where the change's rows lowered
// it, wherever in the ledger they are dated, so that a row dated back before
// one already held refuses the change at the held row's place. A running
// sum below zero that the change's rows do not lower (an earlier store's) is
// left to stand. A reversal takes back what its order gave, spent or not:
// where she spent it since, it leaves her owing (below zero), so it is held
// to its order (reversal_fault) and never faults here itself, though the
// takings after it find the less it leaves.
inline constexpr std::string_view kTakenRule = "a redemption or expiry is at most what is held";
std::optional<std::string> taken_fault(std::span<const PointsMovement> ledger, std::int64_t opening);

// The most the programme gives on a bill: floor(floor(bill x points per
// rupee) x the greatest multiplier of any tier, 1 at least). The tier a
// customer stood in when they earned is not kept, so the bound is that of
// the highest; the switch of the programme is not read either, so that an
// earn made while it was on is still bounded, never refused, once it is off.
std::int64_t most_earned(const models::LoyaltySettings& settings, double greatest_multiplier, double bill);

// The earns naming an order come to at most what the programme gives on its
// bill: "an earn is at most what the programme gives on its order's bill:
// 9999949 points on a bill of 263.00, at most 52".
inline constexpr std::string_view kEarnRule = "an earn is at most what the programme gives on its order's bill";
std::optional<std::string> earn_fault(std::int64_t earned, std::int64_t most, double bill);

// The restores naming an order give back at most what it redeemed, and the
// voids of its refunds spend again no more than those gave back (OrderPoints
// below): "a restore gives back at most what its order redeemed: 500 points
// of 0", "...: its voids take again 5 points it never gave back".
inline constexpr std::string_view kRestoreRule = "a restore gives back at most what its order redeemed";
std::optional<std::string> restore_fault(std::int64_t given_back, std::int64_t redeemed);

// The reversals naming an order take back at most what its earns gave, as a
// till takes back only what a refunded or cancelled order earned, and the
// voids of its refunds return no more than those took back: "a reversal
// takes back at most what its order gave: 60 points of 52", "...: its voids
// give back 5 points it never took back".
inline constexpr std::string_view kReversalRule = "a reversal takes back at most what its order gave";
std::optional<std::string> reversal_fault(std::int64_t taken_back, std::int64_t earned);

// ---- what an order's points owe once it is undone ----

// An order's points as the ledger rows naming it stand: what its earns gave
// her and its redemptions took, and how much of each its reversals took
// back and its restores gave back. A voided refund's rows count as what
// they undo: the restore that returns what a refund took back
// ("void:partial_reversal:...") lowers what was taken back, the reversal
// that spends again what it gave back ("void:partial_restore:...") lowers
// what was given back.
struct OrderPoints {
  std::int64_t earned = 0;
  std::int64_t redeemed = 0;
  std::int64_t taken_back = 0;
  std::int64_t given_back = 0;
};
Result<OrderPoints> order_points(db::Connection& conn, std::string_view order_id);

// How much of the order its undoing reached: all of it once it is cancelled
// (refunded whole, cancelled, merged away); else what its credit notes
// still standing gave back (each in the whole paise it paid back), over
// the bill as it was paid (after its
// discounts and the points it redeemed, before a round-off up, which only
// the refund that leaves nothing of it gives back), at most all; nothing
// without either. The bill earned its points whole, its taxes and charges
// with it, and a refund gives back its share of them alike, as paid.
Result<double> undone_share(db::Connection& conn, std::string_view order_id);

// What `share` of the order owes beside what its undoing moved already:
// floor(earned x share) less what was taken back, floor(redeemed x share)
// less what was given back, neither below nothing nor beyond what is left
// of either. The shares of the parts of a bill refunded one after another
// come to the whole, so a bill refunded whole, in one go or in parts,
// takes back all it gave and gives back all it took.
struct PointsOwed {
  std::int64_t take = 0;
  std::int64_t give = 0;
};
PointsOwed points_owed(const OrderPoints& points, double share);

// ---- the rules over what is stored ----
// Each on the caller's connection, inside the caller's transaction, after
// the rows it judges are written: the fault, none when the rules hold, or
// the database's error.

// What a customer holds beside their ledger, read before the rows to judge
// are written: the points of their row that no ledger row explains.
Result<std::int64_t> opening_points(db::Connection& conn, std::string_view customer_id);
// taken_fault over the customer's ledger as it stands, from the earliest
// row of `added` (the ids of the rows the caller wrote) on
// (records/ledger_walk.hpp).
Result<std::optional<std::string>> check_points(db::Connection& conn, std::string_view customer_id,
                                                const std::set<std::string>& added, std::int64_t opening);
// Two tills cut off from each other can each take what she held when they
// parted (a redemption of her last points on each), and her ledger then
// runs below zero though neither took more than it held: the points of
// tills apart overdrawn, kept and shown as owed, as two tills' payments of
// one bill are kept as overpaid. So the judge of a change that one till
// sent, where check_points finds a fault, asks this: taken_fault over the
// whole ledger as it stands, leaving out the rows that take points (below
// zero) that another terminal than `till` wrote, which that till did not
// hold when it took its own. Who wrote a row is where it came from, never
// what it names: the terminal whose link or push brought it (the import
// keeps it as the row's `terminal_id`), this terminal for its own; a row
// stored before rows kept their writer counts as its order's terminal's. A
// till still takes no more than the points given (every earn and restore)
// less what it took itself, its reversals among them.
Result<std::optional<std::string>> check_points_of_till(db::Connection& conn, std::string_view customer_id,
                                                        const std::set<std::string>& added, std::int64_t opening,
                                                        std::string_view till);
// earn_fault, restore_fault and reversal_fault over the rows naming
// `order_id` (order_points), against its stored bill, the programme's rate
// and its tiers' greatest multiplier.
Result<std::optional<std::string>> check_order_points(db::Connection& conn, std::string_view order_id);

// A reversal or a restore goes only with what undoes its order, held or
// written beside it: a refund of it (a credit note), its cancellation (the
// order cancelled, a line or a ticket of it cancelled), a cancelled payment
// of it: "a reversal or restore goes only with the refund or cancellation
// that causes it: order o3 has none".
inline constexpr std::string_view kUndoneRule =
    "a reversal or restore goes only with the refund or cancellation that causes it";
Result<std::optional<std::string>> check_order_undone(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::loyalty
