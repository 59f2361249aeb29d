#pragma once
// The rules that a till's commands keep on an order's money, each stated
// once here, beside the payment records: the payment and refund commands
// keep them as they take money in and give it back, and the judge of a
// received change (src/sync/full_sync/result_checks.hpp) asks them of every
// order the change leaves.
//
// Each rule is a fault: nothing when it holds, else "<rule>: <what breaks
// it>". Pure; safe from any thread.

#include <array>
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

// A refund's round-off: a cash refund is paid in whole rupees as a cash bill
// is, so what leaves the drawer is its amount with the round-off beside it,
// rounded up or down to the rupee (never more than half a rupee up), and
// never more than what earlier refunds left of the payment, which may cut it
// further down, though never below nothing. Every other refund pays its
// amount (round-off 0). The refund commands write only such round-offs, and
// every terminal takes what they write:
// "a refund pays back its amount rounded to the rupee: round-off 0.75 on a
// refund of 131.25" (above half a rupee), "... round-off -131.50 on a refund
// of 131.25" (paying back less than nothing).
inline constexpr std::string_view kRefundRoundOffRule = "a refund pays back its amount rounded to the rupee";
inline constexpr double kMaxRefundRoundUp = 0.50;
std::optional<std::string> refund_round_off_fault(double amount, double round_off);
// The fields of a refund, by their JSON keys, that may lie below 0 (the
// round-off above); every other figure of a refund is 0 or more.
inline constexpr std::array<std::string_view, 1> kRefundFieldsBelowZero{"roundOff"};

}  // namespace tavolyn::payments
