#pragma once
// The rules that a till's credit commands keep on a customer's ledger
// (`credit_transactions`), each stated once here: the credit commands ask
// them before they commit, and the judge of a received change
// (src/sync/full_sync/result_checks.hpp) asks them of every customer whose
// ledger the change wrote, whatever door it came through.
//
// A customer's balance is what their ledger sums to: `credit_balance` is
// kept equal to the sum of the amounts, and a row's `balance_after` is the
// figure its writer saw, which two terminals apart see differently (a
// payment taken on one before the other's charge reached it), so no rule
// reads it. Rows are read in ledger order: by the instant they were written,
// then as stored.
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

namespace tavolyn::credit {

// One ledger row as the rules read it; `added` by the change being judged.
struct LedgerMovement {
  std::string id;
  std::string type;
  double amount = 0;
  bool added = false;
};

// The customer's stored balance is the sum of their ledger
// (`held_to_sum`: it was before the change, or the customer is new; a
// balance some earlier store left apart from its ledger is no change's
// doing): "a balance is the running sum of its ledger: creditBalance -5000.00
// is not the -4706.00 its ledger sums to".
inline constexpr std::string_view kBalanceRule = "a balance is the running sum of its ledger";
// A payment never takes the running sum below zero, as a till refuses a
// payment above the outstanding balance: "a payment never takes the
// balance below zero: payment P of 500.00 leaves -206.00". Every payment of
// the ledger is judged at its own place, wherever the change's rows are
// dated: a payment dated before one already held that leaves the held one
// below zero names the held one. Only a payment's sum is bounded: a till's
// own reversal, void or adjustment may leave the customer owed money.
inline constexpr std::string_view kPaymentRule = "a payment never takes the balance below zero";
// Both over `ledger` in ledger order, as they stand after the change;
// `opening` is what the stored balance held before the change that no
// ledger row explains (a balance some earlier store kept apart from its
// ledger), counted ahead of the first row. `ledger` may be the rows from
// the change's earliest on (ledger_walk.hpp), `ahead` the paise of the rows
// before it, none of them the change's: those rows' running sums are the
// ones they were before the change, which no rule here held against it.
std::optional<std::string> ledger_fault(std::span<const LedgerMovement> ledger, double balance, bool held_to_sum,
                                        double opening = 0, std::int64_t ahead = 0);

// What goes on credit for an order is (part of) its bill, never more: the
// charges naming an order, less the reversals that took them back (a
// payment cancelled, a refund) and with the voids of those reversals, come
// to at most its grand total: "a charge is at most its order's bill: 600.00
// charged on a bill of 294.00". Judged where a charge is made, and wherever
// a received change moves the bill of an order (a till lowers the bill of
// an order only once its credit payment and charge are taken back).
inline constexpr std::string_view kChargeRule = "a charge is at most its order's bill";
std::optional<std::string> charge_fault(double charged, double grand_total);

// What is taken back of an order's credit (its reversals, less the voids
// that undid them) is at most what went on credit for it (its charges), as
// a till reverses only the credit part of what it refunds or cancels: "a
// reversal takes back at most what its order charged: 300.00 taken back of
// 262.50 charged". Judged where a reversal is booked, whichever terminal's
// order it names.
inline constexpr std::string_view kReversalRule = "a reversal takes back at most what its order charged";
std::optional<std::string> reversal_fault(double taken_back, double charged);

// ---- the rules over what is stored ----
// Each on the caller's connection, inside the caller's transaction, after
// the rows it judges are written: the fault (as above), none when the rule
// holds, or the database's error.

// What a customer's stored balance holds beside their ledger, read before
// the rows to judge are written: the `opening` check_ledger takes.
Result<double> opening_balance(db::Connection& conn, std::string_view customer_id);
// The customer's ledger as it stands, from the earliest row of `added` (the
// ids of the rows the caller wrote) on; `held_to_sum` and `opening` as
// ledger_fault takes them.
Result<std::optional<std::string>> check_ledger(db::Connection& conn, std::string_view customer_id,
                                                const std::set<std::string>& added, bool held_to_sum,
                                                double opening = 0);
// The charges naming `order_id`, net of their reversals, against its stored
// grand total.
Result<std::optional<std::string>> check_charges(db::Connection& conn, std::string_view order_id);
// The reversals naming `order_id`, net of their voids, against its charges.
Result<std::optional<std::string>> check_reversals(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::credit
