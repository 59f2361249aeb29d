#pragma once
// What a paid order does to its customer: the order counted in the
// customer's statistics, the loyalty points it earns, and the tier that the
// customer's lifetime spend now reaches.
//
// Every operation runs on the caller's locked connection inside the caller's
// transaction or savepoint and opens none of its own: the payment that calls
// them rolls their writes back together when one fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::customers {

using models::LoyaltyTierUpgrade;

// One more order and `amount` more spent (total and lifetime) on an active
// customer; a missing or deleted customer changes nothing. Not guarded
// against a second call for the same order. Error: the database's text.
Status update_customer_order_stats(db::Connection& conn, std::string_view customer_id, double amount,
                                   SystemTime now);

// The customer's stored tier ("Bronze" when unreadable) and its points
// multiplier (1.0 when unknown). Never fails.
std::pair<std::string, double> lookup_customer_tier(db::Connection& conn, std::string_view customer_id);

// Credits floor(floor(amount x points per rupee) x tier multiplier) points,
// writes an "earn" ledger row and the order's `loyalty_points_earned`; 0 with
// nothing written when the programme is off, the amount is not above 0 or
// fewer than 1 point results. Errors: the settings', "Customer not found: ",
// "Failed to update customer points: ", "Failed to update order points
// earned: " + the database's text, or the ledger's.
Result<std::int32_t> earn_order_loyalty(db::Connection& conn, std::string_view customer_id,
                                        std::string_view order_id, double amount,
                                        const std::optional<std::string>& acting_user);

// Moves the customer to the tier with the greatest threshold at or below the
// lifetime spend ("Bronze" x1 when none qualifies); the change, or nothing
// when the tier (compared without case) stays. Errors: "Customer not found: ",
// "Failed to update customer tier: " + the database's text.
Result<std::optional<LoyaltyTierUpgrade>> update_customer_tier(db::Connection& conn, std::string_view customer_id);

}  // namespace tavolyn::customers
