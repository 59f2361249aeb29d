#pragma once
// What an outbound event's `payload` column holds, one record per event
// type, written compactly with the keys in field order (an absent value as
// null) and read back only by the event processor.
//
// Reading (read_event_payload): the whole text is one JSON value; an object
// with its keys in any order, unknown keys skipped, a known key twice or a
// required one missing refused by name; optional keys may be null or absent.
// An array of the values in field order is read too, every element required.
// The messages name the record ("struct OrderPickedPayload with 2 elements").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace tavolyn::aggregator {

inline constexpr std::string_view kOrderAcceptedEvent = "order_accepted";
inline constexpr std::string_view kOrderRejectedEvent = "order_rejected";
inline constexpr std::string_view kOrderReadyEvent = "order_ready";
inline constexpr std::string_view kOrderPickedEvent = "order_picked";
inline constexpr std::string_view kOutletStatusChangedEvent = "outlet_status_changed";
inline constexpr std::string_view kItemAvailabilityChangedEvent = "item_availability_changed";

// "order_accepted": the preparation time promised to the platform, none for
// an automatic acceptance (the client's default is sent then).
struct OrderAcceptedPayload {
  std::string platform_order_id;
  std::string pos_order_id;
  std::optional<std::uint32_t> prep_time_mins;
  bool operator==(const OrderAcceptedPayload&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderAcceptedPayload>) {
  using namespace tavolyn::json;
  using P = OrderAcceptedPayload;
  return record<P>("OrderAcceptedPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id), field("prepTimeMins", &P::prep_time_mins));
}

// "order_rejected": no POS order when the platform's order was refused
// before one was booked.
struct OrderRejectedPayload {
  std::string platform_order_id;
  std::optional<std::string> pos_order_id;
  std::string reason;
  bool operator==(const OrderRejectedPayload&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderRejectedPayload>) {
  using namespace tavolyn::json;
  using P = OrderRejectedPayload;
  return record<P>("OrderRejectedPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id), field("reason", &P::reason));
}

// "order_ready" and "order_picked": the same two keys, two records so that
// the messages say which notice failed to read.
struct OrderReadyPayload {
  std::string platform_order_id;
  std::string pos_order_id;
  bool operator==(const OrderReadyPayload&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderReadyPayload>) {
  using namespace tavolyn::json;
  using P = OrderReadyPayload;
  return record<P>("OrderReadyPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id));
}

struct OrderPickedPayload {
  std::string platform_order_id;
  std::string pos_order_id;
  bool operator==(const OrderPickedPayload&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderPickedPayload>) {
  using namespace tavolyn::json;
  using P = OrderPickedPayload;
  return record<P>("OrderPickedPayload", field("platformOrderId", &P::platform_order_id),
                   field("posOrderId", &P::pos_order_id));
}

// "outlet_status_changed": the status as any text; the processor folds its
// case and refuses what is not "open", "closed" or "busy". The reason stays
// here: no platform's call carries one.
struct OutletStatusChangedPayload {
  std::string status;
  std::optional<std::string> reason;
  bool operator==(const OutletStatusChangedPayload&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<OutletStatusChangedPayload>) {
  using namespace tavolyn::json;
  using P = OutletStatusChangedPayload;
  return record<P>("OutletStatusChangedPayload", field("status", &P::status), field("reason", &P::reason));
}

// "item_availability_changed": nothing here queues one; a row of the type
// can arrive with a full sync from another terminal.
struct ItemAvailabilityPayload {
  std::string platform_item_id;
  std::string local_item_id;
  bool available = false;
  bool operator==(const ItemAvailabilityPayload&) const = default;
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemAvailabilityPayload>) {
  using namespace tavolyn::json;
  using P = ItemAvailabilityPayload;
  return record<P>("ItemAvailabilityPayload", field("platformItemId", &P::platform_item_id),
                   field("localItemId", &P::local_item_id), field("available", &P::available));
}

// The payload text read as P; the reader's message when it does not read.
template <class P>
Result<P> read_event_payload(std::string_view text) {
  return json::from_json<P>(text);
}

}  // namespace tavolyn::aggregator
