#pragma once
// The core of the loyalty programme that other families call: its settings
// and the value of redeemed points (records/loyalty/redemption.hpp, which an
// order's bill reads), the tiers, the ledger, earning when a payment settles
// an order and redemption on a new order. Reversal, expiry and the
// read-only standing live beside it (reversal.hpp, expiry.hpp, standing.hpp).
//
// Every balance change writes one ledger row of `loyalty_transactions`, on
// the same connection, so it lands in the caller's transaction. Every
// operation runs on the caller's locked connection and opens no transaction
// of its own: atomicity is the caller's (the payment's savepoint, the order's
// transaction). Time stamps written here are the database's `datetime('now')`
// (UTC). Log lines go to the target `tavolyn_lib::commands::loyalty`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"
#include "records/loyalty/ledger_rules.hpp"
#include "records/loyalty/points_store.hpp"
#include "records/loyalty/redemption.hpp"

namespace tavolyn::loyalty {

using models::LoyaltySettings;
using models::LoyaltyTierUpgrade;
using models::LoyaltyTransaction;

inline constexpr const char* kLogTarget = "tavolyn_lib::commands::loyalty";

// Whether a ledger row carries `reference_id`; a failing query counts as false.
bool loyalty_reference_exists(db::Connection& conn, std::string_view reference_id);

// Appends one ledger row (records/loyalty/points_store.hpp: "lt_" + a new
// UUID, this terminal its writer) and reads it back. Errors:
// "Failed to create loyalty transaction: " (a reference id already present
// among them) or "Failed to fetch created transaction: " + the database's text.
Result<LoyaltyTransaction> record_loyalty_transaction(db::Connection& conn, const LedgerEntry& entry);

// The customer's stored tier ("Bronze" when unreadable) and its points
// multiplier (1.0 when no tier has that name, compared without case). Never fails.
std::pair<std::string, double> lookup_customer_tier(db::Connection& conn, std::string_view customer_id);

// floor(floor(amount x points per rupee) x tier multiplier); 0 for an amount
// not above 0 or with the programme off. Error: the settings'.
Result<std::int32_t> points_for_amount(db::Connection& conn, std::string_view customer_id, double amount);

// Credits the points `amount` earns at the customer's tier, writes an "earn"
// ledger row and the order's `loyalty_points_earned` (replacing it), and
// stamps the customer's loyalty activity; 0 with nothing written when the
// programme is off, the amount is not above 0 or fewer than 1 point results.
// Errors: the settings', "Customer not found: ", "Failed to update customer
// points: ", "Failed to update order points earned: " + the database's text,
// or the ledger's.
Result<std::int32_t> earn_order_loyalty(db::Connection& conn, std::string_view customer_id,
                                        std::string_view order_id, double amount,
                                        const std::optional<std::string>& acting_user);

// Moves the customer to the tier with the greatest threshold at or below the
// lifetime spend ("Bronze" x1 when none qualifies); the change (up or down),
// or nothing when the tier, compared without case, stays. Errors: "Customer
// not found: ", "Failed to update customer tier: " + the database's text.
Result<std::optional<LoyaltyTierUpgrade>> update_customer_tier(db::Connection& conn, std::string_view customer_id);

// Takes `points` from the customer's balance for an order and returns the
// balance left (0, with nothing written, for fewer than 1 point). Does not
// read the settings and does not write the order. Errors: "Insufficient
// points. Available: N, Requested: M", "Customer not found: " + customer id,
// "Failed to update customer points: " / "Failed to fetch updated balance: "
// + the database's text, or a ledger error.
// The points ledger's rules (records/loyalty/ledger_rules.hpp) over the row
// `row_id` just written for the customer, `opening` read before it was:
// "Customer <id>: <fault>" when one breaks.
Status keep_points_rules(db::Connection& conn, std::string_view customer_id, const std::string& row_id,
                         std::int64_t opening);

Result<std::int32_t> redeem_loyalty_points(db::Connection& conn, std::string_view customer_id,
                                           std::string_view order_id, std::int32_t points,
                                           const std::optional<std::string>& acting_user);

}  // namespace tavolyn::loyalty
