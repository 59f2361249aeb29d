/*
 * Checks that amounts are rounded to two decimals, refused when not finite or beyond the limit,
 * and converted to paise, from paise and to text.
 */
#include "records/money.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavolyn::commands {
namespace {

TEST(MoneyInput, RoundsToWholePaiseWithinTenMillionEitherWay) {
  struct Case {
    double in;
    double out;           // when accepted
    const char* refusal;  // nullptr: accepted
  };
  // Halves go away from zero: 10.125 gives 10.13 and -0.005 gives -0.01. The huge values do not
  // fit a 64-bit integer, so the limit has to be checked before any conversion to whole paise.
  const Case cases[] = {
      {0.001, 0, nullptr},
      {0.005, 0.01, nullptr},
      {-0.005, -0.01, nullptr},
      {714.009, 714.01, nullptr},
      {10.125, 10.13, nullptr},
      {10'000'000, 10'000'000, nullptr},
      {-10'000'000, -10'000'000, nullptr},
      {10'000'000.01, 0, "Invalid amount: Payment amount must not be above 10000000.00"},
      {-10'000'000.01, 0, "Invalid amount: Payment amount must not be below -10000000.00"},
      {1e308, 0, "Invalid amount: Payment amount must not be above 10000000.00"},
      {18446744073709551617.0, 0, "Invalid amount: Payment amount must not be above 10000000.00"},
      {std::numeric_limits<double>::infinity(), 0, "Invalid amount: Payment amount must be a finite number"},
      {std::nan(""), 0, "Invalid amount: Payment amount must be a finite number"},
  };
  for (const auto& c : cases) {
    auto r = money_input(c.in, "Payment amount");
    if (c.refusal) {
      ASSERT_FALSE(r.ok()) << c.in;
      EXPECT_EQ(r.error(), c.refusal) << c.in;
    } else {
      ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
      EXPECT_EQ(*r, c.out) << c.in;
      // 714.01 has no exact binary form, so the product is rounded to the nearest whole paise
      // rather than cut.
      EXPECT_EQ(to_paise(*r), std::llround(c.out * 100)) << c.in;
    }
  }
  EXPECT_EQ(money_text(714), "714.00");
  EXPECT_EQ(from_paise(71401), 714.01);
}

}  // namespace
}  // namespace tavolyn::commands
