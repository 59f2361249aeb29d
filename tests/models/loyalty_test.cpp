/*
 * Checks the loyalty records in two settings: as JSON texts built from hand-filled structs, and as
 * rows read back from a database. Both meet in kRedeem, the one text that the struct from redeem()
 * and the inserted row must each produce. The ledger entry exists in a sync form with referenceId
 * and a command form without it. The command results are checked for writing alone, and the
 * defaults of LoyaltySettings are compared with the settings row of the database.
 */
#include <gtest/gtest.h>

#include "models/customers/loyalty.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

// The points are signed: redeeming 40 from a balance of 100 is stored as -40 with 60 left. The row
// test below compares against this same text, so a change here has to be made in its INSERT too.
constexpr const char* kRedeem =
    R"({"id":"lt1","customerId":"c1","transactionType":"redeem","points":-40,"balanceAfter":60,"orderId":"o1",)"
    R"("referenceId":null,"description":"Redeemed on B-12","createdBy":"u1","createdAt":"2026-01-02 10:00:00"})";

SyncLoyaltyTransaction redeem() {
  SyncLoyaltyTransaction t;
  // The cast assigns the nine shared fields through the base class in one list and leaves
  // referenceId, which the list doesn't cover, unset. In the JSON that key still stands between
  // orderId and description, not behind the shared fields.
  static_cast<LoyaltyTransaction&>(t) = {"lt1", "c1", "redeem", -40, 60, "o1", "Redeemed on B-12", "u1",
                                         "2026-01-02 10:00:00"};
  return t;
}

TEST(LoyaltyRecords, LedgerRowWrittenAndReadBack) {
  expect_written_and_read_back(redeem(), kRedeem);
  // A fraction is refused for points and a value above the 32-bit range for balanceAfter, and the
  // two cases give different messages: a wrong type and a wrong value. The replacement for
  // referenceId is a string, the kind of value that redeem() itself leaves out.
  expect_read_rules<SyncLoyaltyTransaction>(
      kRedeem, {.required = {"id", "customerId", "transactionType", "points", "balanceAfter", "createdAt"},
                .values = {{"points", "-40.5", "invalid type: floating point `-40.5`, expected i32"},
                           {"balanceAfter", "2147483648", "invalid value: integer `2147483648`, expected i32"},
                           {"referenceId", "\"exp-2026-01\"", "(read)"}},
                .lengths = strict_lengths<SyncLoyaltyTransaction>(
                    "invalid length 9, expected struct SyncLoyaltyTransaction with 10 elements")});
}

TEST(LoyaltyRecords, CommandResults) {
  // The command form lists nine fields and has no referenceId. Its text is kept in row because the
  // customer summary below embeds the same entry.
  LoyaltyTransaction t{"lt1", "c1", "earn", 25, 125, "o1", std::nullopt, std::nullopt, "2026-01-02 10:00:00"};
  const std::string row = R"({"id":"lt1","customerId":"c1","transactionType":"earn","points":25,"balanceAfter":125,)"
                          R"("orderId":"o1","description":null,"createdBy":null,"createdAt":"2026-01-02 10:00:00"})";
  expect_written(t, row);

  // These defaults are compared once more with the database at the end of the file, so the struct
  // and the column defaults have to change together.
  expect_written(LoyaltySettings{}, R"({"loyaltyEnabled":false,"pointsPerRupee":0.1,"redemptionRate":0.1,)"
                                    R"("maxRedemptionPercent":50.0,"pointsExpiryMonths":12})");

  // At the top tier the three fields about the next tier are unset and written as null, not
  // dropped. The whole number 52000 becomes 52000.0 because the field is floating-point.
  CustomerLoyalty top{"c1", 900, "tier_gold", "Gold", 1.5, 52000, std::nullopt, std::nullopt, std::nullopt, {}};
  expect_written(top, R"({"customerId":"c1","points":900,"tierId":"tier_gold","tierName":"Gold","multiplier":1.5,)"
                      R"("lifetimeSpent":52000.0,"nextTierName":null,"nextTierThreshold":null,"amountToNextTier":null,)"
                      R"("recentTransactions":[]})");
  // The sample is consistent by hand, 1000 - 800 = 200, but the record just carries the three
  // numbers. The nested transaction must give exactly the text it gives on its own.
  CustomerLoyalty climbing{"c1", 10, "tier_bronze", "bronze", 1.0, 800, "Silver", 1000, 200, {t}};
  expect_written(climbing,
                 R"({"customerId":"c1","points":10,"tierId":"tier_bronze","tierName":"bronze","multiplier":1.0,)"
                 R"("lifetimeSpent":800.0,"nextTierName":"Silver","nextTierThreshold":1000.0,"amountToNextTier":200.0,)"
                 R"("recentTransactions":[)" + row + "]}");

  // The multiplier keeps its fraction as 1.0, while the point counts are integers and are written
  // as 0.
  expect_written(PointsPreview{"o1", 0, 1.0, 0, 0, "Bronze"},
                 R"({"orderId":"o1","basePoints":0,"multiplier":1.0,"bonusPoints":0,"totalPoints":0,"tierName":"Bronze"})");
  expect_written(PointsExpiryResult{},
                 R"({"customersProcessed":0,"customersExpired":0,"customersSkipped":0,"totalPointsExpired":0,)"
                 R"("results":[]})");
  // Two entries with different flags show that alreadyExpired is written per customer and that the
  // list keeps its order.
  expect_written(PointsExpiryResult{2, 1, 1, 30, {{"c1", 30, false, false}, {"c2", 0, true, false}}},
                 R"({"customersProcessed":2,"customersExpired":1,"customersSkipped":1,"totalPointsExpired":30,)"
                 R"("results":[{"customerId":"c1","pointsExpired":30,"alreadyExpired":false,"expirySkipped":false},)"
                 R"({"customerId":"c2","pointsExpired":0,"alreadyExpired":true,"expirySkipped":false}]})");
  expect_written(RedemptionEligibility{true, 100, 80, 40, 4.0, std::nullopt},
                 R"({"eligible":true,"availablePoints":100,"maxRedeemablePoints":80,"actualPointsToRedeem":40,)"
                 R"("discountAmount":4.0,"reason":null})");
  // A refusal has the same keys as an approval; it is told apart by eligible and by a reason that
  // is no longer null.
  expect_written(RedemptionEligibility{false, 0, 0, 0, 0, "Loyalty program is not enabled"},
                 R"({"eligible":false,"availablePoints":0,"maxRedeemablePoints":0,"actualPointsToRedeem":0,)"
                 R"("discountAmount":0.0,"reason":"Loyalty program is not enabled"})");
  // Five integers filled by position. They all differ, so two swapped members would change the
  // text.
  expect_written(LoyaltyReversalReconciliation{3, 2, 1, 50, 20},
                 R"({"ordersChecked":3,"ordersReconciled":2,"ordersFailed":1,"totalPointsReversed":50,)"
                 R"("totalPointsRestored":20})");
}

using LoyaltyRows = RowTest;

TEST_F(LoyaltyRows, LedgerAndSettingsFromTheirRows) {
  // The insert doesn't name reference_id, so the row leaves it NULL and the sync form writes null,
  // as kRedeem expects.
  exec("INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, "
       "description, created_by, created_at) VALUES ('lt1', 'c1', 'redeem', -40, 60, 'o1', 'Redeemed on B-12', 'u1', "
       "'2026-01-02 10:00:00')");
  const char* sql = "SELECT * FROM loyalty_transactions WHERE id = 'lt1'";
  EXPECT_EQ(rows_as_json<SyncLoyaltyTransaction>(conn(), sql), std::vector<std::string>{kRedeem});
  // The same row is read into the command form, which has no place for the extra column and must
  // ignore it.
  auto commands = rows_as_json<LoyaltyTransaction>(conn(), sql);
  // Stops the test if no row came back, since the next line reads the first element.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].find("referenceId"), std::string::npos);

  // The settings row of a fresh database holds the column defaults.
  EXPECT_EQ(rows_as_json<LoyaltySettings>(conn(), "SELECT * FROM settings WHERE id = 1"),
            std::vector<std::string>{json::to_json(LoyaltySettings{})});
}

}  // namespace
}  // namespace tavolyn::models::testing
