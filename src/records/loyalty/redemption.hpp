#pragma once
// What redeemed loyalty points take off an order's bill: the programme's
// settings and the value of the points. An order's totals read them
// wherever the bill is made again (a command, a received copy of the
// order), so they sit with the order's records; the rest of the programme
// (the ledger, the tiers, earning) is the loyalty family's.
//
// Pure but for the one read of the settings row, on the caller's connection.

#include <cstdint>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"

namespace tavolyn::loyalty {

using models::LoyaltySettings;

// The five loyalty columns of the settings row; the programme is on only when
// `loyalty_enabled` holds 1. No fallbacks: a missing row, a NULL or a value of
// the wrong kind fails with "Failed to get loyalty settings: " + the database's text.
Result<LoyaltySettings> load_loyalty_settings(db::Connection& conn);

// What `points` redeemed points take off an order whose total before the
// redemption is `total_before`: points x rate, capped at the percentage of
// the total and at the total, never negative, rounded to 2 decimals (halves
// away from zero). 0 when fewer than 1 point or the programme is off.
double redemption_value(const LoyaltySettings& settings, std::int32_t points, double total_before);

}  // namespace tavolyn::loyalty
