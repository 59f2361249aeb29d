#pragma once
// The guard of frozen inventory periods: stock of a business date that a
// frozen period covers is never changed, so a closed period's closing stock
// stays what was counted. Read-only; runs on the caller's connection.

#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::recipes {

inline constexpr const char* kClosedPeriodText =
    "Cannot modify stock in a closed period. Create adjustments in the current period instead.";

// Refuses with kClosedPeriodText when a row of `inventory_periods` covers the
// business date ("YYYY-MM-DD"); succeeds otherwise, also when the count
// cannot be read.
Status ensure_period_open(db::Connection& conn, std::string_view business_date);

}  // namespace tavolyn::recipes
