/*
 * Prices refunded units, divides the money and its taxes among the payments that covered the
 * order, and settles the codes, methods and number texts that go with them. Nothing is kept
 * between calls. Line pricing stays unrounded; rounding to paise starts where the refund is
 * spread, with left_of capping what a payment can still give. The indices writing_order returns
 * refer to positions in the list of refunds, so that list must not be reordered in between. Bad
 * text comes back as an error, while a line of no units or an order with nothing paid yields zero
 * or an empty result.
 */
#include "commands/cancellations/rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>


namespace tavolyn::cancellations {

double round2(double x) { return std::round(x * 100.0) / 100.0; }

Result<std::string> validate_credit_note_reason_code(const std::optional<std::string>& code) {
  if (!code) return std::string("01");
  const std::string& c = *code;
  // Length is tested before the characters are read, so "" and "1" are refused without indexing
  // past the text; "00" and "08" fail on the second digit.
  if (c.size() == 2 && c[0] == '0' && c[1] >= '1' && c[1] <= '7') return c;
  return err("Invalid credit note reason code '" + c +
             "'. Valid codes: 01 (Sales Return), 02 (Post Sale Discount), 03 (Deficiency in services), 04 "
             "(Correction in Invoice), 05 (Change in POS), 06 (Finalization of Provisional assessment), 07 (Others)");
}

// Compares text, not dates: both must be written in the same format, or one day would count as
// two.
std::string refund_type(std::string_view order_business_date, std::string_view current_business_date) {
  return order_business_date == current_business_date ? "void" : "refund";
}

std::string cancellation_kind(const models::CreditNote& note) {
  std::optional<std::string> issued;
  if (note.created_at.size() >= 10) issued = note.created_at.substr(0, 10);
  // With no invoice date to compare, a note that has a usable issue date is a refund; with both
  // missing they count as equal, hence a void.
  if (!note.original_invoice_date) return issued ? "refund" : "void";
  const std::string& invoice = *note.original_invoice_date;
  return invoice.size() == 10 && issued && *issued == invoice ? "void" : "refund";
}

LineAmounts refund_line_amounts(double gross, double tax_rate, bool tax_inclusive) {
  LineAmounts a;
  a.gross = gross;
  // At 5% an inclusive gross of 105 holds 5 × 105 / 105 = 5 of tax and a subtotal of 100; an
  // exclusive gross of 100 gets 5 added, for a total of 105.
  double divisor = tax_inclusive ? 100.0 + tax_rate : 100.0;
  a.tax = tax_rate * a.gross / divisor;
  a.subtotal = tax_inclusive ? a.gross - a.tax : a.gross;
  a.total = a.tax + a.subtotal;
  return a;
}

double units_worth(double line_amount, std::int32_t line_quantity, std::int32_t quantity) {
  if (line_quantity <= 0) return 0;
  // The whole line is its stored amount itself, not a product that could
  // round a hair away from it.
  if (quantity == line_quantity) return line_amount;
  return line_amount * static_cast<double>(quantity) / static_cast<double>(line_quantity);
}

PaidShares paid_shares(const models::OrderBillReductions& bill) {
  PaidShares shares;
  // The totals capped the discounts at the subtotal and stored them capped.
  const double discounts = std::max(0.0, bill.discount_amount) + std::max(0.0, bill.offer_discount_amount);
  // Subtotal 1000 with 100 of discounts gives 0.9. If points then take 90 and 810 is paid, the
  // second share is 810 / 900 = 0.9, and 1000 × 0.9 × 0.9 is the 810 paid.
  if (bill.subtotal > 0 && discounts > 0) shares.lines = std::max(0.0, 1.0 - discounts / bill.subtotal);
  // The bill's rounding is taken out first, so it doesn't shift the ratio of money to points.
  const double paid = std::max(0.0, bill.grand_total - bill.round_off);
  const double points = std::max(0.0, bill.loyalty_redemption_amount);
  if (points > 0 && paid + points > 0) shares.paid = paid / (paid + points);
  return shares;
}

Result<std::optional<std::string>> chosen_refund_method(const std::optional<std::string>& chosen) {
  if (!chosen || chosen->empty()) return std::optional<std::string>{};
  for (auto method : kRefundMethods) {
    if (*chosen == method) return chosen;
  }
  std::string valid;
  for (auto method : kRefundMethods) valid += std::string(method) + ", ";
  return err("Invalid refund method '" + *chosen + "'. Valid methods: " + valid +
             "or none to give each payment back as it was paid");
}

std::string refund_method_of(std::string_view payment_method, const std::optional<std::string>& chosen) {
  if (payment_method == "credit" || !chosen) return std::string(payment_method);
  return *chosen;
}

// Rounding the difference clears floating-point residue, so a payment refunded in full has exactly
// 0 left.
double left_of(const PaidPayment& payment) { return std::max(0.0, round2(payment.amount - payment.refunded)); }

std::vector<PaymentShare> spread_refund_over_payments(const std::vector<PaidPayment>& payments, double paid_total,
                                                      double refund_total, double cgst, double sgst, double vat,
                                                      const std::vector<double>& component_taxes) {
  std::vector<PaymentShare> out;
  if (!(paid_total > 0)) return out;
  double given = 0, cgst_given = 0, sgst_given = 0, vat_given = 0;
  std::vector<double> component_given(component_taxes.size(), 0.0);
  for (std::size_t i = 0; i < payments.size(); ++i) {
    const double a = payments[i].amount;
    PaymentShare s;
    // What earlier refunds left of it: shares rounded up one after another
    // must not give back a paisa beyond the payment.
    const double room = left_of(payments[i]);
    if (i + 1 < payments.size()) {
      // 100 refunded over three payments of 100 gives 33.33, 33.33 and, as the remainder, 33.34.
      double share = std::round(((refund_total * a) / paid_total) * 100.0) / 100.0;
      s.amount = std::min(room, share);
      double f = a / paid_total;
      s.cgst = round2(cgst * f);
      s.sgst = round2(sgst * f);
      s.vat = round2(f * vat);
      for (std::size_t k = 0; k < component_taxes.size(); ++k) {
        double part = round2(f * component_taxes[k]);
        component_given[k] += part;
        s.component_taxes.push_back(part);
      }
      // Counts the capped amount, not the proportional share, so what a full payment couldn't take
      // passes to the last one.
      given += s.amount;
      cgst_given += s.cgst;
      sgst_given += s.sgst;
      vat_given += s.vat;
    } else {
      // Whole paise, as every share before it: the money given back is never a fraction of a paisa.
      s.amount = round2(std::min(room, refund_total - given));
      // Taxes close by subtraction too: 2.50 over three equal payments is 0.83, 0.83 and 0.84.
      s.cgst = round2(cgst - cgst_given);
      s.sgst = round2(sgst - sgst_given);
      s.vat = round2(vat - vat_given);
      for (std::size_t k = 0; k < component_taxes.size(); ++k) {
        s.component_taxes.push_back(round2(component_taxes[k] - component_given[k]));
      }
    }
    out.push_back(std::move(s));
  }
  // What the last could not take, for it was refunded up to its amount,
  // goes to the earlier ones that still have room, so that the parts add up.
  double short_by = round2(refund_total - given - out.back().amount);
  // Payments of 60 and 40, the second already refunded in full, and a refund of 50: the shares are
  // 30 and 0, then the missing 20 goes to the first, which had 30 left. Only amounts move; the tax
  // parts stay as spread.
  for (std::size_t i = 0; i + 1 < out.size() && short_by > 0; ++i) {
    const double room = round2(payments[i].amount - payments[i].refunded - out[i].amount);
    const double more = std::min(std::max(room, 0.0), short_by);
    out[i].amount = round2(out[i].amount + more);
    short_by = round2(short_by - more);
  }
  return out;
}

std::vector<std::size_t> writing_order(std::size_t refunds, const std::vector<payments::CashLine>& cash,
                                       const std::vector<std::size_t>& cash_of) {
  // Two lists keep the original order within each group: of refunds 0, 1, 2 where 0 carries the
  // rounding, the result is 1, 2, 0.
  std::vector<std::size_t> order, last;
  for (std::size_t i = 0; i < refunds; ++i) {
    bool carries = false;
    for (std::size_t k = 0; k < cash.size() && k < cash_of.size(); ++k) carries = carries || (cash_of[k] == i && cash[k].carries);
    (carries ? last : order).push_back(i);
  }
  order.insert(order.end(), last.begin(), last.end());
  return order;
}

std::string shortest_decimal(double x) {
  // Also catches negative zero, which to_chars would write as "-0".
  if (x == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Ties are rounded by the C library, not by round2; amounts already in whole paise print
// unchanged.
std::string two_decimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

}  // namespace tavolyn::cancellations
