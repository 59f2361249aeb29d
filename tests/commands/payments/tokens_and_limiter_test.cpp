#include <gtest/gtest.h>

#include "commands/payments/rate_limiter.hpp"
#include "commands/payments/tokens.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "payments_fixture.hpp"

namespace tavolyn::payments {
namespace {

using namespace std::chrono_literals;
using testing::PaymentsTest;

class TokenTest : public PaymentsTest {
 protected:
  std::optional<std::int32_t> assign(const std::string& type, const std::string& order_id) {
    return with_conn([&](db::Connection& c) {
      auto r = assign_token_number(c, now_, type, order_id);
      EXPECT_TRUE(r.ok()) << r.error();
      return r.ok() ? *r : std::nullopt;
    });
  }
  std::string today() {
    return with_conn([&](db::Connection& c) { return db::current_business_date(c, now_); });
  }
};

TEST_F(TokenTest, OrderTypesFollowTheSettings) {
  insert_order("o-t", "takeaway");
  insert_order("o-d", "delivery");
  insert_order("o-i", "dine_in");
  EXPECT_EQ(assign("takeaway", "o-t"), std::nullopt);  // slips off
  EXPECT_EQ(text("SELECT current_value || '/' || COALESCE(last_reset_date, '-') FROM counters WHERE id = 'token_number'"),
            "0/-");

  exec("UPDATE settings SET token_slip_enabled = 1");
  EXPECT_EQ(assign("takeaway", "o-t"), 1);
  EXPECT_EQ(assign("delivery", "o-d"), 2);
  EXPECT_EQ(assign("dine_in", "o-i"), std::nullopt);
  EXPECT_EQ(assign("Takeaway", "o-i"), std::nullopt);
  exec("UPDATE settings SET token_slip_for_dine_in = 1");
  EXPECT_EQ(assign("dine_in", "o-i"), 3);
  // A second assignment takes the next number; the first is not reused.
  EXPECT_EQ(assign("takeaway", "o-t"), 4);
}

TEST_F(TokenTest, TheCounterRestartsDailyAndNeverFallsBelowAStoredNumber) {
  exec("UPDATE settings SET token_slip_enabled = 1");
  auto next = [&] {
    return with_conn([&](db::Connection& c) { return next_token_number(c, now_).value_or(-1); });
  };
  exec("UPDATE counters SET current_value = 7, last_reset_date = '2025-03-13' WHERE id = 'token_number'");
  EXPECT_EQ(next(), 1);  // a new business date
  exec("UPDATE counters SET current_value = 7 WHERE id = 'token_number'");
  EXPECT_EQ(next(), 8);
  exec("INSERT INTO orders (id, order_number, business_date, token_number) VALUES ('o12', 'X', '" + today() +
       "', 12)");
  EXPECT_EQ(next(), 13);
  // 02:30 with a day starting at 04:00 still counts on the day before.
  exec("UPDATE settings SET business_day_start_hour = 4");
  set_now("2025-03-15 02:30:00");
  EXPECT_EQ(next(), 14);
  set_now("2025-03-15 05:00:00");
  EXPECT_EQ(next(), 1);
  // A missing counter row is made again.
  exec("DELETE FROM counters WHERE id = 'token_number'");
  EXPECT_EQ(next(), 1);
  EXPECT_EQ(next(), 2);
}

TEST_F(TokenTest, ClashesAndMissingSettingsAreErrors) {
  exec("UPDATE settings SET token_slip_enabled = 1");
  // An order of an earlier day paid today takes today's number, which its own day may already hold.
  exec("INSERT INTO orders (id, order_number, business_date, token_number) VALUES ('old1', 'A', '2025-03-01', 1)");
  exec("INSERT INTO orders (id, order_number, business_date, order_type) VALUES ('old2', 'B', '2025-03-01', "
       "'takeaway')");
  with_conn([&](db::Connection& c) {
    auto r = assign_token_number(c, now_, "takeaway", "old2");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Failed to assign token number: UNIQUE constraint failed", 0), 0u) << r.error();
  });
  exec("DELETE FROM settings");
  with_conn([&](db::Connection& c) {
    auto r = assign_token_number(c, now_, "takeaway", "old2");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to read token settings: Query returned no rows");
  });
}

TEST(PaymentRateLimiterTest, TenAttemptsPerOrderInASlidingMinute) {
  auto t0 = PaymentRateLimiter::Clock::now();
  PaymentRateLimiter limiter(t0);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.check("o-1", t0 + std::chrono::seconds(i)).ok()) << i;
  auto refused = limiter.check("o-1", t0 + 10s);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Too many payment attempts. Please wait 60 seconds before trying again.");
  EXPECT_TRUE(limiter.check("O-1", t0 + 10s).ok());  // case counts
  EXPECT_TRUE(limiter.check("o-2", t0 + 10s).ok());
  // Refused calls do not move the release; it comes when the first attempt is 60 s old.
  EXPECT_FALSE(limiter.check("o-1", t0 + 59s).ok());
  EXPECT_TRUE(limiter.check("o-1", t0 + 60s).ok());
  EXPECT_FALSE(limiter.check("o-1", t0 + 60s).ok());
  EXPECT_TRUE(limiter.check("o-1", t0 + 61s).ok());
}

TEST(PaymentRateLimiterTest, CleanUpDropsStaleKeysAndCapsTheMap) {
  auto t0 = PaymentRateLimiter::Clock::now();
  PaymentRateLimiter limiter(t0);
  for (int i = 0; i < 10050; ++i) {
    ASSERT_TRUE(limiter.check("k" + std::to_string(i), t0 + 200s + std::chrono::milliseconds(i)).ok());
  }
  EXPECT_EQ(limiter.key_count(), 10050u);
  // Not yet due at 300.9 s (whole seconds must pass 300).
  ASSERT_TRUE(limiter.check("k10049", t0 + 300s + std::chrono::milliseconds(900)).ok());
  EXPECT_EQ(limiter.key_count(), 10050u);
  // Due at 301 s: no attempt is 300 s old, so the cap evicts the 50 oldest keys.
  ASSERT_TRUE(limiter.check("k10049", t0 + 301s).ok());
  EXPECT_EQ(limiter.key_count(), 10000u);
  EXPECT_TRUE(limiter.check("k0", t0 + 302s).ok());  // k0 was evicted and starts afresh
  EXPECT_EQ(limiter.key_count(), 10001u);
  // At the next due clean-up every key whose attempts are 300 s old goes.
  ASSERT_TRUE(limiter.check("late", t0 + 1000s).ok());
  EXPECT_EQ(limiter.key_count(), 1u);
}

// A call refused before its body (an input that cannot be read) never counts;
// one refused in its body does.
TEST_F(TokenTest, EveryCallOfThePaymentCommandCounts) {
  order_with_total("o-lim", "takeaway", 100);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(pay("o-lim", -1, "cash").ok());
  auto refused = pay("o-lim", 10, "cash");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Too many payment attempts. Please wait 60 seconds before trying again.");
  EXPECT_EQ(payments_of("o-lim"), 0);
}

TEST(CreatePaymentInputTest, ReadsPresentKeysBeforeTestingMissingOnes) {
  auto read = [](std::string_view text) { return json::from_json<models::CreatePaymentInput>(text); };
  auto minimal = read(R"({"orderId":"o","amount":250,"paymentMethod":"cash","skipKotCheck":null,"extra":[1]})");
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(minimal->amount, 250.0);
  EXPECT_FALSE(minimal->skip_kot_check.has_value());
  EXPECT_FALSE(minimal->idempotency_key.has_value());
  EXPECT_FALSE(read("{}").ok());
  EXPECT_FALSE(read(R"({"orderId":"o","paymentMethod":"cash"})").ok());
  EXPECT_FALSE(read(R"({"orderId":"o","amount":1,"paymentMethod":"cash","cardLastFour":4242})").ok());
}

}  // namespace
}  // namespace tavolyn::payments
