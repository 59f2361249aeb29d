#pragma once
// The events that order commands announce to this terminal's screens, with
// their payloads. Payload keys go out in field order.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::orders {

// A takeaway or delivery order was handed over (the first time only).
inline constexpr const char* kOrderPickedUpEvent = "order:picked_up";
struct OrderPickedUpPayload {
  std::string order_id;
  std::string picked_up_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderPickedUpPayload>) {
  using namespace tavolyn::json;
  using E = OrderPickedUpPayload;
  return record<E>("OrderPickedUpPayload", field("orderId", &E::order_id), field("pickedUpAt", &E::picked_up_at));
}

// An order's stored rows (its figures, lines, tickets or payments) changed by
// a write on this terminal, whoever made it: a till's command in any window,
// a handheld's or a display's route of the local web server, a platform's
// intake. Raised once the write is committed, so a screen that reads the
// order then finds the change. Another terminal's change, once applied here,
// is raised as "sync:order-updated" instead.
inline constexpr const char* kOrderChangedEvent = "order:changed";
struct OrderChangedPayload {
  std::string order_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderChangedPayload>) {
  using namespace tavolyn::json;
  return record<OrderChangedPayload>("OrderChangedPayload", field("orderId", &OrderChangedPayload::order_id));
}

// The customer of an order that is not eaten in changed after KOTs were printed.
inline constexpr const char* kKotCustomerChangedEvent = "kot:customer_changed";
struct KotCustomerChangedPayload {
  std::string order_id;
  std::string order_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::int32_t kots_reprinted = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotCustomerChangedPayload>) {
  using namespace tavolyn::json;
  using E = KotCustomerChangedPayload;
  return record<E>("KotCustomerChangedPayload", field("orderId", &E::order_id),
                   field("orderNumber", &E::order_number), field("customerName", &E::customer_name),
                   field("customerPhone", &E::customer_phone), field("kotsReprinted", &E::kots_reprinted));
}

// A record as a tree whose keys keep the record's order (json::to_value
// sorts them).
template <class T>
json::Value in_field_order(const T& record) {
  return json::parse(json::to_json(record)).value_or(json::Value());
}

}  // namespace tavolyn::orders
