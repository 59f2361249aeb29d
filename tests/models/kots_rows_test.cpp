#include <gtest/gtest.h>

#include "models/kots/kot.hpp"
#include "models/record_checks.hpp"
#include "models/row.hpp"

namespace tavolyn::models::testing {
namespace {

// A KOT with four lines whose allergen columns hold nothing, an empty list,
// tags, and text that is not JSON; the last line's status is NULL.
constexpr const char* kKotRows = R"sql(
INSERT INTO orders (id, order_number, created_at, updated_at) VALUES ('o1', '42', 't0', 't0');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price)
  VALUES ('i1', 'o1', 'item-1', 'Paneer Tikka', 1, 280, 5, 280), ('i2', 'o1', 'item-4', 'Dal Makhani', 1, 250, 5, 250),
         ('i3', 'o1', 'item-2', 'Chicken Tikka', 1, 320, 5, 320), ('i4', 'o1', 'item-7', 'Masala Chai', 2, 40, 12, 80);
INSERT INTO kots (id, order_id, kot_number, station, created_at, business_date)
  VALUES ('k1', 'o1', 'K-7', 'kitchen', '2026-03-01 12:02:00', '2026-03-01');
INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, allergens, created_at)
  VALUES ('ki1', 'k1', 'i1', 'Paneer Tikka', 1, 'pending', NULL, 't1'),
         ('ki2', 'k1', 'i2', 'Dal Makhani', 1, 'ready', '[]', 't2'),
         ('ki3', 'k1', 'i3', 'Chicken Tikka', 1, 'pending', '["dairy","nuts"]', 't3'),
         ('ki4', 'k1', 'i4', 'Masala Chai', 2, NULL, 'dairy, nuts', 't4');
INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, created_at)
  VALUES ('sc1', 'k1', 'o1', 'pending', 'acknowledged', '2026-03-01 12:03:00');
INSERT INTO kot_cancellations (id, kot_id, order_id, reason, auth_level, items_cancelled, amount_impact, created_at)
  VALUES ('kc1', 'k1', 'o1', 'duplicate', 'manager_pin', 4, 930, '2026-03-01 12:30:00');
)sql";

class KotRows : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!has_columns("SELECT s.reason, c.auth_level FROM kot_status_changes s, kot_cancellations c")) {
      GTEST_SKIP() << "the KOT log tables arrive with the migrations";
    }
    auto batch = conn().execute_batch(kKotRows);
    ASSERT_TRUE(batch.ok()) << batch.error().text();
  }
};

TEST_F(KotRows, KotAndSyncKotFromTheSameRow) {
  EXPECT_EQ(rows_as_json<SyncKot>(conn(), "SELECT * FROM kots"),
            std::vector<std::string>{
                R"({"id":"k1","orderId":"o1","kotNumber":"K-7","station":"kitchen","status":"pending",)"
                R"("priority":"normal","printed":false,"printedAt":null,"terminalId":"T1","captainId":null,)"
                R"("version":1,"createdAt":"2026-03-01 12:02:00","acknowledgedAt":null,"preparingAt":null,)"
                R"("readyAt":null,"servedAt":null,"completedAt":null,"stockDeductedAt":null,)"
                R"("businessDate":"2026-03-01"})"});
  // Read from `kots` alone, a KOT has no order fields and its NULL times give no key.
  EXPECT_EQ(rows_as_json<Kot>(conn(), "SELECT * FROM kots"),
            std::vector<std::string>{
                R"({"id":"k1","orderId":"o1","kotNumber":"K-7","station":"kitchen","status":"pending",)"
                R"("priority":"normal","printed":false,"printedAt":null,"terminalId":"T1","version":1,)"
                R"("createdAt":"2026-03-01 12:02:00","items":[]})"});
}

TEST_F(KotRows, LinesParseTheirAllergensAndSyncRowsCarryTheText) {
  auto items = conn().query_map("SELECT " + std::string(KOT_ITEM_COLUMNS) + " FROM kot_items ORDER BY id",
                                [](const db::Row& r) { return kot_item_from_row(r); });
  ASSERT_TRUE(items.ok()) << items.error().text();
  std::vector<std::string> written;
  for (const auto& i : *items) written.push_back(json::to_json(i));
  EXPECT_EQ(written,
            (std::vector<std::string>{
                R"({"id":"ki1","kotId":"k1","orderItemId":"i1","itemName":"Paneer Tikka","variantName":null,)"
                R"("quantity":1,"cancelledQty":0,"notes":null,"status":"pending","createdAt":"t1"})",
                R"({"id":"ki2","kotId":"k1","orderItemId":"i2","itemName":"Dal Makhani","variantName":null,)"
                R"("quantity":1,"cancelledQty":0,"notes":null,"status":"ready","allergens":[],"createdAt":"t2"})",
                R"({"id":"ki3","kotId":"k1","orderItemId":"i3","itemName":"Chicken Tikka","variantName":null,)"
                R"("quantity":1,"cancelledQty":0,"notes":null,"status":"pending","allergens":["dairy","nuts"],)"
                R"("createdAt":"t3"})",
                R"({"id":"ki4","kotId":"k1","orderItemId":"i4","itemName":"Masala Chai","variantName":null,)"
                R"("quantity":2,"cancelledQty":0,"notes":null,"status":"pending","createdAt":"t4"})"}));

  EXPECT_EQ(rows_as_json<SyncKotItem>(conn(), "SELECT * FROM kot_items WHERE id IN ('ki1', 'ki3') ORDER BY id"),
            (std::vector<std::string>{
                R"({"id":"ki1","kotId":"k1","orderItemId":"i1","itemName":"Paneer Tikka","variantName":null,)"
                R"("quantity":1,"cancelledQty":0,"notes":null,"status":"pending","allergens":null,"createdAt":"t1"})",
                R"({"id":"ki3","kotId":"k1","orderItemId":"i3","itemName":"Chicken Tikka","variantName":null,)"
                R"("quantity":1,"cancelledQty":0,"notes":null,"status":"pending",)"
                R"("allergens":"[\"dairy\",\"nuts\"]","createdAt":"t3"})"}));
  EXPECT_EQ(rows_as_json<SyncKotItem>(conn(), "SELECT " + std::string(KOT_ITEM_COLUMNS) +
                                                  " FROM kot_items WHERE id = 'ki4'"),
            std::vector<std::string>{
                R"({"id":"ki4","kotId":"k1","orderItemId":"i4","itemName":"Masala Chai","variantName":null,)"
                R"("quantity":2,"cancelledQty":0,"notes":null,"status":"pending","allergens":"dairy, nuts",)"
                R"("createdAt":"t4"})"});
}

TEST_F(KotRows, LogRows) {
  EXPECT_EQ(rows_as_json<SyncKotStatusChange>(conn(), "SELECT * FROM kot_status_changes"),
            std::vector<std::string>{
                R"({"id":"sc1","kotId":"k1","orderId":"o1","oldStatus":"pending","newStatus":"acknowledged",)"
                R"("changedBy":null,"changedByName":null,"reason":null,"terminalId":null,)"
                R"("createdAt":"2026-03-01 12:03:00"})"});
  EXPECT_EQ(rows_as_json<SyncKotCancellation>(conn(), "SELECT * FROM kot_cancellations"),
            std::vector<std::string>{
                R"({"id":"kc1","kotId":"k1","orderId":"o1","reason":"duplicate","cancelledBy":null,)"
                R"("cancelledByName":null,"authLevel":"manager_pin","itemsCancelled":4,"amountImpact":930.0,)"
                R"("terminalId":null,"createdAt":"2026-03-01 12:30:00"})"});
}

}  // namespace
}  // namespace tavolyn::models::testing
