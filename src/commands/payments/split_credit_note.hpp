#pragma once
// The GST credit note and the payment refund that document one share of a
// split payment taken back while other payments of the order remain. The
// cancelled amount is split into its taxes in proportion to the order's
// totals; the refund is a "void" on the order's own business day and a
// "refund" on any other day.
//
// Runs on the caller's connection inside the cancellation's transaction:
// on an error the caller rolls back, which also gives back the credit note
// number.

#include <optional>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/orders/projections.hpp"

namespace tavolyn::payments {

struct CancelledShare {
  std::string payment_id;
  double amount = 0;
  std::string method;
};

// The order as the cancellation reads it (NULL amounts as 0, NULL texts empty).
using OrderForCancellation = models::OrderPaymentCancellation;

// Errors: the credit note counter's, "Failed to create split payment credit
// note: ", "Failed to insert CN tax breakdown: ", "Failed to create payment
// refund: ", "Failed to insert payment refund tax breakdown: " + the
// database's text. Returns the credit note number.
Result<std::string> issue_split_payment_credit_note(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor, const CancelledShare& payment,
                                                    const OrderForCancellation& order,
                                                    const std::optional<std::string>& reason,
                                                    const std::string& called_at);

}  // namespace tavolyn::payments
