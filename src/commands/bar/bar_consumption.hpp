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

namespace tavolyn::bar {

// One `bottle_pours` row.
struct SyncBottlePour {
  std::string id;
  std::string open_bottle_id;
  std::optional<std::string> order_item_id;
  double quantity_ml = 0;
  std::string pour_type;
  double balance_after_ml = 0;
  std::optional<std::string> created_by;
  std::string created_at;
};
constexpr auto json_record(std::type_identity<SyncBottlePour>) {
  using namespace tavolyn::json;
  using P = SyncBottlePour;
  return record<P>("SyncBottlePour", field("id", &P::id), field("openBottleId", &P::open_bottle_id),
                   field("orderItemId", &P::order_item_id), field("quantityMl", &P::quantity_ml),
                   field("pourType", &P::pour_type), field("balanceAfterMl", &P::balance_after_ml),
                   field("createdBy", &P::created_by), field("createdAt", &P::created_at));
}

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
