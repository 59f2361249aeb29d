#pragma once
// Projections of the payment tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A payment as a refund gives it back: id, amount and method.
struct PaymentLine {
  std::string id;
  double amount = 0;
  std::string payment_method;
};

constexpr auto json_record(std::type_identity<PaymentLine>) {
  using P = PaymentLine;
  return json::record<P>("PaymentLine", column("id", &P::id), column("amount", &P::amount),
                         column("payment_method", &P::payment_method));
}

// A completed payment with what the refunds that name it already gave back
// (`refunded`, 0 where the query does not ask).
struct RefundablePayment {
  std::string id;
  double amount = 0;
  std::string payment_method;
  double refunded = 0;
};

constexpr auto json_record(std::type_identity<RefundablePayment>) {
  using P = RefundablePayment;
  return json::record<P>("RefundablePayment", column("id", &P::id), column("amount", &P::amount),
                         column("payment_method", &P::payment_method), column("refunded", &P::refunded));
}

}  // namespace tavolyn::models
