/*
 * Checks the rules and arithmetic of refunds with literal inputs, calling the functions directly
 * with no database or command runtime. The checks on input return a result that holds either the
 * accepted value or the full error text, and both sides are compared. The calculations return
 * plain numbers, so the tests work out shares, taxes and rounding by hand and compare them to the
 * cent. Most tests walk a table of cases whose label is printed on failure.
 */
#include <gtest/gtest.h>

#include "commands/cancellations/rules.hpp"

namespace tavolyn::cancellations {
namespace {

TEST(CreditNoteReasonCode, OnlyTheSevenTwoDigitCodesPass) {
  EXPECT_EQ(*validate_credit_note_reason_code(std::nullopt), "01");
  for (const char* good : {"01", "04", "07"}) EXPECT_EQ(*validate_credit_note_reason_code(std::string(good)), good);
  // Near misses on each side: too few or too many digits, just outside 01 to 07, empty, and padded
  // with a space. Nothing is trimmed or zero-filled, so "7" is not read as "07".
  for (const char* bad : {"7", "007", "08", "00", "", " 01", "01 "}) {
    auto r = validate_credit_note_reason_code(std::string(bad));
    ASSERT_FALSE(r.ok()) << bad;
    // The rejected text is quoted exactly as it came in, spaces included, and the whole list of
    // codes is part of the message.
    EXPECT_EQ(r.error(), std::string("Invalid credit note reason code '") + bad +
                             "'. Valid codes: 01 (Sales Return), 02 (Post Sale Discount), 03 (Deficiency in "
                             "services), 04 (Correction in Invoice), 05 (Change in POS), 06 (Finalization of "
                             "Provisional assessment), 07 (Others)");
  }
}

// A note is a void when the date at the head of created_at equals the invoice date, and a refund
// otherwise. A missing date takes part in the comparison: a created_at too short to hold a date
// matches an absent invoice date, but a date on one side only is a refund. The match is on the
// full text, so 2025-03-1 does not match 2025-03-14.
TEST(CancellationKind, ComparesTheCalendarDateOfIssueWithTheInvoiceDate) {
  struct Case {
    const char* created_at;
    std::optional<std::string> invoice_date;
    const char* want;
  } cases[] = {
      {"2025-03-14 09:00:00", "2025-03-14", "void"},
      {"2025-03-15 01:00:00", "2025-03-14", "refund"},  // after midnight, before the business day's start
      {"2025-03-14 09:00:00", std::nullopt, "refund"},
      {"short", std::nullopt, "void"},
      {"short", "2025-03-14", "refund"},
      {"2025-03-14 09:00:00", "2025-03-1", "refund"},
  };
  for (const auto& c : cases) {
    models::CreditNote note;
    note.created_at = c.created_at;
    note.original_invoice_date = c.invoice_date;
    EXPECT_EQ(cancellation_kind(note), c.want) << c.created_at << " / " << c.invoice_date.value_or("none");
  }
  EXPECT_EQ(refund_type("2025-03-14", "2025-03-14"), "void");
  EXPECT_EQ(refund_type("2025-03-14", "2025-03-15"), "refund");
}

TEST(RefundLineAmounts, ExclusiveAddsTheTaxInclusiveTakesItOut) {
  // Tax on top of the price: 210 * 5 / 100 = 10.50, so the subtotal stays 210 and the total grows
  // to 220.50.
  auto ex = refund_line_amounts(210.0, 5.0, false);
  EXPECT_DOUBLE_EQ(ex.gross, 210);
  EXPECT_DOUBLE_EQ(ex.tax, 10.5);
  EXPECT_DOUBLE_EQ(ex.subtotal, 210);
  EXPECT_DOUBLE_EQ(ex.total, 220.5);
  // Tax already inside the price: 210 * 5 / 105 = 10, leaving a subtotal of 200, while the total
  // stays at 210.
  auto in = refund_line_amounts(210.0, 5.0, true);
  EXPECT_DOUBLE_EQ(in.tax, 10);
  EXPECT_DOUBLE_EQ(in.subtotal, 200);
  EXPECT_DOUBLE_EQ(in.total, 210);
  auto one = refund_line_amounts(250.0, 5.0, false);
  EXPECT_DOUBLE_EQ(one.total, 262.5);
}

TEST(RefundLineAmounts, UnitsAreWorthTheirShareOfWhatTheLineWasSoldFor) {
  // Three at 40.00 sold for 100.00 after the line's own discount: one is 33.33...
  EXPECT_NEAR(units_worth(100, 3, 1), 100.0 / 3, 1e-12);
  // ... all three exactly the line, a comped line nothing, a line of no units nothing.
  EXPECT_EQ(units_worth(100, 3, 3), 100);
  EXPECT_EQ(units_worth(0, 2, 1), 0);
  // Zero units would otherwise divide by zero.
  EXPECT_EQ(units_worth(50, 0, 1), 0);
}

// The shares of the bill 500.00 less 50.00 discount and 22.50 tax on what is
// left, of which points paid 25.00 (447.50 before its round-off to 448.00).
TEST(PaidShares, TheDiscountsComeOffTheLinesAndThePointsOffWhatIsLeft) {
  struct Case {
    const char* what;
    // Filled by position: subtotal, bill discount, offer, points, total after round-off,
    // round-off.
    models::OrderBillReductions bill;
    // lines is what the discounts leave of the subtotal: (500 - 50) / 500 = 0.9. paid takes the
    // round-off back out of the total first: 448 - 0.50 = 447.50, plus 25 of points is 472.50, so
    // 447.5 / 472.5. A negative round-off is added back: 500 + 0.50 = 500.50. Where there is
    // nothing to divide by, the share is 1.
    double lines, paid;
  } cases[] = {
      {"nothing taken off", {500, 0, 0, 0, 525, 0}, 1, 1},
      {"a bill discount of 50", {500, 50, 0, 0, 473, 0.50}, 0.9, 1},
      {"an offer of 50 does the same", {500, 0, 50, 0, 473, 0.50}, 0.9, 1},
      {"both, as the totals capped them", {500, 30, 20, 0, 473, 0.50}, 0.9, 1},
      {"points of 25 on what the discount left", {500, 50, 0, 25, 448, 0.50}, 0.9, 447.5 / 472.5},
      {"points on a bill rounded down", {500, 0, 0, 25, 500, -0.50}, 1, 500.5 / 525.5},
      {"a discount of the whole subtotal", {500, 500, 0, 0, 0, 0}, 0, 1},
      {"points that paid all of it", {500, 0, 0, 525, 0, 0}, 1, 0},
      {"no subtotal to share a discount over", {0, 10, 0, 0, 40, 0}, 1, 1},
  };
  for (const auto& c : cases) {
    const PaidShares shares = paid_shares(c.bill);
    EXPECT_DOUBLE_EQ(shares.lines, c.lines) << c.what;
    EXPECT_DOUBLE_EQ(shares.paid, c.paid) << c.what;
  }
}

TEST(ChosenRefundMethod, OnlyTheTillsMethodsOrNoneForEachPaymentsOwn) {
  // The * opens the result; the empty optional inside it is a valid answer, meaning that no single
  // method was chosen.
  EXPECT_EQ(*chosen_refund_method(std::nullopt), std::nullopt);
  EXPECT_EQ(*chosen_refund_method(std::string()), std::nullopt);
  for (const char* good : {"cash", "card", "upi"}) EXPECT_EQ(*chosen_refund_method(std::string(good)), good);
  // Matching is exact in case and spacing, and other payment words such as credit or wallet are
  // refused like an unknown one.
  for (const char* bad : {"credit", "bitcoin", "Cash", " cash", "wallet", "complimentary", "aggregator"}) {
    auto r = chosen_refund_method(std::string(bad));
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), std::string("Invalid refund method '") + bad +
                             "'. Valid methods: cash, card, upi, or none to give each payment back as it was paid");
  }
}

TEST(SpreadRefund, EarlierPaymentsRoundAndTheLastTakesTheRest) {
  // 30 and 70 paid, 50 refunded with CGST 1.25: 0.375 rounds up to 0.38.
  auto s = spread_refund_over_payments({{"p1", 30, "cash"}, {"p2", 70, "card"}}, 100, 50, 1.25, 1.25, 0, {1.25, 1.25});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_DOUBLE_EQ(s[0].amount, 15);
  EXPECT_DOUBLE_EQ(s[0].cgst, 0.38);
  // The last payment gets the remainder, 50 - 15 = 35 and 1.25 - 0.38 = 0.87. Rounding its own
  // 0.875 would give 0.88 and make the parts add up to 1.26.
  EXPECT_DOUBLE_EQ(s[1].amount, 35);
  EXPECT_DOUBLE_EQ(s[1].cgst, 0.87);
  EXPECT_DOUBLE_EQ(s[0].component_taxes[1] + s[1].component_taxes[1], 1.25);

  // A whole refund of 400 + 314 with CGST 17: 9.52 and 7.48.
  auto whole = spread_refund_over_payments({{"a", 400, "cash"}, {"b", 314, "card"}}, 714, 714, 17, 17, 0, {17, 17});
  EXPECT_DOUBLE_EQ(whole[0].cgst, 9.52);
  EXPECT_DOUBLE_EQ(whole[1].cgst, 7.48);
  EXPECT_DOUBLE_EQ(whole[1].sgst, 7.48);

  // Three equal payments on CGST 10: 3.33, 3.33, 3.34.
  auto three = spread_refund_over_payments({{"a", 10, "x"}, {"b", 10, "x"}, {"c", 10, "x"}}, 30, 30, 10, 0, 0, {});
  EXPECT_DOUBLE_EQ(three[0].cgst, 3.33);
  EXPECT_DOUBLE_EQ(three[1].cgst, 3.33);
  EXPECT_DOUBLE_EQ(three[2].cgst, 3.34);

  // No payment gets more than it paid; nothing is spread over nothing paid.
  auto capped = spread_refund_over_payments({{"a", 5, "x"}, {"b", 95, "x"}}, 100, 100, 0, 0, 0, {});
  EXPECT_LE(capped[0].amount, 5);
  EXPECT_TRUE(spread_refund_over_payments({}, 0, 10, 1, 1, 0, {}).empty());

  // After earlier refunds: each gives back no more than they left of it,
  // and what the last has no room for goes to an earlier one.
  auto after = spread_refund_over_payments({{"a", 50.01, "x", 25}, {"b", 49.99, "x", 49.98}}, 100, 25.02, 0, 0, 0, {});
  // The fourth value of a payment is what earlier refunds gave back. By share, a gets 25.02 *
  // 50.01 / 100 = 12.51 and b the other 12.51, but b has only 49.99 - 49.98 = 0.01 left. The
  // remaining 12.50 goes to a, which fills its room of 25.01 exactly.
  EXPECT_DOUBLE_EQ(after[0].amount, 25.01);
  EXPECT_DOUBLE_EQ(after[1].amount, 0.01);
  auto short_of_room = spread_refund_over_payments({{"a", 60, "x", 0}, {"b", 40, "x", 39.99}}, 100, 30, 0, 0, 0, {});
  EXPECT_DOUBLE_EQ(short_of_room[0].amount + short_of_room[1].amount, 30);
  EXPECT_DOUBLE_EQ(short_of_room[1].amount, 0.01);
}

TEST(AuditAmounts, ShortestWithoutPointOrTwoDecimals) {
  EXPECT_EQ(shortest_decimal(50), "50");
  EXPECT_EQ(shortest_decimal(12.5), "12.5");
  EXPECT_EQ(shortest_decimal(33.33), "33.33");
  EXPECT_EQ(shortest_decimal(0), "0");
  EXPECT_EQ(two_decimals(1250), "1250.00");
  EXPECT_EQ(two_decimals(125), "125.00");
  // 0.375 is exact in binary, so these are true ties, and they round away from zero on both sides.
  EXPECT_DOUBLE_EQ(round2(0.375), 0.38);
  EXPECT_DOUBLE_EQ(round2(-0.375), -0.38);
}

}  // namespace
}  // namespace tavolyn::cancellations
