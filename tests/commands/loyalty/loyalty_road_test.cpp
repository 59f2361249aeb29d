// Loyalty's road through the browser host: the programme switched on from
// the settings, a paid bill earning points, the till's checks, the ledger,
// and the points taken back when the payment is cancelled, each command
// called as the page calls it.

#include <gtest/gtest.h>

#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/money/payment.hpp"

namespace tavolyn::loyalty {
namespace {

using LoyaltyRoadTest = testing::HostRoadTest;

// Plays two loyalty stories through the host, checking the status and the body that come back from
// each command. The first switches loyalty on, previews and pays a bill, then cancels the payment
// by the id found in the payment reply; the second lets idle points expire, first for one customer
// and then in a batch. Commands in a story share the database, so the later replies depend on the
// earlier ones having run in this order.
TEST_F(LoyaltyRoadTest, APaidBillEarnsAndACancelledPaymentTakesThePointsBack) {
  auto on = invoke("update_loyalty_settings", R"("input":{"loyaltyEnabled":true,"pointsPerRupee":0.1})");
  ASSERT_EQ(on.first, 200u) << on.second;
  EXPECT_EQ(on.second, R"({"loyaltyEnabled":true,"pointsPerRupee":0.1,"redemptionRate":0.1,)"
                       R"("maxRedemptionPercent":50.0,"pointsExpiryMonths":12})");
  // 1500 spent so far is below the 2000 for Silver, so this one bill of 999.99 is enough to move
  // the customer up a tier.
  exec("INSERT INTO customers (id, phone, name, lifetime_spent) VALUES ('cust_1', '9876543210', 'Asha', 1500);"
       "INSERT INTO orders (id, order_number, order_type, status, grand_total, customer_id, business_date, "
       "created_at, updated_at) VALUES ('o-1', 'T1-001', 'takeaway', 'active', 999.99, 'cust_1', '2025-03-14', "
       "'2025-03-14T09:00:00+05:30', '2025-03-14T09:00:00+05:30');");

  // 999.99 * 0.1 is 99.999, and the fraction is dropped rather than rounded: 99 points. At
  // multiplier 1.0 there is no bonus.
  EXPECT_EQ(invoke("calculate_points_preview", R"("orderId":"o-1")"),
            std::make_pair(200u, std::string(R"({"orderId":"o-1","basePoints":99,"multiplier":1.0,"bonusPoints":0,)"
                                             R"("totalPoints":99,"tierName":"bronze"})")));
  auto paid = invoke("create_payment", R"("input":{"orderId":"o-1","amount":999.99,"paymentMethod":"cash",)"
                                       R"("idempotencyKey":"k1"})");
  ASSERT_EQ(paid.first, 200u) << paid.second;
  // Decoded rather than compared as text, because the payment's id is not known beforehand and the
  // cancellation needs it.
  auto payment = json::from_json<models::CreatePaymentResult>(paid.second);
  ASSERT_TRUE(payment.ok()) << paid.second;
  EXPECT_EQ(payment->loyalty_points_earned, 99);
  ASSERT_TRUE(payment->tier_upgrade.has_value()) << paid.second;  // 1500 + 999.99 passes 2000
  EXPECT_EQ(payment->tier_upgrade->new_tier, "Silver");

  auto standing = invoke("get_customer_loyalty", R"("customerId":"cust_1")");
  ASSERT_EQ(standing.first, 200u) << standing.second;
  // The standing already shows Silver at 1.25, yet the points stay at 99 and not more: the bill
  // earned at the tier held before it was paid.
  EXPECT_NE(standing.second.find(R"("points":99,"tierId":"tier_silver","tierName":"Silver","multiplier":1.25,)"),
            std::string::npos)
      << standing.second;
  // The raw string needs the `x` delimiter, since the text itself contains `)"`, which would end a
  // plain one.
  EXPECT_NE(standing.second.find(R"x("description":"Earned 99 points (bronze tier, 1x multiplier)")x"), std::string::npos)
      << standing.second;
  // Half of 100 is 50, which at 0.1 per point allows 500 points, so the balance is the tighter
  // limit: 99 * 0.1 gives 9.9.
  EXPECT_EQ(invoke("check_redemption_eligibility",
                   R"("input":{"customerId":"cust_1","pointsToRedeem":99,"orderGrandTotal":100})"),
            std::make_pair(200u, std::string(R"({"eligible":true,"availablePoints":99,"maxRedeemablePoints":500,)"
                                             R"("actualPointsToRedeem":99,"discountAmount":9.9,"reason":null})")));

  auto cancelled = invoke("cancel_payment", R"("id":")" + payment->id + R"(","reason":"Wrong customer")");
  ASSERT_EQ(cancelled.first, 200u) << cancelled.second;
  auto ledger = invoke("get_loyalty_transactions", R"("customerId":"cust_1","limit":10)");
  ASSERT_EQ(ledger.first, 200u);
  // The reversal is a new entry of -99 that brings the balance from 99 to 0 and keeps the order's
  // id. Its description has its own wording, not the reason passed to the cancellation.
  EXPECT_NE(ledger.second.find(R"("transactionType":"reversal","points":-99,"balanceAfter":0,"orderId":"o-1",)"
                               R"("description":"Reversed 99 points: Full order cancellation")"),
            std::string::npos)
      << ledger.second;
  // The cancelled payment's points are back where they came from; nothing is left to reconcile.
  EXPECT_EQ(invoke("reconcile_loyalty_reversals", "").second,
            R"({"ordersChecked":0,"ordersReconciled":0,"ordersFailed":0,"totalPointsReversed":0,)"
            R"("totalPointsRestored":0})");
  auto tiers = invoke("get_loyalty_tiers", "");
  EXPECT_EQ(tiers.first, 200u);
  // The customer holds no points after the reversal, so no one is due.
  EXPECT_EQ(invoke("check_points_expiry", "").second, "[]");
}

// Starts with loyalty off and switches it on halfway, since the same call for an unknown customer
// must answer differently in the two states.
TEST_F(LoyaltyRoadTest, IdlePointsExpireOnceAMonthThroughTheHost) {
  EXPECT_EQ(invoke("get_loyalty_settings", ""),
            std::make_pair(200u, std::string(R"({"loyaltyEnabled":false,"pointsPerRupee":0.1,"redemptionRate":0.1,)"
                                             R"("maxRedemptionPercent":50.0,"pointsExpiryMonths":12})")));
  // Off: nothing is due, whoever is asked about.
  EXPECT_EQ(invoke("expire_customer_points", R"("customerId":"nobody")").second,
            R"({"customerId":"nobody","pointsExpired":0,"alreadyExpired":false,"expirySkipped":true})");
  // Against the 12-month setting, 13 and 14 months idle are due and 2 months is not. The two idle
  // customers hold different balances, so the totals show whose points went.
  exec("UPDATE settings SET loyalty_enabled = 1;"
       "INSERT INTO customers (id, phone, name, loyalty_points, last_loyalty_activity_at) VALUES "
       "('idle_1', '9876543210', 'Asha', 120, datetime('now', '-13 months')),"
       "('idle_2', '9876543211', 'Ravi', 40, datetime('now', '-14 months')),"
       "('busy', '9876543212', 'Meera', 300, datetime('now', '-2 months'));");

  EXPECT_EQ(invoke("expire_customer_points", R"("customerId":"busy")").second,
            R"({"customerId":"busy","pointsExpired":0,"alreadyExpired":false,"expirySkipped":true})");
  // Expiring idle_1 by itself first is what leaves the batch below with a single customer.
  EXPECT_EQ(invoke("expire_customer_points", R"("customerId":"idle_1")").second,
            R"({"customerId":"idle_1","pointsExpired":120,"alreadyExpired":false,"expirySkipped":false})");
  // The batch finds only the other idle customer; the one expired already has no points left.
  EXPECT_EQ(invoke("run_points_expiry_batch", "").second,
            R"({"customersProcessed":1,"customersExpired":1,"customersSkipped":0,"totalPointsExpired":40,)"
            R"("results":[{"customerId":"idle_2","pointsExpired":40,"alreadyExpired":false,"expirySkipped":false}]})");
  auto ledger = invoke("get_loyalty_transactions", R"("customerId":"idle_2")");
  // The 12 in the description is the configured period, not the 14 months this customer was idle.
  EXPECT_NE(ledger.second.find(R"("transactionType":"expire","points":-40,"balanceAfter":0,"orderId":null,)"
                               R"("description":"Points expired due to 12 months of inactivity")"),
            std::string::npos)
      << ledger.second;
  // A second run finds nobody, because the first brought the last idle balance to 0.
  EXPECT_EQ(invoke("run_points_expiry_batch", "").second,
            R"({"customersProcessed":0,"customersExpired":0,"customersSkipped":0,"totalPointsExpired":0,"results":[]})");
  // With loyalty on, the customer is looked up, so the id that was merely skipped at the start is
  // now an error.
  auto gone = invoke("expire_customer_points", R"("customerId":"nobody")");
  EXPECT_NE(gone.first, 200u);
  EXPECT_EQ(gone.second.rfind(R"("Customer not found or inactive: )", 0), 0u) << gone.second;
}

}  // namespace
}  // namespace tavolyn::loyalty
