/*
 * Describes the webhook bodies as plain structs, each paired with a json_record overload that
 * tells the JSON reader its keys, their order and which may be missing. An order body nests the
 * most: the payload holds order, store, customer, address and payment, the order holds items, and
 * items hold options that can hold further options. The three other events are flat records tied
 * to an order by its id. Field order in each record call matters, as it sets both the array form
 * and which missing key is reported first. Statuses, types and times stay as text here, so their
 * meaning is left to the code that uses the structs.
 */
#pragma once
// The bodies UrbanPiper posts to its webhook, chosen by the request header
// "X-UPR-Event-Type": "order.placed" (UrbanPiperOrderPayload),
// "order.status_change", "order.cancelled" and "rider.status_update". Input
// only, read whole with json::from_json<T>(body) by the platforms' reading
// rules (models/aggregator/platform.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/aggregator/platform.hpp"

namespace tavolyn::models {

// A variant or add-on chosen for a line, or for another option. Only
// `option_type` exactly "variant" marks the line's variant.
struct UrbanPiperItemOption {
  std::string ref_id;
  std::string title;
  double price = 0;
  std::optional<std::string> option_type;
  // The initializer serves a value built in code and defaults_to(1) below serves one read from
  // JSON; keep the two equal. An option sent without a quantity therefore counts once, not zero
  // times.
  std::int32_t quantity = 1;
  // The struct can contain itself because the vector keeps its elements on the heap. The reader's
  // nesting limit bounds how deep a body can take this, but code that walks the options still has
  // to recurse or loop through the levels.
  std::optional<std::vector<UrbanPiperItemOption>> nested_options;
};
// The type_identity parameter is an empty tag that picks the overload by record type. As a
// template, the body is instantiated only when the record is needed.
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperItemOption>) {
  using namespace tavolyn::json;
  using R = UrbanPiperItemOption;
  // Only ref_id and title are required. The array ["v1", "Large"] is complete and gives price 0,
  // quantity 1, no type and no nested options; an explicit null price is refused, while a null
  // option_type is simply absent.
  return record<R>("UrbanPiperItemOption", field("ref_id", &R::ref_id), field("title", &R::title),
                   field("price", &R::price).defaults_to(0.0), tail_optional("option_type", &R::option_type),
                   field("quantity", &R::quantity).defaults_to(1), tail_optional("nested_options", &R::nested_options));
}

// One ordered item. A `total` of 0 or less (or none) means quantity x price.
struct UrbanPiperOrderItem {
  std::string ref_id;
  std::string title;
  std::int32_t quantity = 0;
  double price = 0;
  // With the default of 0, a missing total and a sent 0 look the same, and both call for the
  // computed amount: quantity 2 at price 50 with no total stands for 100.
  double total = 0;
  std::optional<std::vector<UrbanPiperItemOption>> options;
  std::optional<std::string> instructions;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperOrderItem>) {
  using namespace tavolyn::json;
  using R = UrbanPiperOrderItem;
  // Quantity and price have no default here, unlike in an option, so a line without either fails
  // the whole body. A quantity of "2" in quotes fails too.
  return record<R>("UrbanPiperOrderItem", field("ref_id", &R::ref_id), field("title", &R::title),
                   field("quantity", &R::quantity), field("price", &R::price),
                   field("total", &R::total).defaults_to(0.0), tail_optional("options", &R::options),
                   tail_optional("instructions", &R::instructions));
}

struct UrbanPiperCustomer {
  std::string name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperCustomer>) {
  using namespace tavolyn::json;
  using R = UrbanPiperCustomer;
  // The customer's name is required even though the contact details are not: {"phone": "1"} is
  // refused for the missing name.
  return record<R>("UrbanPiperCustomer", field("name", &R::name), tail_optional("phone", &R::phone),
                   tail_optional("email", &R::email));
}

struct UrbanPiperStore {
  // The one store field that must be present; the display name and biz_id may be missing, so code
  // that looks up a store can rely only on this one.
  std::string ref_id;
  std::optional<std::string> name;
  std::optional<std::string> biz_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperStore>) {
  using namespace tavolyn::json;
  using R = UrbanPiperStore;
  return record<R>("UrbanPiperStore", field("ref_id", &R::ref_id), tail_optional("name", &R::name),
                   tail_optional("biz_id", &R::biz_id));
}

struct UrbanPiperDeliveryAddress {
  std::optional<std::string> address_line_1;
  std::optional<std::string> address_line_2;
  std::optional<std::string> landmark;
  std::optional<std::string> city;
  std::optional<std::string> pin;
  // Latitude and longitude are read independently, so one can be present without the other; check
  // both before using them as a point.
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> sub_locality;  // becomes the address's instructions
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperDeliveryAddress>) {
  using namespace tavolyn::json;
  using R = UrbanPiperDeliveryAddress;
  // No field is required, so {} reads as an address that is present but empty. That differs from
  // an order without an address, where the payload's delivery_address itself is empty.
  return record<R>("UrbanPiperDeliveryAddress", tail_optional("address_line_1", &R::address_line_1),
                   tail_optional("address_line_2", &R::address_line_2), tail_optional("landmark", &R::landmark),
                   tail_optional("city", &R::city), tail_optional("pin", &R::pin), tail_optional("latitude", &R::latitude),
                   tail_optional("longitude", &R::longitude), tail_optional("sub_locality", &R::sub_locality));
}

struct UrbanPiperPayment {
  std::optional<std::string> payment_type;  // none: cash on delivery
  std::optional<std::string> payment_status;
  // Stays optional so that "not stated" can be told from a stated 0.
  std::optional<double> total_amount_paid;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperPayment>) {
  using namespace tavolyn::json;
  using R = UrbanPiperPayment;
  return record<R>("UrbanPiperPayment", tail_optional("payment_type", &R::payment_type),
                   tail_optional("payment_status", &R::payment_status), tail_optional("total_amount_paid", &R::total_amount_paid));
}

struct UrbanPiperOrderDetails {
  // Must arrive as a JSON string: "42" is read, the bare number 42 is refused.
  std::string id;
  std::optional<std::string> display_id;
  std::optional<std::string> channel_order_id;
  std::string order_type;
  std::optional<std::string> order_state;
  double order_total = 0;
  // The subtotal and taxes read as 0 when missing, so a missing amount cannot be told from a real
  // zero. The charges, discount and commission below are optionals and keep that difference.
  double order_subtotal = 0;
  double total_taxes = 0;
  std::optional<double> delivery_charges;
  std::optional<double> packaging_charges;
  std::optional<double> discount;
  std::vector<UrbanPiperOrderItem> items;  // may be empty; the intake refuses that
  std::optional<std::string> instructions;
  // A fraction or a value beyond 32 bits, such as 3000000000, is refused and fails the whole body
  // instead of being rounded or cut.
  std::optional<std::int32_t> prep_time;
  std::optional<std::string> delivery_datetime;
  std::optional<double> platform_commission;
  std::string created_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperOrderDetails>) {
  using namespace tavolyn::json;
  using R = UrbanPiperOrderDetails;
  // The required keys are id, order_total, items and created_at. For {"id": "7", "items": []} the
  // error names order_total, the first one missing in this order. As created_at comes last and is
  // required, an array form cannot stop early and must hold all 17 values, with null for the
  // absent optionals.
  return record<R>("UrbanPiperOrderDetails", field("id", &R::id), tail_optional("display_id", &R::display_id),
                   tail_optional("channel_order_id", &R::channel_order_id),
                   field("order_type", &R::order_type).defaults_to(kDefaultDeliveryOrderType),
                   tail_optional("order_state", &R::order_state), field("order_total", &R::order_total),
                   field("order_subtotal", &R::order_subtotal).defaults_to(0.0),
                   field("total_taxes", &R::total_taxes).defaults_to(0.0),
                   tail_optional("delivery_charges", &R::delivery_charges),
                   tail_optional("packaging_charges", &R::packaging_charges), tail_optional("discount", &R::discount),
                   field("items", &R::items), tail_optional("instructions", &R::instructions),
                   tail_optional("prep_time", &R::prep_time), tail_optional("delivery_datetime", &R::delivery_datetime),
                   tail_optional("platform_commission", &R::platform_commission), field("created_at", &R::created_at));
}

// An "order.placed" body.
struct UrbanPiperOrderPayload {
  UrbanPiperOrderDetails order;
  UrbanPiperStore store;
  UrbanPiperCustomer customer;
  std::optional<UrbanPiperDeliveryAddress> delivery_address;
  // Required as an object although each field inside it is optional: "payment": {} is accepted, a
  // body without the key is not.
  UrbanPiperPayment payment;
  std::optional<std::string> channel;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperOrderPayload>) {
  using namespace tavolyn::json;
  using R = UrbanPiperOrderPayload;
  // Keep this order in step with the struct. In the array form the address sits before the
  // required payment, so an order without one needs null in fourth place.
  return record<R>("UrbanPiperOrderPayload", field("order", &R::order), field("store", &R::store),
                   field("customer", &R::customer), tail_optional("delivery_address", &R::delivery_address),
                   field("payment", &R::payment), tail_optional("channel", &R::channel));
}

// An "order.cancelled" body.
struct UrbanPiperCancellationPayload {
  std::string order_id;
  std::optional<std::string> store_ref_id;
  std::string reason;
  std::optional<std::string> reason_code;
  std::optional<std::string> cancelled_by;
  std::optional<std::string> cancelled_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperCancellationPayload>) {
  using namespace tavolyn::json;
  using R = UrbanPiperCancellationPayload;
  // The required reason follows an optional field, so the array form needs a placeholder: ["42",
  // null, "late"] gives order 42, no store and the reason "late".
  return record<R>("UrbanPiperCancellationPayload", field("order_id", &R::order_id),
                   tail_optional("store_ref_id", &R::store_ref_id), field("reason", &R::reason),
                   tail_optional("reason_code", &R::reason_code), tail_optional("cancelled_by", &R::cancelled_by),
                   tail_optional("cancelled_at", &R::cancelled_at));
}

// An "order.status_change" body.
struct UrbanPiperStatusChangePayload {
  std::string order_id;
  std::optional<std::string> store_ref_id;
  // Kept as the text that was sent, so an unknown status does not fail the read; whoever maps it
  // must handle words it does not know.
  std::string new_status;
  std::optional<std::string> previous_status;
  std::optional<std::string> changed_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperStatusChangePayload>) {
  using namespace tavolyn::json;
  using R = UrbanPiperStatusChangePayload;
  // Only order_id and new_status are required. The previous status and the time may be missing, so
  // a handler cannot count on them to put events in order.
  return record<R>("UrbanPiperStatusChangePayload", field("order_id", &R::order_id),
                   tail_optional("store_ref_id", &R::store_ref_id), field("new_status", &R::new_status),
                   tail_optional("previous_status", &R::previous_status), tail_optional("changed_at", &R::changed_at));
}

// A "rider.status_update" body.
struct UrbanPiperRiderPayload {
  std::string order_id;
  std::optional<std::string> store_ref_id;
  std::string rider_status;
  std::optional<std::string> rider_name;
  std::optional<std::string> rider_phone;
  // Like updated_at, held as unparsed text; a number here is refused, not converted.
  std::optional<std::string> eta;
  std::optional<std::string> updated_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<UrbanPiperRiderPayload>) {
  using namespace tavolyn::json;
  using R = UrbanPiperRiderPayload;
  // A body with just order_id and rider_status is valid, so the rider's name and phone may be
  // empty in any update.
  return record<R>("UrbanPiperRiderPayload", field("order_id", &R::order_id),
                   tail_optional("store_ref_id", &R::store_ref_id), field("rider_status", &R::rider_status),
                   tail_optional("rider_name", &R::rider_name), tail_optional("rider_phone", &R::rider_phone),
                   tail_optional("eta", &R::eta), tail_optional("updated_at", &R::updated_at));
}

}  // namespace tavolyn::models
