// The aggregator report and the authorization log, through the command table.

#include <gtest/gtest.h>

#include "operations_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::OperationsReportsTest;
using testing::SaleRow;

// Seeds orders, aggregator rows, order lines and audit entries, then calls the report commands by
// name and compares the JSON they answer. platform_order builds on the inherited sale and adds the
// platform's row, while audit writes a log entry directly. The answers are compared as text, whole
// or in part, so the order of keys and rows and the form of the numbers count as much as the
// values. kRange covers 2025-03-10 and 2025-03-11, and rows dated 2025-03-12 probe its upper end.
class DeliveryReportsTest : public OperationsReportsTest {
 protected:
  // The order goes in first, then an aggregator row that points at it, with ids derived from the
  // order's: z1 gives ao-z1 and P-z1. The order's status and the platform's status are separate
  // values, so a cancelled case sets both, in `o` and in `status`.
  void platform_order(const SaleRow& o, const std::string& platform, const std::string& status,
                      std::optional<double> commission) {
    sale(o);
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission) "
          "VALUES ('ao-' || ?1, ?1, ?2, 'P-' || ?1, ?3, ?4)",
          o.id, platform, status, commission);
      // A failed ASSERT leaves only this lambda, so the order's id in the message tells which row
      // is absent from the figures that follow.
      ASSERT_TRUE(r.ok()) << o.id << ": " << r.error().text();
    });
  }
  void audit(const std::string& id, const std::string& action, const std::string& created_at) {
    // The values are joined into the SQL as they are, so they must hold no single quote. The
    // columns not named here come back as null in the log's entries.
    exec("INSERT INTO audit_logs (id, username, action, entity_type, created_at) VALUES ('" + id + "', 'asha', '" +
         action + "', 'order', '" + created_at + "')");
  }
};

using tavolyn::testing::kRange;

TEST_F(DeliveryReportsTest, PlatformFiguresLeaveCancelledOrdersOutOfRevenueAndTheDivisor) {
  menu_item("m1", "Biryani");
  menu_item("m2", "Kebab");
  platform_order({.id = "z1", .date = "2025-03-10", .grand_total = 100, .subtotal = 90, .order_type = "delivery"},
                 "zomato", "delivered", 20);
  // No commission at all: the platform's commissionTotal stays at z1's 20.
  platform_order({.id = "z2", .date = "2025-03-11", .grand_total = 200, .subtotal = 180, .order_type = "dine_in"},
                 "zomato", "delivered", std::nullopt);
  exec("UPDATE orders SET cgst_amount = 4.5, sgst_amount = 4.5 WHERE id = 'z2'");
  // Cancelled, yet it carries a commission of 50 and, below, a line of nine Kebabs. Neither may
  // reach the commission total or the top items.
  platform_order({.id = "z3", .date = "2025-03-11", .status = "cancelled", .grand_total = 300, .subtotal = 280,
                  .order_type = "delivery"},
                 "zomato", "cancelled", 50);
  // Swiggy has only cancelled orders within the range, so its average has no kept order to divide
  // by and must come out as 0.0. The commission of 10 is left out as well.
  platform_order({.id = "s1", .date = "2025-03-10", .status = "cancelled", .grand_total = 80, .order_type = "delivery"},
                 "swiggy", "cancelled", 10);
  platform_order({.id = "s2", .date = "2025-03-11", .status = "cancelled", .grand_total = 20, .order_type = "delivery"},
                 "swiggy", "cancelled", 0);
  // One day past the end date: its 999 would show in nearly every figure if the range ran over.
  platform_order({.id = "s-out", .date = "2025-03-12", .grand_total = 999}, "swiggy", "delivered", 0);
  // Biryani sells 2 + 1 = 3 for 150 and Kebab 4 for 150. With equal revenue, Kebab's larger
  // quantity puts it first in topItems.
  line("l1", "z1", "m1", 2, 100);
  line("l2", "z2", "m1", 1, 50);
  line("l3", "z2", "m2", 4, 150);
  line("l4", "z3", "m2", 9, 300);

  // Five orders less three cancelled leave two, so 100 + 200 = 300 averages 150, and zomato nets
  // 300 - 20 = 280. The lists have orders of their own: byPlatform starts with zomato, gstSummary
  // with swiggy, and cancellations puts swiggy's two orders worth 80 + 20 = 100 before zomato's
  // single one worth 300.
  EXPECT_EQ(ok("get_aggregator_report", kRange),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","totalOrders":5,"totalRevenue":300.0,)"
            R"("totalCancelled":3,"avgOrderValue":150.0,)"
            R"("byPlatform":[{"platform":"zomato","orderCount":3,"revenue":300.0,"avgOrderValue":150.0,)"
            R"("cancelledCount":1,"commissionTotal":20.0,"netRevenue":280.0},)"
            R"({"platform":"swiggy","orderCount":2,"revenue":0.0,"avgOrderValue":0.0,"cancelledCount":2,)"
            R"("commissionTotal":0.0,"netRevenue":0.0}],)"
            R"("byStatus":[{"status":"cancelled","count":3},{"status":"delivered","count":2}],)"
            R"("gstSummary":[{"platform":"swiggy","taxExemptOrders":0,"taxExemptValue":0.0,"taxCollectedOrders":0,)"
            R"("taxCollectedValue":0.0,"taxCollectedCgst":0.0,"taxCollectedSgst":0.0},)"
            R"({"platform":"zomato","taxExemptOrders":1,"taxExemptValue":90.0,"taxCollectedOrders":1,)"
            R"("taxCollectedValue":180.0,"taxCollectedCgst":4.5,"taxCollectedSgst":4.5}],)"
            R"("cancellations":[{"platform":"swiggy","cancelledCount":2,"cancelledAmount":100.0},)"
            R"({"platform":"zomato","cancelledCount":1,"cancelledAmount":300.0}],)"
            R"("topItems":[{"platform":"zomato","itemName":"Kebab","quantitySold":4,"revenue":150.0},)"
            R"({"platform":"zomato","itemName":"Biryani","quantitySold":3,"revenue":150.0}],)"
            R"("dailyBreakdown":[{"date":"2025-03-10","orderCount":2,"revenue":100.0,"cancelledCount":1},)"
            R"({"date":"2025-03-11","orderCount":3,"revenue":200.0,"cancelledCount":2}]})");

  // One platform, in any letter case; an empty text means every platform.
  const std::string zomato = ok("get_aggregator_report", std::string(kRange) + R"(,"platform":"ZOMATO")");
  EXPECT_NE(zomato.find(R"("totalOrders":3,"totalRevenue":300.0,"totalCancelled":1,)"), std::string::npos) << zomato;
  // The other platform must be gone from every list of the answer, not just from byPlatform.
  EXPECT_EQ(zomato.find("swiggy"), std::string::npos);
  EXPECT_NE(ok("get_aggregator_report", std::string(kRange) + R"(,"platform":"")").find(R"("totalOrders":5,)"),
            std::string::npos);
  EXPECT_EQ(call("get_aggregator_report", R"("startDate":"2025-03-12","endDate":"2025-03-11")").json,
            R"("Start date must not be after end date")");
}

// Two kept orders and a cancelled one on one platform: the average and the
// net revenue leave the cancelled order out of the revenue, the divisor and
// the commission.
TEST_F(DeliveryReportsTest, APlatformsAverageAndNetRevenueCountOnlyItsKeptOrders) {
  platform_order({.id = "k1", .date = "2025-03-10", .grand_total = 300, .order_type = "delivery"}, "swiggy",
                 "delivered", 40);
  platform_order({.id = "k2", .date = "2025-03-11", .grand_total = 500, .order_type = "delivery"}, "swiggy",
                 "delivered", 60);
  platform_order({.id = "k3", .date = "2025-03-11", .status = "cancelled", .grand_total = 200,
                  .order_type = "delivery"},
                 "swiggy", "cancelled", 20);
  const std::string report = ok("get_aggregator_report", kRange);
  // 300 + 500 = 800 over two orders is 400, and 800 less 40 + 60 is 700. Dividing by all three
  // orders would give about 266.67, and taking k3's commission of 20 too would net 680.
  EXPECT_NE(report.find(R"("byPlatform":[{"platform":"swiggy","orderCount":3,"revenue":800.0,"avgOrderValue":400.0,)"
                        R"("cancelledCount":1,"commissionTotal":100.0,"netRevenue":700.0}])"),
            std::string::npos)
      << report;
  // The report's own totals are checked apart from the platform's row; with a single platform both
  // must agree.
  EXPECT_NE(report.find(R"("totalOrders":3,"totalRevenue":800.0,"totalCancelled":1,"avgOrderValue":400.0,)"),
            std::string::npos)
      << report;
}

TEST_F(DeliveryReportsTest, TheAuthorizationLogListsOnlyItsActionsNewestFirstWithinTheLimit) {
  audit("a1", "order_cancel", "2025-03-10 08:00:00");
  audit("a2", "discount_apply", "2025-03-10 09:00:00");
  // The last second of the end date still counts, and a-next, one second later, does not. a-other
  // lies inside the range but its action is not one the log lists.
  audit("a3", "order_cancel", "2025-03-11 23:59:59");
  audit("a-next", "order_cancel", "2025-03-12 00:00:00");
  audit("a-other", "user_login", "2025-03-10 10:00:00");
  const std::string all = ok("get_authorization_log", kRange);
  EXPECT_EQ(all, R"({"startDate":"2025-03-10","endDate":"2025-03-11","entries":[)"
                 R"({"id":"a3","action":"order_cancel","userId":null,"username":"asha","entityType":"order",)"
                 R"("entityId":null,"details":null,"terminalId":null,"createdAt":"2025-03-11 23:59:59"},)"
                 R"({"id":"a2","action":"discount_apply","userId":null,"username":"asha","entityType":"order",)"
                 R"("entityId":null,"details":null,"terminalId":null,"createdAt":"2025-03-10 09:00:00"},)"
                 R"({"id":"a1","action":"order_cancel","userId":null,"username":"asha","entityType":"order",)"
                 R"("entityId":null,"details":null,"terminalId":null,"createdAt":"2025-03-10 08:00:00"}],)"
                 R"("totalCount":3,"actionSummary":[{"action":"order_cancel","count":2},)"
                 R"({"action":"discount_apply","count":1}]})");

  // A filter narrows the entries, never the summary; limits are 1 to 5000.
  const std::string cancels =
      ok("get_authorization_log", std::string(kRange) + R"(,"actionFilter":"order_cancel","limit":0)");
  // The limit of 0 acts as 1, so of the two cancellations only the newer a3 is listed. totalCount
  // counts the listed entries and is 1, while the summary still holds both cancellations and the
  // discount.
  EXPECT_NE(cancels.find(R"("entries":[{"id":"a3",)"), std::string::npos) << cancels;
  EXPECT_NE(cancels.find(R"("totalCount":1,"actionSummary":[{"action":"order_cancel","count":2},)"
                         R"({"action":"discount_apply","count":1}]})"),
            std::string::npos)
      << cancels;
  // Unlike the platform filter above, this one is matched by exact letter case, and an empty text
  // is refused instead of meaning every action.
  for (const char* bad : {"ORDER_CANCEL", ""}) {
    EXPECT_EQ(call("get_authorization_log", std::string(kRange) + R"(,"actionFilter":")" + bad + "\"").json,
              std::string(R"("Invalid action filter: )") + bad +
                  R"(. Must be one of: [\"discount_apply\", \"discount_remove\", \"order_cancel\", )"
                  R"(\"order_item_void\", \"comp_item\", \"uncomp_item\", \"refund_process\", \"price_override\", )"
                  R"(\"role_permission_update\", \"user_deactivate\", \"password_reset_admin\"]")");
  }
  // The token belongs to no session, yet the answer is about the dates: the range is checked
  // before the session.
  EXPECT_EQ(call("get_authorization_log", R"("startDate":"2025-03-12","endDate":"2025-03-11")",
                 std::string("no-such-token"))
                .json,
            R"("Start date must not be after end date")");
}

TEST_F(DeliveryReportsTest, WithoutALimitTheLogHoldsTheFiveHundredNewest) {
  for (int i = 0; i < 520; ++i) {
    char at[32];
    // One second per entry, so each time differs and the newest is certain: e519 falls at
    // 00:08:39. The text takes 19 characters, well within the buffer.
    std::snprintf(at, sizeof at, "2025-03-10 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
    audit("e" + std::to_string(i), "comp_item", at);
  }
  const std::string json = ok("get_authorization_log", kRange);
  EXPECT_NE(json.find(R"("entries":[{"id":"e519",)"), std::string::npos);
  // The limit cuts the entries to 500, but the summary counts all 520.
  EXPECT_NE(json.find(R"("totalCount":500,"actionSummary":[{"action":"comp_item","count":520}]})"),
            std::string::npos);
  // A limit above the highest allowed is lowered, not refused, and 5000 still has room for all
  // 520.
  EXPECT_NE(ok("get_authorization_log", std::string(kRange) + R"(,"limit":10000)").find(R"("totalCount":520,)"),
            std::string::npos);
}

}  // namespace
}  // namespace tavolyn::reports
