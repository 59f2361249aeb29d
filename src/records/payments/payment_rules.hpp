#pragma once
// The rules that a till's commands keep on an order's money, each stated
// once here, beside the payment records: the payment and refund commands
// keep them as they take money in and give it back, and the judge of a
// received change (src/sync/full_sync/result_checks.hpp) asks them of every
// order the change leaves.
//
// Each rule is a fault: nothing when it holds, else "<rule>: <what breaks
// it>". Pure; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tavolyn::payments {

// Each till's completed payments on an order come to no more than its bill;
// `till` empty for the payments that name none (those that stood before
// terminals spoke with credentials of their own), which count as one till of
// their own: "each till's payments stay within the bill: till T2's come to
// 588.00 on a bill of 294.00" ("the payments naming no till come to ...").
// Two tills' payments beyond the bill together are the overpaid clash of
// tills that were apart, kept and raised (overpaid_amount), not a fault.
inline constexpr std::string_view kTillsRule = "each till's payments stay within the bill";
std::optional<std::string> till_takings_fault(std::string_view till, double paid, double grand_total);

// The completed refunds of a payment come to no more than the payment:
// "refunds stay within their payment: 9000000.00 refunded of 294.00".
inline constexpr std::string_view kRefundsRule = "refunds stay within their payment";
std::optional<std::string> refunds_fault(double refunded, double amount);

}  // namespace tavolyn::payments
