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

// What the completed payments of one method came to.
struct PaymentMethodSum {
  std::string payment_method;
  double total = 0;
};

constexpr auto json_record(std::type_identity<PaymentMethodSum>) {
  using P = PaymentMethodSum;
  return json::record<P>("PaymentMethodSum", column("payment_method", &P::payment_method), column("total", &P::total));
}

// A payment method and its gateway ("" when none).
struct PaymentMethodGateway {
  std::string payment_method;
  std::string gateway_name;
};

constexpr auto json_record(std::type_identity<PaymentMethodGateway>) {
  using P = PaymentMethodGateway;
  return json::record<P>("PaymentMethodGateway", column("payment_method", &P::payment_method), column("gateway_name", &P::gateway_name));
}

// The cash put into and taken out of the drawer over a period.
struct CashEntryTotals {
  double cash_in = 0;
  double cash_out = 0;
};

constexpr auto json_record(std::type_identity<CashEntryTotals>) {
  using P = CashEntryTotals;
  return json::record<P>("CashEntryTotals", column("cash_in", &P::cash_in), column("cash_out", &P::cash_out));
}

}  // namespace tavolyn::models
