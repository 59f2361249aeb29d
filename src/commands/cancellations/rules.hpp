#pragma once
// The rules of undoing a sale that need no database: the GST reason code of
// a credit note, whether a reversal is a void or a refund, the worth of a
// refunded line, how a refund and its taxes are shared among the payments
// that paid the order, and how amounts are written into audit details.
// All pure; safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "models/money/credit_note.hpp"
#include "models/orders/projections.hpp"
#include "records/payments/payment_rules.hpp"

namespace tavolyn::cancellations {

// round(x × 100) / 100 with halves away from zero.
double round2(double x);

// The code to store: "01" when none is given; a given code only when it is
// exactly one of "01" to "07", else "Invalid credit note reason code '<code>'.
// Valid codes: ...".
Result<std::string> validate_credit_note_reason_code(const std::optional<std::string>& code);

// "void" when the order's business date is the current business date (same
// text), "refund" otherwise.
std::string refund_type(std::string_view order_business_date, std::string_view current_business_date);

// The kind of a whole-order cancellation that issued `note`: "void" when the
// calendar date of issue (the first ten characters of `createdAt`) is the
// note's original invoice date, "refund" otherwise.
std::string cancellation_kind(const models::CreditNote& note);

// The refunded units of one line, worth `gross` as the bill priced them
// (with or without their tax, as the bill's prices are). Nothing is rounded.
struct LineAmounts {
  double gross = 0;
  double tax = 0;
  double subtotal = 0;
  double total = 0;
};
LineAmounts refund_line_amounts(double gross, double tax_rate, bool tax_inclusive);

// What `quantity` of a line's `line_quantity` units were sold for: their
// share of its stored amount, which its own discount or comp already
// lowered. 0 for a line of no units.
double units_worth(double line_amount, std::int32_t line_quantity, std::int32_t quantity);

// What the customer paid of a bill's worth, as its totals took off what
// she did not pay: the bill discount and the offer come off every line
// alike, in its share of the subtotal, before the tax is worked out (the
// charges keep theirs); the points she redeemed come off the whole bill,
// taxes and charges with it, after it. A refund prices what it gives back
// by the same shares, so that the refunds of every part of a bill come to
// what was paid for it, as a whole refund does.
struct PaidShares {
  double lines = 1;  // of a line's worth, once the discounts are off
  double paid = 1;   // of the worth after the discounts, once the points are off
};
PaidShares paid_shares(const models::OrderBillReductions& bill);

// The methods a cashier may choose to give a refund's money back by.
inline constexpr std::array<std::string_view, 3> kRefundMethods{"cash", "card", "upi"};
// The method chosen, checked before anything is read: none (or an empty
// choice) gives each payment back by its own method; else exactly one of
// kRefundMethods, or "Invalid refund method '<text>'. Valid methods: cash,
// card, upi, or none to give each payment back as it was paid".
Result<std::optional<std::string>> chosen_refund_method(const std::optional<std::string>& chosen);

// A completed payment of the order, oldest first.
struct PaidPayment {
  std::string id;
  double amount = 0;
  std::string method;
  double refunded = 0;  // what earlier refunds gave back of it, where the reader asks
  // The money earlier refunds paid back of it: their amounts with their
  // round-offs (payments::refund_round_off).
  double paid_back = 0;
};

// What earlier refunds left of a payment's value (its amount less its
// `refunded`), in whole paise, never below nothing.
double left_of(const PaidPayment& payment);

// One payment's part of a refund, with its part of each tax component (in
// the components' order).
struct PaymentShare {
  double amount = 0;
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
  std::vector<double> component_taxes;
};

// The method a payment's refund gives its money back by: what was put on
// the customer's account goes back to it ("credit"), whatever the cashier
// chose, so that no bill pays back its credit share twice (in money and off
// the account) and no money is handed out for a bill still owed; every
// other payment by the method chosen (chosen_refund_method), else by its own.
std::string refund_method_of(std::string_view payment_method, const std::optional<std::string>& chosen);

// The refund `refund_total` of an order paid `paid_total` in `payments`:
// every payment but the last gets its rounded proportional share (never more
// than earlier refunds left of it, its amount less its `refunded`) and
// rounded tax parts; the last takes what remains (rounded to the paisa), and
// what it has no room for goes to the earlier ones with room, so the parts
// add up to the figures given while there is room. Empty when `paid_total`
// is not above 0.
std::vector<PaymentShare> spread_refund_over_payments(const std::vector<PaidPayment>& payments, double paid_total,
                                                      double refund_total, double cgst, double sgst, double vat,
                                                      const std::vector<double>& component_taxes);

// The order a note's payment refunds are written in: their payments' own,
// but the line of cash that carries the note's rounding last
// (payments::CashLine::carries), so that the rule sees it beside the note's
// other cash. `cash_of` names the refund of each of `cash`.
std::vector<std::size_t> writing_order(std::size_t refunds, const std::vector<payments::CashLine>& cash,
                                       const std::vector<std::size_t>& cash_of);

// Amounts in audit details: the shortest decimal that reads back the same
// value, no point for whole numbers, never an exponent (50, 12.5, 33.33).
std::string shortest_decimal(double x);
// Exactly two decimals (1250.00).
std::string two_decimals(double x);

}  // namespace tavolyn::cancellations
