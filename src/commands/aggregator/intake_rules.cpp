/*
 * Builds the texts written onto a POS order booked from a platform order: the notes functions
 * collect the parts that are present, and joined turns them into one string or none.
 */
#include "commands/aggregator/intake_rules.hpp"

#include <vector>

namespace tavolyn::aggregator {
namespace {

// No separator is added while the text is still empty, so an empty leading part leaves no stray
// bar: "" and "Landmark: Gate 2" give "Landmark: Gate 2".
std::optional<std::string> joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += " | ";
    out += p;
  }
  return out;
}

}  // namespace

std::string placeholder_item_name(std::string_view platform_name) { return "UNMAPPED: " + std::string(platform_name); }

std::optional<std::string> order_notes(const commands::IncomingAggregatorOrder& order) {
  std::vector<std::string> parts;
  if (const auto& a = order.delivery_address) {
    parts.push_back(a->address_line);
    if (a->landmark) parts.push_back("Landmark: " + *a->landmark);
    if (a->instructions) parts.push_back("Instructions: " + *a->instructions);
  }
  if (order.special_instructions) parts.push_back("Order notes: " + *order.special_instructions);
  return joined(parts);
}

std::optional<std::string> line_notes(const commands::IncomingOrderItem& item) {
  std::vector<std::string> parts;
  // An absent list and an empty one both add no part; "Cheese x2" and "Olives" give "Addons:
  // Cheese x2, Olives".
  if (item.addons && !item.addons->empty()) {
    std::string addons = "Addons: ";
    for (std::size_t i = 0; i < item.addons->size(); ++i) {
      if (i > 0) addons += ", ";
      addons += (*item.addons)[i];
    }
    parts.push_back(std::move(addons));
  }
  if (item.notes) parts.push_back(*item.notes);
  return joined(parts);
}

}  // namespace tavolyn::aggregator
