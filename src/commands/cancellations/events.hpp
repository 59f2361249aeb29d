#pragma once
// The event that undoing an order announces to this terminal's screens.

#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::cancellations {

// A delivery order taken at the till was cancelled; the screens tell the
// rider's desk. Keys go out in field order.
inline constexpr const char* kOrderDeliveryCancelledEvent = "order:delivery_cancelled";
struct OrderDeliveryCancelledPayload {
  std::string order_id;
  std::string order_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::string cancel_reason;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderDeliveryCancelledPayload>) {
  using namespace tavolyn::json;
  using E = OrderDeliveryCancelledPayload;
  return record<E>("OrderDeliveryCancelledPayload", field("orderId", &E::order_id),
                   field("orderNumber", &E::order_number), field("customerName", &E::customer_name),
                   field("customerPhone", &E::customer_phone), field("cancelReason", &E::cancel_reason));
}

}  // namespace tavolyn::cancellations
