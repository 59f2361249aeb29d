#pragma once
// What pouring a bar KOT took from the open bottles. Until bottle keeping is
// built this pours nothing: it checks that the bar has a stock location,
// skips lines already poured and lines without a drink recipe, and counts
// the lines with a recipe as processed with no pour.
//
// Runs on the caller's connection under the caller's lock, inside the
// caller's transaction or savepoint.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
constexpr auto json_record(std::type_identity<BarConsumptionResult>) {
  using namespace tavolyn::json;
  using R = BarConsumptionResult;
  return record<R>("BarConsumptionResult", field("pours", &R::pours),
                   field("totalMlDeducted", &R::total_ml_deducted), field("itemsProcessed", &R::items_processed),
                   field("itemsSkipped", &R::items_skipped), field("skippedReasons", &R::skipped_reasons));
}

inline constexpr const char* kBarLocationMissing =
    "Bar station location not configured. Please set up a bar location in station settings.";

Result<BarConsumptionResult> deduct_bar_consumption_for_kot(db::Connection& conn, std::string_view kot_id);

}  // namespace tavolyn::bar
