#include <gtest/gtest.h>

#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"
#include "models/orders/order_logs.hpp"
#include "models/record_checks.hpp"
#include "models/row.hpp"

namespace tavolyn::models::testing {
namespace {

// One order with its lines and log rows, on the real schema of a new
// installation (whose sample menu supplies `item-1` and `addon-1`).
constexpr const char* kOrderRows = R"sql(
INSERT INTO orders (id, order_number, created_at, updated_at, business_date, covers, billing_tax_inclusive,
                    billing_apply_sc_dine_in)
  VALUES ('o1', '42', '2026-03-01 12:00:00', '2026-03-01 12:05:00', '2026-03-01', 4, 0, 2);
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, discount_percent,
                         discount_amount, is_comp, total_price, is_liquor, status, created_at)
  VALUES ('i1', 'o1', 'item-1', 'Paneer Tikka', 2, 150, 5, NULL, NULL, 2, 300, NULL, 'pending', '2026-03-01 12:01:00');
INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price, created_at)
  VALUES ('a1', 'i1', 'addon-1', 'Extra Cheese', 50, '2026-03-01 12:01:00');
INSERT INTO order_tax_breakdown VALUES ('t1', 'o1', 'CGST', 'Central GST', 2.5, 300, 7.5, 1);
INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, auth_level, created_at)
  VALUES ('c1', 'o1', 0, 'full_order', 'guest left', 'none', '2026-03-01 13:00:00');
INSERT INTO discount_logs (id, order_id, discount_type, discount_value, discount_amount, required_approval,
                           approved_by_pin, terminal_id, created_at)
  VALUES ('d1', 'o1', 'percentage', 10, 30, 1, 1, 'T1', '2026-03-01 12:10:00');
INSERT INTO coupon_usages (id, coupon_id, order_id, discount_applied, created_at)
  VALUES ('cu1', 'cp1', 'o1', 30, '2026-03-01 12:11:00');
INSERT INTO offers (id, name, offer_type, valid_from) VALUES ('f1', 'Happy hour', 'percentage', '2026-01-01');
INSERT INTO offer_usages (id, offer_id, order_id, discount_applied, items_affected, created_at)
  VALUES ('ou1', 'f1', 'o1', 30, '["i1"]', '2026-03-01 12:12:00');
INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount, applied_automatically, created_at)
  VALUES ('oo1', 'o1', 'f1', 'Happy hour', 30, 3, '2026-03-01 12:12:00');
)sql";

class OrderRows : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!has_columns("SELECT o.source, o.customer_gstin, i.food_cost, i.refunded_qty, c.cancel_type "
                     "FROM orders o, order_items i, order_cancellations c")) {
      GTEST_SKIP() << "the order columns and log tables arrive with the migrations";
    }
    auto batch = conn().execute_batch(kOrderRows);
    ASSERT_TRUE(batch.ok()) << batch.error().text();
  }

  template <class R>
  void expect_row(std::string_view sql, std::string_view expected) {
    EXPECT_EQ(rows_as_json<R>(conn(), sql), std::vector<std::string>{std::string(expected)}) << sql;
  }
};

TEST_F(OrderRows, OrderFromItsRowLeavesAbsentSnapshotColumnsOut) {
  expect_row<Order>(
      "SELECT * FROM orders WHERE id = 'o1'",
      R"({"id":"o1","orderNumber":"42","orderType":"dine_in","status":"active","paymentMode":null,)"
      R"("tableNumber":null,"customerId":null,"customerName":null,"customerPhone":null,"customerGstin":null,)"
      R"("subtotal":0.0,"taxAmount":0.0,"cgstAmount":0.0,"sgstAmount":0.0,"discountAmount":0.0,"discountType":null,)"
      R"("discountReason":null,"couponId":null,"couponCode":null,"offerDiscountAmount":0.0,"offerId":null,)"
      R"("loyaltyPointsRedeemed":0,"loyaltyRedemptionAmount":0.0,"loyaltyPointsEarned":0,)"
      R"("loyaltyPointsReversed":0,"loyaltyAmountRestored":0.0,"serviceCharge":0.0,"packagingCharge":0.0,)"
      R"("serviceChargeOverride":null,"serviceChargeOverrideReason":null,"packagingChargeOverride":null,)"
      R"("packagingChargeOverrideReason":null,"roundOff":0.0,"grandTotal":0.0,"vatAmount":0.0,"foodSubtotal":0.0,)"
      R"("liquorSubtotal":0.0,"notes":null,"cancelReason":null,"createdBy":null,"terminalId":"T1","version":1,)"
      R"("synced":false,"syncedAt":null,"pickedUpAt":null,"createdAt":"2026-03-01 12:00:00",)"
      R"("updatedAt":"2026-03-01 12:05:00","source":"pos","tokenNumber":null,"reservationId":null,)"
      R"("scRefunded":false,"pkgRefunded":false,"covers":4,"billingTaxInclusive":false,"billingApplyScDineIn":true,)"
      R"("businessDate":"2026-03-01","paymentLocked":false})");
}

constexpr const char* kLine =
    R"({"id":"i1","orderId":"o1","itemId":"item-1","itemName":"Paneer Tikka","variantId":null,"variantName":null,)"
    R"("quantity":2,"unitPrice":150.0,"taxRate":5.0,"discountPercent":0.0,"discountAmount":0.0,"isComp":true,)"
    R"("compReason":null,"totalPrice":300.0,"isLiquor":false,"notes":null,"hsnCode":null,"refundedQty":0,)"
    R"("status":"pending","createdAt":"2026-03-01 12:01:00","foodCost":null})";

std::vector<std::string> lines(db::Connection& conn, const std::string& sql) {
  auto rows = conn.query_map(sql, [](const db::Row& r) { return order_item_from_row(r); });
  if (!rows.ok()) return {"error: " + rows.error().text()};
  std::vector<std::string> out;
  for (const auto& item : *rows) out.push_back(json::to_json(item));
  return out;
}

TEST_F(OrderRows, LinesReadThroughEitherColumnListWithNullsAsZero) {
  EXPECT_EQ(lines(conn(), "SELECT " + std::string(ORDER_ITEM_COLUMNS) + " FROM order_items WHERE order_id = 'o1'"),
            std::vector<std::string>{kLine});
  EXPECT_EQ(lines(conn(), "SELECT " + std::string(ORDER_ITEM_COLUMNS_OI) +
                              ", COALESCE(mi.station, 'kitchen') FROM order_items oi "
                              "JOIN menu_items mi ON mi.id = oi.item_id WHERE oi.order_id = 'o1'"),
            std::vector<std::string>{kLine});
}

TEST_F(OrderRows, LineRowsThatCannotBeReadFailTheRow) {
  for (const char* change : {"UPDATE order_items SET quantity = 2147483648", "UPDATE order_items SET status = NULL",
                             "UPDATE order_items SET created_at = NULL", "UPDATE order_items SET is_comp = 'yes'"}) {
    auto restore = conn().savepoint("probe");
    ASSERT_TRUE(restore.ok());
    ASSERT_TRUE(conn().execute(change).ok()) << change;
    auto got = lines(conn(), "SELECT " + std::string(ORDER_ITEM_COLUMNS) + " FROM order_items");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].starts_with("error: ")) << change << ": " << got[0];
  }
}

TEST_F(OrderRows, TaxAndLogRowsMirrorTheirTables) {
  expect_row<OrderTaxBreakdown>(
      "SELECT * FROM order_tax_breakdown",
      R"({"id":"t1","orderId":"o1","componentCode":"CGST","componentName":"Central GST","rate":2.5,)"
      R"("taxableAmount":300.0,"taxAmount":7.5,"displayOrder":1})");
  expect_row<SyncOrderItemAddon>(
      "SELECT * FROM order_item_addons",
      R"({"id":"a1","orderItemId":"i1","addonId":"addon-1","addonName":"Extra Cheese","price":50.0,)"
      R"("createdAt":"2026-03-01 12:01:00"})");
  expect_row<SyncOrderCancellation>(
      "SELECT * FROM order_cancellations",
      R"({"id":"c1","orderId":"o1","orderItemId":null,"itemName":null,"originalQty":null,"cancelledQty":0,)"
      R"("cancelType":"full_order","reason":"guest left","cancelledBy":null,"cancelledByName":null,)"
      R"("authLevel":"none","amountImpact":0.0,"createdAt":"2026-03-01 13:00:00"})");
  expect_row<SyncDiscountLog>(
      "SELECT * FROM discount_logs",
      R"({"id":"d1","orderId":"o1","orderItemId":null,"discountType":"percentage","discountValue":10.0,)"
      R"("discountAmount":30.0,"reasonId":null,"reasonText":null,"couponId":null,"approvedByPin":true,)"
      R"("createdAt":"2026-03-01 12:10:00"})");
  expect_row<SyncCouponUsage>("SELECT * FROM coupon_usages",
                              R"({"id":"cu1","couponId":"cp1","orderId":"o1","customerPhone":null,)"
                              R"("discountApplied":30.0,"createdAt":"2026-03-01 12:11:00"})");
  expect_row<SyncOfferUsage>("SELECT * FROM offer_usages",
                             R"({"id":"ou1","offerId":"f1","orderId":"o1","customerPhone":null,)"
                             R"("discountApplied":30.0,"itemsAffected":"[\"i1\"]","createdAt":"2026-03-01 12:12:00"})");
  expect_row<SyncOrderOffer>("SELECT * FROM order_offers",
                             R"({"id":"oo1","orderId":"o1","offerId":"f1","offerName":"Happy hour",)"
                             R"("discountAmount":30.0,"appliedAutomatically":true,"itemsAffected":null,)"
                             R"("createdAt":"2026-03-01 12:12:00"})");
}

}  // namespace
}  // namespace tavolyn::models::testing
