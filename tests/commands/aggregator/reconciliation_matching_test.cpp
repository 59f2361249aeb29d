// The comparison of a report's lines with the POS orders, in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "commands/aggregator/reconciliation_matching.hpp"

namespace tavolyn::aggregator {
namespace {

// Values fill the row by position and the four numbers share one type, so swapping two of them
// still compiles. The expectations below depend on the order amount, commission, payout,
// deductions.
PayoutLine line(std::optional<std::string> platform_order_id, double amount, double commission, double payout,
                double deductions = 0) {
  // The counter is shared by the tests of the process, so a row's id depends on what ran before.
  // Ids differ from each other, but no test may expect a fixed one.
  static int n = 0;
  return {"row-" + std::to_string(++n), std::move(platform_order_id), amount, commission, payout, deductions};
}

models::PosDeliveryOrder pos(std::string id, std::optional<std::string> platform_order_id, double total,
                             double commission) {
  // The platform record gets "ao-o1" and the order "o1", so a result carrying the wrong one of the
  // two ids fails the order_id checks.
  return {"ao-" + id, id, std::move(platform_order_id), commission, {total}};
}

std::vector<std::string> statuses(const MatchOutcome& out) {
  std::vector<std::string> s;
  for (const auto& r : out.results) s.push_back(r.match_status);
  return s;
}

// The limit is inclusive: 1001.0 against 1000 differs by exactly 1 and matches, 1001.01 does not.
// The payout of 700 is about 100 short of 1000 - 200 and the first rows still match, so the payout
// has no say in the status. A NaN amount must end as a mismatch, though any ordered comparison
// with NaN is false.
TEST(PayoutMatching, AmountAndCommissionMustEachLieWithinOneUnit) {
  struct Case {
    double amount;
    double commission;
    const char* status;
  } cases[] = {
      {1001.0, 200.0, "matched"},
      {1000.0, 201.0, "matched"},
      {999.0, 199.0, "matched"},
      {1001.01, 200.0, "mismatch"},
      {1000.0, 198.99, "mismatch"},
      {1000.0, 0.0, "mismatch"},  // a file without a commission column
      {std::numeric_limits<double>::quiet_NaN(), 200.0, "mismatch"},
  };
  for (const auto& c : cases) {
    auto out = match_payouts("s", {line("Z-1", c.amount, c.commission, 700)}, {pos("o1", "Z-1", 1000, 200)});
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].match_status, c.status) << c.amount << " / " << c.commission;
  }
}

// Both lines expect 1000 - 200 - 18 = 782. The first pays 782, a difference of 0, and the second
// 780, a difference of -2.
TEST(PayoutMatching, ThePayoutExpectedUsesTheReportsCommissionAndDeductions) {
  auto out = match_payouts("s", {line("Z-1", 1000, 200, 782, 18), line("Z-2", 1000, 200, 780, 18)},
                           {pos("o1", "Z-1", 1000, 150), pos("o2", "Z-2", 1000, 200)});
  ASSERT_EQ(out.results.size(), 2u);
  EXPECT_DOUBLE_EQ(out.results[0].payout_difference, 0);
  EXPECT_EQ(out.results[0].match_status, "mismatch");  // the POS expected 150 commission
  EXPECT_DOUBLE_EQ(out.results[0].commission_difference, 50);
  EXPECT_DOUBLE_EQ(out.results[1].payout_difference, -2);
  EXPECT_EQ(out.results[1].match_status, "matched");
}

TEST(PayoutMatching, LinesWithoutAnOrderAndLinesNamingOneTwice) {
  auto out = match_payouts("s", {line(std::nullopt, 10, 1, 9), line("Z-1", 100, 10, 90), line("Z-1", 100, 10, 90)},
                           {pos("o1", "Z-1", 100, 10), pos("o2", "Z-2", 50, 5)});
  // Results follow the report's lines in their order, then come the orders no line named.
  EXPECT_EQ(statuses(out), (std::vector<std::string>{"missing_in_pos", "matched", "matched", "missing_in_payout"}));
  EXPECT_FALSE(out.results[0].platform_order_id);
  EXPECT_FALSE(out.results[0].order_id);
  EXPECT_EQ(out.results[3].platform_order_id, std::optional<std::string>("Z-2"));
  EXPECT_FALSE(out.results[3].payout_row_id);
  // The order named twice counts twice in the POS totals.
  EXPECT_DOUBLE_EQ(out.figures.total_pos, 250);
  // 10 + 10 + 5 here and 100 + 100 + 50 above, while the report's totals also include the line
  // without an order: 9 + 90 + 90 = 189 and 1 + 10 + 10 = 21.
  EXPECT_DOUBLE_EQ(out.figures.total_commission_expected, 25);
  EXPECT_DOUBLE_EQ(out.figures.total_payout, 189);
  EXPECT_DOUBLE_EQ(out.figures.total_commission_csv, 21);
}

TEST(PayoutMatching, OrdersSharingAPlatformIdAreComparedOnceAndTheRestReportedUnpaid) {
  auto out = match_payouts("s", {line("Z-1", 310, 31, 279)},
                           {pos("first", "Z-1", 300, 30), pos("second", "Z-1", 320, 32), pos("third", "Z-1", 310, 31)});
  EXPECT_EQ(statuses(out), (std::vector<std::string>{"matched", "missing_in_payout", "missing_in_payout"}));
  // The order whose figures equal the line's is chosen although it comes last, so simply taking
  // the first candidate would fail here.
  EXPECT_EQ(out.results[0].order_id, std::optional<std::string>("third"));
  EXPECT_EQ(out.results[1].order_id, std::optional<std::string>("first"));
  EXPECT_EQ(out.results[2].order_id, std::optional<std::string>("second"));
  EXPECT_EQ(out.figures.missing_in_payout, 2);
  // Unpaid orders count in the POS total too: 300 + 320 + 310.
  EXPECT_DOUBLE_EQ(out.figures.total_pos, 930);

  // Unnamed by the report, every one of them is unpaid.
  auto none = match_payouts("s", {}, {pos("a", "Z-1", 300, 30), pos("b", "Z-1", 320, 32)});
  EXPECT_EQ(none.figures.missing_in_payout, 2);
  EXPECT_DOUBLE_EQ(none.figures.total_pos, 620);
  EXPECT_DOUBLE_EQ(none.figures.total_payout, 0);
}

TEST(PayoutMatching, NoPosOrdersLeaveEveryLineMissingAndThePosTotalsZero) {
  auto out = match_payouts("s", {line("G-1", 10, 1, 9), line("G-2", 20, 2, 18)}, {});
  EXPECT_EQ(out.figures.missing_in_pos, 2);
  EXPECT_DOUBLE_EQ(out.figures.total_pos, 0);
  EXPECT_DOUBLE_EQ(out.figures.total_commission_expected, 0);
  // Reviews address a result by its id, so two results of one run must not share one.
  EXPECT_NE(out.results[0].id, out.results[1].id);
}

}  // namespace
}  // namespace tavolyn::aggregator
