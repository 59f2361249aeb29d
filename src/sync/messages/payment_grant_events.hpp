#pragma once
// A client's ask to the primary before it takes a payment on an order, and
// the primary's answer. The primary is the one arbiter of what a bill still
// owes while it can be reached: it answers from its own copy of the order
// and the payments it has granted and not yet seen arrive, so that two tills
// paying one bill at the same instant are never both told yes. Control
// messages: never logged, never queued (a payment asked for on a link that
// went down is decided on the till's own copy instead).
//
//   payment_request  {"requestId","orderId","terminalId","idempotencyKey","amount","grandTotal"}
//   payment_response {"requestId","granted","remaining"}
//
// "grandTotal" is the bill as the asking till holds it: a till that raised
// the bill a moment ago may be asking before its rows reach the primary.
// "remaining" is what the primary counts the bill still owes before this
// payment (the bill, less its completed payments and the grants not yet
// seen), whether it grants or refuses.

#include <string>
#include <string_view>

#include "json/record.hpp"

namespace tavolyn::sync {

struct PaymentRequestEvent {
  static constexpr std::string_view kType = "payment_request";
  static constexpr std::string_view kAlternative = "PaymentRequest";
  std::string request_id;
  std::string order_id;
  std::string terminal_id;
  std::string idempotency_key;
  double amount = 0;
  double grand_total = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentRequestEvent>) {
  using namespace tavolyn::json;
  using E = PaymentRequestEvent;
  return record<E>("PaymentRequestEvent", field("requestId", &E::request_id), field("orderId", &E::order_id),
                   field("terminalId", &E::terminal_id), field("idempotencyKey", &E::idempotency_key),
                   field("amount", &E::amount), field("grandTotal", &E::grand_total));
}

struct PaymentResponseEvent {
  static constexpr std::string_view kType = "payment_response";
  static constexpr std::string_view kAlternative = "PaymentResponse";
  std::string request_id;
  bool granted = false;
  double remaining = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentResponseEvent>) {
  using namespace tavolyn::json;
  using E = PaymentResponseEvent;
  return record<E>("PaymentResponseEvent", field("requestId", &E::request_id), field("granted", &E::granted),
                   field("remaining", &E::remaining));
}

}  // namespace tavolyn::sync
