#pragma once
// The reading side of `payments`: one payment, an order's payments, and how
// much of an order is paid. Every function runs on the caller's connection,
// inside whatever lock and transaction the caller holds.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/payment.hpp"

namespace tavolyn::payments {

using models::Payment;
using models::PaymentSummary;

// Two payments' amounts are the same when they differ by less than this.
inline constexpr double kMoneyTolerance = 0.01;

// An amount as messages and log lines write it: exactly two decimals.
std::string amount_text(double amount);

// One payment by id: "Payment not found: " + the database's text ("Query
// returned no rows" for an unknown id). No default replaces a NULL in a
// required column.
Result<Payment> fetch_payment(db::Connection& conn, std::string_view payment_id);

// Every payment of the order, cancelled ones too, oldest first; empty for an
// unknown order. A row that cannot be read: "Failed to parse payments: " + text.
Result<std::vector<Payment>> list_order_payments(db::Connection& conn, std::string_view order_id);

// The sum of the order's completed payments (0 when none); the database's text on failure.
Result<double> completed_total(db::Connection& conn, std::string_view order_id);

// Grand total, paid, remaining and the completed sums per method. "Order not
// found: " + text for an unknown order or a NULL grand total.
Result<PaymentSummary> payment_summary(db::Connection& conn, std::string_view order_id);

}  // namespace tavolyn::payments
