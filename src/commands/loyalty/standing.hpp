#pragma once
// Read-only computations the screens use before anything is written: a
// customer's standing, the points an order would earn, and whether a number
// of points may be redeemed against an order total. They write nothing and
// reserve nothing; they run on the caller's locked connection.

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::loyalty {

// Points, tier (id "tier_bronze" and x1 when the stored name matches no
// tier), progress to the next tier (all three null at the top) and the ten
// newest ledger rows. Works with the programme off. Errors: "Customer not
// found: " + the database's text, or the ledger read's text alone.
Result<models::CustomerLoyalty> build_customer_loyalty(db::Connection& conn, std::string_view customer_id);

// The points the order would earn if it were settled now: on its grand total
// (already net of discounts and redemption) floored at 0, the same base the
// payment earns on. Zeros, x1 and "Bronze" with the programme off. Errors:
// the settings', "Order not found: " + the database's text.
Result<models::PointsPreview> preview_order_points(db::Connection& conn, std::string_view order_id);

// How many of the requested points the order total allows, and their value;
// a refusal is a result with a reason, not an error. Errors: the settings',
// "Customer not found: " + the database's text.
Result<models::RedemptionEligibility> check_redemption_allowed(db::Connection& conn, std::string_view customer_id,
                                                               std::int32_t points_to_redeem, double order_total);

}  // namespace tavolyn::loyalty
