// The handheld routes' sliding windows, on a clock the test moves.

#include <gtest/gtest.h>

#include "web_server/rate_limiter.hpp"

namespace tavolyn::web {
namespace {

using namespace std::chrono_literals;

class RateLimiterTest : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
  RateLimiter limiter_{[this] { return now_; }};

  std::optional<std::uint64_t> refused(std::string_view key, RateLimitAction action) {
    auto d = limiter_.check_rate_limit(key, action);
    if (auto* r = std::get_if<RateRefused>(&d)) return r->retry_after_seconds;
    return std::nullopt;
  }
};

TEST_F(RateLimiterTest, EachActionHasItsOwnLimitPerUser) {
  for (std::uint32_t i = 0; i < 10; ++i) {
    auto d = limiter_.check_rate_limit("user:u1", RateLimitAction::CreateOrder);
    ASSERT_TRUE(std::holds_alternative<RateAllowed>(d));
    EXPECT_EQ(std::get<RateAllowed>(d).remaining, 9 - i);
  }
  EXPECT_TRUE(refused("user:u1", RateLimitAction::CreateOrder));
  // Another user, and another action of the same user, are counted apart.
  EXPECT_FALSE(refused("user:u2", RateLimitAction::CreateOrder));
  EXPECT_FALSE(refused("user:u1", RateLimitAction::CreateKot));
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(refused("user:u1", RateLimitAction::AddItem));
  EXPECT_FALSE(refused("user:u1", RateLimitAction::AddItem));  // the 11th of 100
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(refused("user:u3", RateLimitAction::ReadKots));
  EXPECT_TRUE(refused("user:u3", RateLimitAction::ReadKots));
}

TEST_F(RateLimiterTest, RetryTimeFollowsTheOldestRequestAndARefusalDoesNotExtendIt) {
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(refused("user:u1", RateLimitAction::CreateOrder));
  now_ += 10s;
  EXPECT_EQ(refused("user:u1", RateLimitAction::CreateOrder), 51u);
  now_ += 49500ms;  // the oldest is 59.5 s old
  EXPECT_EQ(refused("user:u1", RateLimitAction::CreateOrder), 1u);
  now_ += 500ms;
  EXPECT_FALSE(refused("user:u1", RateLimitAction::CreateOrder));
}

TEST_F(RateLimiterTest, CleanupDropsEntriesIdleForTwoWindows) {
  ASSERT_FALSE(refused("user:old", RateLimitAction::CreateOrder));
  now_ += 1s;
  ASSERT_FALSE(refused("user:recent", RateLimitAction::CreateOrder));
  now_ += 119s;  // "old" is 120 s old, "recent" 119 s
  limiter_.cleanup();
  EXPECT_EQ(limiter_.entry_count(), 1u);
  now_ += 1s;
  limiter_.cleanup();
  EXPECT_EQ(limiter_.entry_count(), 0u);
}

TEST(RateLimitText, TheKeyIsShortenedInTheLogAndTheMessageNamesTheWait) {
  EXPECT_EQ(shortened_rate_key("user:aaaabbbbccccdddd"), "user:aaa...dddd");
  EXPECT_EQ(shortened_rate_key("u:1"), "u:1...u:1");
  EXPECT_EQ(rate_limit_message(12), "Rate limit exceeded. Try again in 12 seconds.");
}

}  // namespace
}  // namespace tavolyn::web
