#pragma once
// Pouring a bar KOT: for every line, the drink recipe of the ordered item
// and variant, and for every liquor of it the recipe's millilitres times the
// line's quantity poured from the open bottles at the bar location, oldest
// bottle first, opening one sealed bottle whenever none qualifies. Every
// pour is a 'sale' row of bottle_pours, which also marks the order line as
// poured: a line with a pour is never poured again.
//
// A shortage is no error: it ends that ingredient with a warning in
// skippedReasons, and every pour made stays. Errors (no bar location, the
// KOT lines or a recipe's ingredients cannot be read) end the whole
// deduction; the caller rolls back.
//
// Runs on the caller's connection under the caller's lock, inside the
// caller's transaction or savepoint.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "models/bar/bar.hpp"

namespace tavolyn::bar {

// The pours are `bottle_pours` rows, declared with the other bar rows.
using models::SyncBottlePour;

struct BarConsumptionResult {
  std::vector<SyncBottlePour> pours;
  double total_ml_deducted = 0;
  std::int32_t items_processed = 0;
  std::int32_t items_skipped = 0;
  std::vector<std::string> skipped_reasons;
};
template <class = void>
constexpr auto json_record(std::type_identity<BarConsumptionResult>) {
  using namespace tavolyn::json;
  using R = BarConsumptionResult;
  return record<R>("BarConsumptionResult", field("pours", &R::pours),
                   field("totalMlDeducted", &R::total_ml_deducted), field("itemsProcessed", &R::items_processed),
                   field("itemsSkipped", &R::items_skipped), field("skippedReasons", &R::skipped_reasons));
}

inline constexpr const char* kBarLocationMissing =
    "Bar station location not configured. Please set up a bar location in station settings.";

// Times are `clock`'s (the system clock's when none), as local RFC 3339 text.
Result<BarConsumptionResult> deduct_bar_consumption_for_kot(db::Connection& conn, std::string_view kot_id,
                                                            const commands::Clock* clock = nullptr);

// The same in a transaction of its own, rolled back on an error (also when
// its COMMIT fails); the `deduct_bar_consumption` command's operation.
Result<BarConsumptionResult> deduct_bar_consumption_in_transaction(db::Connection& conn, std::string_view kot_id,
                                                                   const commands::Clock* clock = nullptr);

}  // namespace tavolyn::bar
