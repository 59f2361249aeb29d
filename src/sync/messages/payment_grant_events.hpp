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
//   payment_response {"requestId","granted","remaining"[,"heldBy","waitSeconds"]}
//
// "grandTotal" is the bill as the asking till holds it: a till that raised
// the bill a moment ago may be asking before its rows reach the primary.
// "remaining" is what the primary counts the bill still owes before this
// payment (the bill, less its completed payments and the grants not yet
// seen); refusing an amount beyond the bill's balance (the bill less its
// completed payments), that balance. A refusal for what other terminals'
// grants hold names them in "heldBy", with "waitSeconds" until enough of
// them end; an older primary sends neither, and an older client reads the
// refusal by "remaining" alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  std::optional<std::vector<std::string>> held_by{};
  std::optional<std::int64_t> wait_seconds{};
};

template <class = void>
constexpr auto json_record(std::type_identity<PaymentResponseEvent>) {
  using namespace tavolyn::json;
  using E = PaymentResponseEvent;
  return record<E>("PaymentResponseEvent", field("requestId", &E::request_id), field("granted", &E::granted),
                   field("remaining", &E::remaining), field("heldBy", &E::held_by).skip_if_absent().defaults_to_empty(),
                   field("waitSeconds", &E::wait_seconds).skip_if_absent().defaults_to_empty());
}

}  // namespace tavolyn::sync
