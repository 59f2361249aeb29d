#pragma once
// The texts the intake writes onto a platform order's POS order, decided
// from the incoming order alone, so that every door that books one (the
// webhooks, the simulated receipt) writes the same.
//
// Pure; thread safe.

#include <optional>
#include <string>
#include <string_view>

#include "commands/aggregator/aggregator_args.hpp"
#include "db/seed.hpp"

namespace tavolyn::aggregator {

// The item id of a line whose platform item has no mapping: the placeholder
// menu item seeded in every database, so the line keeps its foreign key.
inline constexpr const char* kUnmappedItemId = db::kPlaceholderMenuId;

// "UNMAPPED: " + the platform's name of the line.
std::string placeholder_item_name(std::string_view platform_name);

// The order's notes: the address line, "Landmark: " + landmark,
// "Instructions: " + the address's instructions, "Order notes: " + the
// special instructions, each when present, joined with " | ". City and
// pincode stay out. The special instructions reach the kitchen also when the
// platform sends no address; nothing at all gives none.
std::optional<std::string> order_notes(const commands::IncomingAggregatorOrder& order);

// A line's notes: "Addons: " + the add-ons joined with ", " (when there are
// any), then the line's own notes, joined with " | "; nothing gives none.
std::optional<std::string> line_notes(const commands::IncomingOrderItem& item);

}  // namespace tavolyn::aggregator
