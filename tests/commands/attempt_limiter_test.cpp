#include "commands/kit/attempt_limiter.hpp"

#include <gtest/gtest.h>

namespace tavolyn::commands {
namespace {

using std::chrono::seconds;

TEST(AttemptLimiter, FiveInARowHoldTheSourceBackTwiceAsLongEachTime) {
  AttemptLimiter limiter;
  auto t = SystemTime{} + std::chrono::hours(1);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter.begin("", t).ok()) << i;
  EXPECT_EQ(limiter.begin("", t + seconds(1)).error(), "Too many incorrect PIN attempts. Try again in 59 seconds.");
  // Another source is its own count.
  EXPECT_TRUE(limiter.begin("10.0.0.9", t).ok());

  struct Step {
    int wait;   // seconds after the previous failure
    int block;  // how long the failure then holds the source back
  };
  const Step steps[] = {{60, 120}, {120, 240}, {240, 480}, {480, 900}, {900, 900}};
  t += seconds(60);
  for (const auto& s : steps) {
    if (&s != &steps[0]) t += seconds(s.wait);
    ASSERT_TRUE(limiter.begin("", t).ok()) << s.wait;
    EXPECT_EQ(limiter.begin("", t).error(),
              "Too many incorrect PIN attempts. Try again in " + std::to_string(s.block) + " seconds.");
  }
}

TEST(AttemptLimiter, ARightPinStartsTheSourceAfresh) {
  AttemptLimiter limiter;
  auto t = SystemTime{} + std::chrono::hours(1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(limiter.begin("", t).ok());
  limiter.succeeded("");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limiter.begin("", t).ok()) << i;
  EXPECT_FALSE(limiter.begin("", t).ok());
}

}  // namespace
}  // namespace tavolyn::commands
