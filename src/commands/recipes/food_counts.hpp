#pragma once
// Food physical counts: a stock-take of the non-liquor items at one storage
// location. A count is started (one in progress per location), its lines
// are recorded against what the location holds, and a manager completes it:
// in one transaction every recorded item's location quantity becomes the
// counted quantity, the difference is booked as an "adjustment" movement of
// reference type "physical_count" and the item's total moves by the same
// difference, so the total stays the sum of its locations. An item with no
// stock row at the location holds 0 there, not its whole total.
//
// Times written are local RFC 3339 with the offset; `count_date` and
// `count_time` are the local wall clock. Nothing here emits an event.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/recipes/count_approval.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/inventory/counts.hpp"

namespace tavolyn::recipes {

// Primary terminal only; "A food physical count is already in progress at
// this location".
Result<models::FoodCountSheet> start_food_physical_count(db::Connection& conn, const commands::Services& services,
                                                         const commands::Actor& actor, std::string_view location_id);
// "Physical count not found", "Physical count is not in progress", "This is
// not a food physical count", "Stock item not found or is a liquor item",
// "Quantity cannot be negative". Recording an item again replaces its line.
Result<models::FoodCountEntry> record_food_count_item(db::Connection& conn, const commands::Services& services,
                                                      const commands::Actor& actor, std::string_view count_id,
                                                      std::string_view stock_item_id, double counted_quantity);
// "Food physical count not found".
Result<models::FoodCountSheet> get_food_physical_count(db::Connection& conn, const commands::Services& services,
                                                       const commands::Actor& actor, std::string_view count_id);
Result<std::vector<models::FoodPhysicalCount>> get_food_physical_count_history(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
    const std::optional<std::string>& location_id);
// "Can only cancel in-progress counts"; the lines stay, no stock moves.
Status cancel_food_physical_count(db::Connection& conn, const commands::Services& services,
                                  const commands::Actor& actor, std::string_view count_id);

// Completion, after the approval was read (primary terminal only) and
// checked (count_approval.hpp).
Result<CountApproval> begin_food_count_completion(db::Connection& conn, const commands::Services& services,
                                                  const commands::Actor& actor, std::string_view count_id,
                                                  std::string_view manager_pin);
// The PIN's refusal, the count's state texts, the closed-period guard's
// text, or "Failed to ...: " + the database's text; a failure writes nothing.
Result<models::FoodCountCompletion> finish_food_count_completion(db::Connection& conn,
                                                                 const commands::Services& services,
                                                                 const commands::Actor& actor,
                                                                 CountApproval&& approval);

}  // namespace tavolyn::recipes
