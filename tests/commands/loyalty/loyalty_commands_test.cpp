// The loyalty commands by name through the dispatcher, as a window calls
// them: arguments, the session and permission checks, and the replies' JSON.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include <boost/asio/io_context.hpp>

#include "auth_fixture.hpp"
#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"

namespace tavolyn::loyalty {
namespace {

using testing::kOwnerId;
using testing::kWaiterId;

// Runs loyalty commands through a command runtime and compares their replies, mostly as exact JSON
// text, with what seeded rows and settings should give. Setup opens an owner and a waiter session,
// whose tokens go into the request bodies to show which role may do what. The runtime is new for
// every call, but the context and its database last for the whole test, so a settings change or an
// expiry carries over to the calls after it. That makes the order of steps inside a test part of
// what it checks.
class LoyaltyCommandsTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    owner_ = session_for(kOwnerId);
    waiter_ = session_for(kWaiterId);
  }
  // `rest` is pasted in as raw JSON members without outer braces, so the caller must pass valid
  // text such as `"customerId":"c1"`. When it is empty the comma is dropped too, giving just
  // `{"token":"..."}`.
  commands::testing::Reply call(const std::string& name, const std::string& token, const std::string& rest = "") {
    // Declared before the runtime that refers to it, so it is destroyed after it.
    boost::asio::io_context io;
    commands::CommandRuntime runtime(io, ctx_, 2);
    std::promise<commands::testing::Reply> reply;
    std::string body = R"({"token":")" + token + "\"" + (rest.empty() ? "" : "," + rest) + "}";
    runtime.deliver(commands::Invocation{name, commands::testing::body_from_text(body),
                                         commands::ReplyChannel([&reply](bool ok, std::string json) {
                                           // Captures the promise by reference, so this frame has
                                           // to outlive the reply; a second reply would make
                                           // set_value throw.
                                           reply.set_value({ok, std::move(json)});
                                         })});
    // Blocks until the command has answered, and only then joins the runtime. A command that never
    // replied would hang the test here, because the promise stays alive in this frame.
    auto out = reply.get_future().get();
    runtime.join();
    return out;
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) { return c.query_one<std::string>(sql).value_or("<none>"); });
  }

  std::string owner_;
  std::string waiter_;
};

TEST_F(LoyaltyCommandsTest, SettingsAndTiersForAnyRoleChangesOnlyWithBillingRights) {
  // Read before any update, so this pins the starting settings as well as the key order and the
  // number format (50.0 but 12).
  auto settings = call("get_loyalty_settings", waiter_);
  ASSERT_TRUE(settings.ok) << settings.json;
  EXPECT_EQ(settings.json,
            R"({"loyaltyEnabled":false,"pointsPerRupee":0.1,"redemptionRate":0.1,"maxRedemptionPercent":50.0,)"
            R"("pointsExpiryMonths":12})");
  auto tiers = call("get_loyalty_tiers", waiter_);
  ASSERT_TRUE(tiers.ok) << tiers.json;
  // rfind with position 0 can match only at the start, so this is a prefix test; the benefits text
  // after it is left open.
  EXPECT_EQ(tiers.json.rfind(R"([{"id":"tier_bronze","name":"Bronze","minLifetimeSpent":0.0,"pointsMultiplier":1.0,)"
                             R"("displayOrder":1,"benefits":"{\")",
                             0),
            0u)
      << tiers.json;
  // regex_match must cover the whole reply, so this holds only if the four names come in this
  // order.
  std::regex order(R"(.*"Bronze".*"Silver".*"Gold".*"Platinum".*)");
  EXPECT_TRUE(std::regex_match(tiers.json, order)) << tiers.json;

  auto refused = call("update_loyalty_settings", waiter_, R"("input":{"loyaltyEnabled":true})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("Permission denied: settings:edit_billing permission required")");

  // A date far in the past, so any write that sets the current time shows up as a difference.
  std::string stamp = "2000-01-01 00:00:00";
  exec("UPDATE settings SET updated_at = '" + stamp + "'");
  // An absent key and a null both count as not given. The third case pairs a valid switch with a
  // bad rate, to show that one bad field refuses the whole update; the fourth has two bad fields
  // and expects the message for points per rupee.
  struct Case {
    const char* input;
    const char* reply;
  } cases[] = {
      {R"({})", R"("No fields to update")"},
      {R"({"loyaltyEnabled":null,"pointsPerRupee":null})", R"("No fields to update")"},
      {R"({"loyaltyEnabled":true,"pointsPerRupee":-0.5})", R"("Points per rupee cannot be negative")"},
      {R"({"pointsPerRupee":-1,"redemptionRate":-1})", R"("Points per rupee cannot be negative")"},
      {R"({"redemptionRate":-0.01})", R"("Redemption rate cannot be negative")"},
      {R"({"maxRedemptionPercent":100.5})", R"("Max redemption percent must be between 0 and 100")"},
      {R"({"maxRedemptionPercent":-1})", R"("Max redemption percent must be between 0 and 100")"},
      {R"({"pointsExpiryMonths":-1})", R"("Points expiry months cannot be negative")"},
  };
  for (const auto& c : cases) {
    auto r = call("update_loyalty_settings", owner_, std::string(R"("input":)") + c.input);
    EXPECT_FALSE(r.ok) << c.input;
    EXPECT_EQ(r.json, c.reply) << c.input;
  }
  // Still off and still the old stamp: neither the waiter's attempt nor the refused cases left
  // anything behind.
  EXPECT_EQ(text("SELECT loyalty_enabled || '|' || updated_at FROM settings WHERE id = 1"), "0|" + stamp);

  // The edges 0 and 100 are accepted, and a key the command does not know is ignored.
  auto on = call("update_loyalty_settings", owner_,
                 R"("input":{"loyaltyEnabled":true,"pointsPerRupee":0,"redemptionRate":0,"maxRedemptionPercent":100,)"
                 R"("pointsExpiryMonths":0,"unknownKey":"ignored"})");
  ASSERT_TRUE(on.ok) << on.json;
  EXPECT_EQ(on.json, R"({"loyaltyEnabled":true,"pointsPerRupee":0.0,"redemptionRate":0.0,"maxRedemptionPercent":100.0,)"
                     R"("pointsExpiryMonths":0})");
  // Sends one field only. The zeros stored just before must survive, so a stored 0 is not replaced
  // by a default.
  auto off = call("update_loyalty_settings", owner_, R"("input":{"loyaltyEnabled":false})");
  EXPECT_EQ(off.json, R"({"loyaltyEnabled":false,"pointsPerRupee":0.0,"redemptionRate":0.0,"maxRedemptionPercent":100.0,)"
                      R"("pointsExpiryMonths":0})");
  EXPECT_NE(text("SELECT updated_at FROM settings WHERE id = 1"), stamp);

  // Months are a whole number, so 1.5 fails while the arguments are decoded and the message names
  // the argument and the command.
  auto mistyped = call("update_loyalty_settings", owner_, R"("input":{"pointsExpiryMonths":1.5})");
  EXPECT_FALSE(mistyped.ok);
  EXPECT_NE(mistyped.json.find("invalid args `input` for command `update_loyalty_settings`"), std::string::npos)
      << mistyped.json;
}

TEST_F(LoyaltyCommandsTest, CustomerReadsAndTheLedgerLimit) {
  exec("UPDATE settings SET loyalty_enabled = 1");
  exec("INSERT INTO customers (id, phone, name, loyalty_points, loyalty_tier, lifetime_spent) VALUES "
       "('c1', '9876543210', 'Asha', 730, 'Silver', 2000)");
  // 120 entries are more than both the default of 50 and the cap of 100, so each limit shows in
  // the count.
  for (int i = 0; i < 120; ++i) {
    exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, created_at) "
         "VALUES ('lt_" + std::to_string(1000 + i) + "', 'c1', 'earn', 1, 0, '2025-01-01 10:00:00')");
  }
  // Counts opening braces as entries, which works only while an entry holds no nested object and
  // no brace in its text.
  auto rows = [&](const std::string& limit) {
    auto r = call("get_loyalty_transactions", waiter_, R"("customerId":"c1")" + limit);
    EXPECT_TRUE(r.ok) << r.json;
    return std::count(r.json.begin(), r.json.end(), '{');
  };
  EXPECT_EQ(rows(""), 50);
  EXPECT_EQ(rows(R"(,"limit":null)"), 50);
  EXPECT_EQ(rows(R"(,"limit":500)"), 100);
  EXPECT_EQ(rows(R"(,"limit":0)"), 0);
  // An unknown customer has an empty ledger here, whereas the standing below is an error for the
  // same id.
  EXPECT_EQ(call("get_loyalty_transactions", waiter_, R"("customerId":"nobody")").json, "[]");

  auto standing = call("get_customer_loyalty", waiter_, R"("customerId":"c1")");
  ASSERT_TRUE(standing.ok) << standing.json;
  // Compares only the part before the recent entries. Gold starts at 8000, so 8000 - 2000 spent
  // leaves 6000 to go.
  EXPECT_EQ(standing.json.substr(0, standing.json.find(",\"recentTransactions\"")),
            R"({"customerId":"c1","points":730,"tierId":"tier_silver","tierName":"Silver","multiplier":1.25,)"
            R"("lifetimeSpent":2000.0,"nextTierName":"Gold","nextTierThreshold":8000.0,"amountToNextTier":6000.0)");
  auto missing = call("get_customer_loyalty", waiter_, R"("customerId":"nobody")");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json.rfind(R"("Customer not found: )", 0), 0u) << missing.json;

  // Half of 1000 is 500, which at 0.1 per point allows 5000 points; the 730 asked for fit, and 730
  // * 0.1 gives 73.0.
  auto check = call("check_redemption_eligibility", waiter_,
                    R"("input":{"customerId":"c1","pointsToRedeem":730,"orderGrandTotal":1000})");
  EXPECT_EQ(check.json, R"({"eligible":true,"availablePoints":730,"maxRedeemablePoints":5000,)"
                        R"("actualPointsToRedeem":730,"discountAmount":73.0,"reason":null})");
  // Being ineligible is an answer with a reason, not a failed command.
  auto zero = call("check_redemption_eligibility", waiter_,
                   R"("input":{"customerId":"c1","pointsToRedeem":0,"orderGrandTotal":1000})");
  EXPECT_TRUE(zero.ok);
  EXPECT_NE(zero.json.find(R"("reason":"Points to redeem must be positive")"), std::string::npos) << zero.json;
  // A missing key fails in decoding, before the session is even looked at.
  auto undecodable = call("check_redemption_eligibility", "no-such-session",
                          R"("input":{"customerId":"c1","pointsToRedeem":10})");
  EXPECT_FALSE(undecodable.ok);
  EXPECT_NE(undecodable.json.find("orderGrandTotal"), std::string::npos) << undecodable.json;

  // With loyalty off the preview is all zeros even for an order that does not exist.
  exec("UPDATE settings SET loyalty_enabled = 0");
  EXPECT_EQ(call("calculate_points_preview", waiter_, R"("orderId":"whatever")").json,
            R"({"orderId":"whatever","basePoints":0,"multiplier":1.0,"bonusPoints":0,"totalPoints":0,)"
            R"("tierName":"Bronze"})");
}

TEST_F(LoyaltyCommandsTest, ExpiryAndReconciliationForAnyRole) {
  exec("UPDATE settings SET loyalty_enabled = 1, points_expiry_months = 12");
  // Both customers were created 20 months ago, so only the last activity, 13 months against 1,
  // tells them apart under the 12-month setting.
  exec("INSERT INTO customers (id, phone, name, loyalty_points, last_loyalty_activity_at, created_at) VALUES "
       "('c1', '9876543210', 'Asha', 120, datetime('now', '-13 months'), datetime('now', '-20 months')), "
       "('c2', '9876543211', 'Ravi', 80, datetime('now', '-1 months'), datetime('now', '-20 months'))");
  auto due = call("check_points_expiry", waiter_);
  ASSERT_TRUE(due.ok) << due.json;
  // The timestamp depends on the clock, so it is matched by shape. The brackets on both ends also
  // prove that c2 is not in the list.
  std::regex shape(R"(\[\{"id":"c1","name":"Asha","phone":"9876543210","loyaltyPoints":120,)"
                   R"("lastLoyaltyActivityAt":"[0-9-]+ [0-9:]+","monthsInactive":13\}\])");
  EXPECT_TRUE(std::regex_match(due.json, shape)) << due.json;

  // c2 was active within the 12 months, so the call succeeds but takes nothing and reports a skip.
  EXPECT_EQ(call("expire_customer_points", waiter_, R"("customerId":"c2")").json,
            R"({"customerId":"c2","pointsExpired":0,"alreadyExpired":false,"expirySkipped":true})");
  EXPECT_EQ(call("expire_customer_points", waiter_, R"("customerId":"c1")").json,
            R"({"customerId":"c1","pointsExpired":120,"alreadyExpired":false,"expirySkipped":false})");
  // The same call again: the balance is already 0, so it reports that instead of taking the points
  // twice.
  EXPECT_EQ(call("expire_customer_points", waiter_, R"("customerId":"c1")").json,
            R"({"customerId":"c1","pointsExpired":0,"alreadyExpired":true,"expirySkipped":false})");
  // Nothing is left for the batch, as c1 has no points and c2 is not idle long enough.
  EXPECT_EQ(call("run_points_expiry_batch", waiter_).json,
            R"({"customersProcessed":0,"customersExpired":0,"customersSkipped":0,"totalPointsExpired":0,"results":[]})");
  EXPECT_EQ(call("reconcile_loyalty_reversals", waiter_).json,
            R"({"ordersChecked":0,"ordersReconciled":0,"ordersFailed":0,"totalPointsReversed":0,)"
            R"("totalPointsRestored":0})");
  // Any role may call this, but a valid session is still required.
  auto nobody = call("reconcile_loyalty_reversals", "no-such-session");
  EXPECT_FALSE(nobody.ok);
  EXPECT_EQ(nobody.json, R"("Invalid or expired session")");
}

}  // namespace
}  // namespace tavolyn::loyalty
