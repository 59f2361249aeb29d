/*
 * Reads Zomato event types and gives their texts from one table, so the wire texts accepted and
 * written stay the same. JSON text is parsed into a Value, which read_tree matches to a table
 * index; that index, cast, is the enum value.
 */
#include "models/aggregator/zomato.hpp"

#include <array>

namespace tavolyn::models {
namespace {

struct EventTypeText {
  std::string_view text;
  std::string_view name;
};
// Rows stand in the order of the enumerators, because the enum value is the index: RiderArrived is
// 3 and finds the fourth row.
constexpr std::array<EventTypeText, 6> kEventTypes{{
    {"order_relay", "OrderRelay"},
    {"order_cancelled", "OrderCancelled"},
    {"rider_assigned", "RiderAssigned"},
    {"rider_arrived", "RiderArrived"},
    {"order_picked", "OrderPicked"},
    {"order_delivered", "OrderDelivered"},
}};
constexpr std::array<std::string_view, 6> kWireTexts = [] {
  std::array<std::string_view, 6> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = kEventTypes[i].text;
  return t;
}();

}  // namespace

std::string_view zomato_event_type_text(ZomatoEventType type) {
  return kEventTypes[static_cast<std::size_t>(type)].text;
}

std::string_view zomato_event_type_name(ZomatoEventType type) {
  return kEventTypes[static_cast<std::size_t>(type)].name;
}

}  // namespace tavolyn::models

namespace tavolyn::json {

bool Codec<models::ZomatoEventType>::read_tree(TreeReader& t, const Value& v, models::ZomatoEventType& out) {
  int i = detail::read_enum_tree(t, v, models::kWireTexts.data(), models::kWireTexts.size());
  if (i < 0) return false;
  out = static_cast<models::ZomatoEventType>(i);
  return true;
}

bool Codec<models::ZomatoEventType>::read_text(TextReader& r, models::ZomatoEventType& out) {
  int c = r.peek_nonws();
  if (c == TextReader::kEnd) return r.fail_peek(ErrorCategory::Syntax, "EOF while parsing a value");
  // The first character decides: a number or an array is refused here, before anything is parsed.
  if (c != '"' && c != '{') return r.fail_peek(ErrorCategory::Data, "expected value");
  Value v;
  if (!r.parse_value(v)) return false;
  TreeReader t(TreePolicy::SyncPayload);
  if (!read_tree(t, v, out)) return r.fail_consumed(ErrorCategory::Data, std::move(t.error()));
  return true;
}

}  // namespace tavolyn::json
