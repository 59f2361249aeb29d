#pragma once
// The events the delivery-platform intake raises on this terminal's windows,
// with their payloads; keys go out in field order, an absent value as null.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::aggregator {

// A platform order became a POS order.
inline constexpr const char* kAggregatorOrderReceivedEvent = "aggregator-order-received";
// A platform told us of a status or rider change (applied or not).
inline constexpr const char* kAggregatorStatusUpdateEvent = "aggregator-status-update";

// What became of a queued notice to a platform (the event processor's).
inline constexpr const char* kAggregatorEventSentEvent = "aggregator-event-sent";
inline constexpr const char* kAggregatorEventFailedEvent = "aggregator-event-failed";  // given up, not one failed try
// Why a notice was given up untried: the platform cancelled its order first.
inline constexpr const char* kNotSentOrderCancelled = "Not sent: the platform cancelled the order";
// An accepted platform order reached its platform, yet lines of it are in no KOT.
inline constexpr const char* kAggregatorKotCreationFailedEvent = "aggregator-kot-creation-failed";

struct AggregatorEventSent {
  std::int64_t event_id = 0;
  std::string platform;
  std::string event_type;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorEventSent>) {
  using namespace tavolyn::json;
  using E = AggregatorEventSent;
  return record<E>("AggregatorEventSent", field("eventId", &E::event_id), field("platform", &E::platform),
                   field("eventType", &E::event_type));
}

struct AggregatorEventFailed {
  std::int64_t event_id = 0;
  std::string platform;
  std::string event_type;
  std::string error_message;
  std::int32_t attempts = 0;  // as the queue held them when it was given up
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorEventFailed>) {
  using namespace tavolyn::json;
  using E = AggregatorEventFailed;
  return record<E>("AggregatorEventFailed", field("eventId", &E::event_id), field("platform", &E::platform),
                   field("eventType", &E::event_type), field("errorMessage", &E::error_message),
                   field("attempts", &E::attempts));
}

struct AggregatorKotCreationFailed {
  std::string pos_order_id;
  std::string error;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorKotCreationFailed>) {
  using namespace tavolyn::json;
  using E = AggregatorKotCreationFailed;
  return record<E>("AggregatorKotCreationFailed", field("posOrderId", &E::pos_order_id), field("error", &E::error));
}

// A status or rider change for one platform order in the platforms' common
// terms. Applied: "rider_assigned", "rider_arrived", "order_picked",
// "order_delivered", "order_cancelled"; any other `update_type` (one
// platform's "order_ready", "status_changed", "rider_update", or "unknown")
// changes nothing but still reaches the windows.
struct AggregatorStatusUpdate {
  std::string platform;
  std::string platform_order_id;
  std::string update_type;
  std::optional<std::string> rider_name;
  std::optional<std::string> rider_phone;
  std::optional<std::string> estimated_time;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> data;  // the platform's own words: a reason code, a raw new status

  bool operator==(const AggregatorStatusUpdate&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorStatusUpdate>) {
  using namespace tavolyn::json;
  using E = AggregatorStatusUpdate;
  return record<E>("AggregatorStatusUpdate", field("platform", &E::platform),
                   field("platformOrderId", &E::platform_order_id), field("updateType", &E::update_type),
                   field("riderName", &E::rider_name), field("riderPhone", &E::rider_phone),
                   field("estimatedTime", &E::estimated_time), field("cancelReason", &E::cancel_reason),
                   field("data", &E::data));
}

// What the notice of a newly booked platform order shows: the platform's
// number, else ours; "View" only when it was not accepted automatically.
struct AggregatorOrderNotice {
  std::string platform;
  std::string platform_order_id;
  std::optional<std::string> platform_order_number;
  std::string pos_order_id;
  std::string pos_order_number;
  double total_amount = 0;
  std::int32_t item_count = 0;
  bool has_unmapped_items = false;
  bool auto_accepted = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorOrderNotice>) {
  using namespace tavolyn::json;
  using E = AggregatorOrderNotice;
  return record<E>("AggregatorOrderNotice", field("platform", &E::platform),
                   field("platformOrderId", &E::platform_order_id),
                   field("platformOrderNumber", &E::platform_order_number), field("posOrderId", &E::pos_order_id),
                   field("posOrderNumber", &E::pos_order_number), field("totalAmount", &E::total_amount),
                   field("itemCount", &E::item_count), field("hasUnmappedItems", &E::has_unmapped_items),
                   field("autoAccepted", &E::auto_accepted));
}

}  // namespace tavolyn::aggregator
