#pragma once
// Liquor physical counts: sealed bottles counted per item, open bottles read
// in tenths of a bottle, at one storage location. Completion (behind the
// manager PIN) makes the counted values the book values in one
// transaction: the location's sealed bottles, the item's sealed-bottle
// counter and total stock (moved by the same difference, so the total stays
// sealed plus open), the open bottles' contents, and an "adjustment"
// movement of reference type "physical_count" for every difference above
// 0.001 bottles. A food count is not one of these: recording, completing
// and cancelling one here answer "Physical count not found".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/recipes/count_approval.hpp"
#include "commands/recipes/recipes_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/counts.hpp"

namespace tavolyn::recipes {

// "A physical count is already in progress at this location" (of any kind).
Result<models::PhysicalCount> start_physical_count(db::Connection& conn, const commands::Services& services,
                                                   const commands::Actor& actor,
                                                   const commands::StartPhysicalCountInput& input);
// "count_type must be 'sealed' or 'open'", "Stock item not found or not a
// liquor item", "Stock item has no bottle size configured", "tenths_level
// must be between 0 and 10". A line is (count, item, open bottle or none);
// recording it again replaces it.
Result<models::PhysicalCountItem> record_physical_count_item(db::Connection& conn,
                                                             const commands::Services& services,
                                                             const commands::Actor& actor,
                                                             const commands::RecordPhysicalCountItemInput& input);
Status cancel_physical_count(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                             std::string_view count_id);
// "Physical count not found: " + the database's text.
Result<models::PhysicalCountSummary> get_physical_count(db::Connection& conn, const commands::Services& services,
                                                        const commands::Actor& actor, std::string_view count_id);
Result<std::vector<models::PhysicalCount>> get_physical_count_history(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
    const std::optional<commands::PhysicalCountHistoryFilter>& filter);

// Completion, after the approval was read and checked (count_approval.hpp).
Result<models::PhysicalCountSummary> finish_liquor_count_completion(db::Connection& conn,
                                                                    const commands::Services& services,
                                                                    const commands::Actor& actor,
                                                                    CountApproval&& approval);

}  // namespace tavolyn::recipes
