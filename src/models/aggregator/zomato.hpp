#pragma once
// The bodies Zomato posts to its webhook: a new order, a cancellation, and
// news of the rider or the delivery. Input only: read once from the request
// body, handed to the order mapper, dropped.
//
// Every body is read whole with json::from_json<T>(body) by the platforms'
// reading rules (models/aggregator/platform.hpp).
//
// The envelope is read first to choose the record, then the whole body
// again as that record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::models {

// The event every Zomato body names under "event_type": one of the six wire
// texts exactly, or an object of one such key whose value is null. Log lines
// show the name (OrderRelay), not the wire text.
enum class ZomatoEventType : std::uint8_t {
  OrderRelay,
  OrderCancelled,
  RiderAssigned,
  RiderArrived,
  OrderPicked,
  OrderDelivered,
};
std::string_view zomato_event_type_text(ZomatoEventType type);
std::string_view zomato_event_type_name(ZomatoEventType type);

}  // namespace tavolyn::models

namespace tavolyn::json {

// The event type's own reading: a string or a one-key object by the
// enumeration rules; any other value fails with "expected value".
template <>
struct Codec<models::ZomatoEventType> {
  static std::string expected() { return "string or map"; }
  static void write(std::string& out, models::ZomatoEventType v) {
    write_string(out, models::zomato_event_type_text(v));
  }
  static Value to_value(models::ZomatoEventType v) { return Value(models::zomato_event_type_text(v)); }
  static bool read_text(TextReader& r, models::ZomatoEventType& out);
  static bool read_tree(TreeReader& t, const Value& v, models::ZomatoEventType& out);
};

}  // namespace tavolyn::json

namespace tavolyn::models {

struct ZomatoItemVariant {
  std::string id;
  std::string name;
  double price = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoItemVariant>) {
  using namespace tavolyn::json;
  using R = ZomatoItemVariant;
  return record<R>("ZomatoItemVariant", field("id", &R::id), field("name", &R::name),
                   field("price", &R::price).defaults_to(0.0));
}

struct ZomatoItemAddon {
  std::string id;
  std::string name;
  double price = 0;
  std::int32_t quantity = 1;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoItemAddon>) {
  using namespace tavolyn::json;
  using R = ZomatoItemAddon;
  return record<R>("ZomatoItemAddon", field("id", &R::id), field("name", &R::name),
                   field("price", &R::price).defaults_to(0.0), field("quantity", &R::quantity).defaults_to(1));
}

// One order line. Prices are carried as sent: the line total is not checked
// against quantity times unit price, nor adjusted for variant or add-ons.
struct ZomatoOrderItem {
  std::string id;
  std::string name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;
  std::optional<ZomatoItemVariant> variant;
  std::optional<std::vector<ZomatoItemAddon>> addons;
  std::optional<std::string> instructions;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoOrderItem>) {
  using namespace tavolyn::json;
  using R = ZomatoOrderItem;
  return record<R>("ZomatoOrderItem", field("id", &R::id), field("name", &R::name),
                   field("quantity", &R::quantity), field("unit_price", &R::unit_price),
                   field("total_price", &R::total_price), tail_optional("variant", &R::variant),
                   tail_optional("addons", &R::addons), tail_optional("instructions", &R::instructions));
}

struct ZomatoCustomer {
  std::string name;
  std::optional<std::string> phone;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoCustomer>) {
  using namespace tavolyn::json;
  using R = ZomatoCustomer;
  return record<R>("ZomatoCustomer", field("name", &R::name), tail_optional("phone", &R::phone));
}

struct ZomatoDeliveryAddress {
  std::string address_line_1;
  std::optional<std::string> address_line_2;
  std::optional<std::string> landmark;
  std::optional<std::string> city;
  std::optional<std::string> pincode;  // a string; a bare number is refused
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> instructions;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoDeliveryAddress>) {
  using namespace tavolyn::json;
  using R = ZomatoDeliveryAddress;
  return record<R>("ZomatoDeliveryAddress", field("address_line_1", &R::address_line_1),
                   tail_optional("address_line_2", &R::address_line_2), tail_optional("landmark", &R::landmark),
                   tail_optional("city", &R::city), tail_optional("pincode", &R::pincode), tail_optional("latitude", &R::latitude),
                   tail_optional("longitude", &R::longitude), tail_optional("instructions", &R::instructions));
}

// An "order_relay" body. The event type is read (and must be one of the six)
// but not consulted: the envelope has chosen this record already.
struct ZomatoOrderPayload {
  ZomatoEventType event_type = ZomatoEventType::OrderRelay;
  std::string timestamp;
  std::string restaurant_id;
  std::string order_id;
  std::optional<std::string> display_order_id;
  std::string order_type;
  std::string payment_mode;
  double total_amount = 0;
  double subtotal = 0;
  double taxes = 0;
  std::optional<double> delivery_charge;
  std::optional<double> packaging_charge;
  std::optional<double> discount;
  std::vector<ZomatoOrderItem> items;  // may be empty; the intake refuses that
  ZomatoCustomer customer;
  std::optional<ZomatoDeliveryAddress> delivery_address;
  std::optional<std::string> special_instructions;
  std::optional<std::int32_t> expected_prep_time;
  std::optional<std::string> expected_delivery_time;
  std::optional<double> platform_commission;
  std::string placed_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoOrderPayload>) {
  using namespace tavolyn::json;
  using R = ZomatoOrderPayload;
  return record<R>("ZomatoOrderPayload", field("event_type", &R::event_type), field("timestamp", &R::timestamp),
                   field("restaurant_id", &R::restaurant_id), field("order_id", &R::order_id),
                   tail_optional("display_order_id", &R::display_order_id),
                   field("order_type", &R::order_type).defaults_to(kDefaultDeliveryOrderType),
                   field("payment_mode", &R::payment_mode), field("total_amount", &R::total_amount),
                   field("subtotal", &R::subtotal).defaults_to(0.0), field("taxes", &R::taxes).defaults_to(0.0),
                   tail_optional("delivery_charge", &R::delivery_charge), tail_optional("packaging_charge", &R::packaging_charge),
                   tail_optional("discount", &R::discount), field("items", &R::items), field("customer", &R::customer),
                   tail_optional("delivery_address", &R::delivery_address),
                   tail_optional("special_instructions", &R::special_instructions),
                   tail_optional("expected_prep_time", &R::expected_prep_time),
                   tail_optional("expected_delivery_time", &R::expected_delivery_time),
                   tail_optional("platform_commission", &R::platform_commission), field("placed_at", &R::placed_at));
}

// What every Zomato body is read as first: its event type; the rest skipped.
struct ZomatoEventEnvelope {
  ZomatoEventType event_type = ZomatoEventType::OrderRelay;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoEventEnvelope>) {
  using namespace tavolyn::json;
  using R = ZomatoEventEnvelope;
  return record<R>("EventEnvelope", field("event_type", &R::event_type));
}

// An "order_cancelled" body. Its one optional field stands before the
// required "cancelled_at", so an array form needs all seven values.
struct ZomatoCancellationPayload {
  ZomatoEventType event_type = ZomatoEventType::OrderCancelled;
  std::string timestamp;
  std::string restaurant_id;
  std::string order_id;
  std::string reason;
  std::optional<std::string> reason_code;
  std::string cancelled_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoCancellationPayload>) {
  using namespace tavolyn::json;
  using R = ZomatoCancellationPayload;
  return record<R>("ZomatoCancellationPayload", field("event_type", &R::event_type),
                   field("timestamp", &R::timestamp), field("restaurant_id", &R::restaurant_id),
                   field("order_id", &R::order_id), field("reason", &R::reason),
                   tail_optional("reason_code", &R::reason_code), field("cancelled_at", &R::cancelled_at));
}

// A "rider_assigned", "rider_arrived", "order_picked" or "order_delivered" body.
struct ZomatoRiderPayload {
  ZomatoEventType event_type = ZomatoEventType::RiderAssigned;
  std::string timestamp;
  std::string restaurant_id;
  std::string order_id;
  std::optional<std::string> rider_name;
  std::optional<std::string> rider_phone;
  std::optional<std::string> estimated_arrival;
};
template <class = void>
constexpr auto json_record(std::type_identity<ZomatoRiderPayload>) {
  using namespace tavolyn::json;
  using R = ZomatoRiderPayload;
  return record<R>("ZomatoRiderPayload", field("event_type", &R::event_type), field("timestamp", &R::timestamp),
                   field("restaurant_id", &R::restaurant_id), field("order_id", &R::order_id),
                   tail_optional("rider_name", &R::rider_name), tail_optional("rider_phone", &R::rider_phone),
                   tail_optional("estimated_arrival", &R::estimated_arrival));
}

}  // namespace tavolyn::models
