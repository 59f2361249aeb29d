// The sales report, the sales comparison and one date's sales by order type
// and payment method, through the command table.

#include <gtest/gtest.h>

#include "reports_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::Line;
using testing::ReportsTest;
using testing::Sale;

// Each order differs from the others in type, status or the amounts it carries, so a figure taken
// from the wrong column or the wrong order shows up in the totals.
class SalesReportTest : public ReportsTest {
 protected:
  // Two days of sales of three order types, with a cancelled order, an open
  // one and a payment that failed.
  void SetUp() override {
    // The base setup comes first because it adds the menu items and categories that the lines
    // below refer to.
    ReportsTest::SetUp();
    // The grand total is 1000 + 50 + 50 - 0.5 - 100 = 999.5. Before the discount it is 1099.5, the
    // amount that counts as gross.
    sale({.id = "o1", .date = "2025-03-01", .type = "dine_in", .subtotal = 1000, .service = 50, .tax = 50,
          .round_off = -0.5, .discount = 100, .food = 1000, .grand_total = 999.5});
    sale({.id = "o2", .date = "2025-03-01", .type = "takeaway", .status = "completed", .subtotal = 400,
          .packaging = 20, .tax = 20, .vat = 30, .offer = 40, .food = 200, .liquor = 200, .grand_total = 430});
    sale({.id = "o3", .date = "2025-03-01", .type = "delivery", .status = "cancelled", .subtotal = 300,
          .grand_total = 300});
    // An active order is neither a sale nor a cancellation: its 800 appears in no figure, and it
    // is missing even from totalOrders.
    sale({.id = "o4", .date = "2025-03-01", .type = "dine_in", .status = "active", .subtotal = 800,
          .grand_total = 800});
    // No food amount is set here, which is why the report's foodSubtotal is 1200 while the Food
    // category, summed from order lines, reaches 1400.
    sale({.id = "o5", .date = "2025-03-02", .type = "delivery", .subtotal = 200, .tax = 10, .round_off = 0.5,
          .grand_total = 210.5});
    line({.id = "l1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 2, .total = 600});
    line({.id = "l2", .order_id = "o1", .item_id = "mi-naan", .quantity = 4, .total = 400});
    line({.id = "l3", .order_id = "o2", .item_id = "mi-beer", .quantity = 2, .total = 200, .is_liquor = 1});
    line({.id = "l4", .order_id = "o2", .item_id = "mi-paneer", .quantity = 1, .total = 200});
    line({.id = "l5", .order_id = "o3", .item_id = "mi-paneer", .quantity = 1, .total = 300});
    line({.id = "l6", .order_id = "o5", .item_id = "mi-naan", .quantity = 2, .total = 200});
    payment("p1", "o1", "cash", 600);
    payment("p2", "o1", "card", 399.5);
    // A failed payment on a paid order: if it counted, upi would show 310.5 instead of 210.5.
    payment("p3", "o1", "upi", 100, std::nullopt, std::nullopt, "failed");
    payment("p4", "o2", "card", 430);
    // This payment went through but belongs to the cancelled order, so cash stays at 600.
    payment("p5", "o3", "cash", 300);
    payment("p6", "o5", "upi", 210.5);
  }
};

// Gross is 1099.5 + 470 + 210.5 = 1780, before discounts. Net takes off discounts, tax and VAT:
// 1780 - 140 - 80 - 30 = 1530, and the average is 1530 / 3 = 510. Service and packaging charges
// stay in net. totalOrders is the 3 sales plus the 1 cancelled order.
TEST_F(SalesReportTest, TheReportSumsTheSalesOfTheRangeWithItsFourLists) {
  // The lists by order type and by day add up grand totals, so 1 March shows 999.5 + 430 = 1429.5
  // and not gross. Payment methods run from the largest amount down.
  const std::string all =
      R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalOrders":4,"completedOrders":3,"cancelledOrders":1,)"
      R"("grossSales":1780.0,"subtotal":1600.0,"discounts":140.0,"manualDiscounts":100.0,"offerDiscounts":40.0,)"
      R"("netSales":1530.0,"taxCollected":80.0,"averageOrderValue":510.0,"serviceChargeCollected":50.0,)"
      R"("packagingChargeCollected":20.0,"vatCollected":30.0,"foodSubtotal":1200.0,"liquorSubtotal":200.0,)"
      R"("byPaymentMethod":[{"method":"card","count":2,"amount":829.5,"refunded":0.0,"net":829.5},)"
      R"({"method":"cash","count":1,"amount":600.0,"refunded":0.0,"net":600.0},)"
      R"({"method":"upi","count":1,"amount":210.5,"refunded":0.0,"net":210.5}],)"
      R"("byOrderType":[{"orderType":"dine_in","count":1,"amount":999.5},)"
      R"({"orderType":"takeaway","count":1,"amount":430.0},{"orderType":"delivery","count":1,"amount":210.5}],)"
      R"("byCategory":[{"categoryId":"cat-food","categoryName":"Food","quantitySold":9,"amount":1400.0,)"
      R"("isLiquor":false},{"categoryId":"cat-bar","categoryName":"Bar","quantitySold":2,"amount":200.0,)"
      R"("isLiquor":true}],)"
      R"("dailyBreakdown":[{"date":"2025-03-01","orderCount":2,"amount":1429.5},)"
      R"({"date":"2025-03-02","orderCount":1,"amount":210.5}]})";
  EXPECT_EQ(ok("get_sales_report", R"("startDate":"2025-03-01","endDate":"2025-03-02")"), all);
  // A null or empty order type means no filter, and must give the same reply to the last
  // character.
  for (const char* none : {R"("orderType":null)", R"("orderType":"")"}) {
    EXPECT_EQ(ok("get_sales_report", std::string(R"("startDate":"2025-03-01","endDate":"2025-03-02",)") + none),
              all);
  }
}

// The filter has to reach payments and order lines through their order: card drops from 829.5 to
// 399.5 and Food from 9 items to 6. Net is 1099.5 - 100 - 50 = 949.5.
TEST_F(SalesReportTest, AnOrderTypeNarrowsEveryFigureAndList) {
  EXPECT_EQ(
      ok("get_sales_report", R"("startDate":"2025-03-01","endDate":"2025-03-02","orderType":"dine_in")"),
      R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalOrders":1,"completedOrders":1,"cancelledOrders":0,)"
      R"("grossSales":1099.5,"subtotal":1000.0,"discounts":100.0,"manualDiscounts":100.0,"offerDiscounts":0.0,)"
      R"("netSales":949.5,"taxCollected":50.0,"averageOrderValue":949.5,"serviceChargeCollected":50.0,)"
      R"("packagingChargeCollected":0.0,"vatCollected":0.0,"foodSubtotal":1000.0,"liquorSubtotal":0.0,)"
      R"("byPaymentMethod":[{"method":"cash","count":1,"amount":600.0,"refunded":0.0,"net":600.0},)"
      R"({"method":"card","count":1,"amount":399.5,"refunded":0.0,"net":399.5}],)"
      R"("byOrderType":[{"orderType":"dine_in","count":1,"amount":999.5}],)"
      R"("byCategory":[{"categoryId":"cat-food","categoryName":"Food","quantitySold":6,"amount":1000.0,)"
      R"("isLiquor":false}],"dailyBreakdown":[{"date":"2025-03-01","orderCount":1,"amount":999.5}]})");
}

// The average must be 0.0 when there are no sales to divide by. The same zeros are expected for a
// range without orders and for one holding nothing but a cancelled order.
TEST_F(SalesReportTest, ARangeWithoutSalesGivesZerosAndEmptyLists) {
  const std::string zeros =
      R"("grossSales":0.0,"subtotal":0.0,"discounts":0.0,"manualDiscounts":0.0,"offerDiscounts":0.0,)"
      R"("netSales":0.0,"taxCollected":0.0,"averageOrderValue":0.0,"serviceChargeCollected":0.0,)"
      R"("packagingChargeCollected":0.0,"vatCollected":0.0,"foodSubtotal":0.0,"liquorSubtotal":0.0,)"
      R"("byPaymentMethod":[],"byOrderType":[],"byCategory":[],"dailyBreakdown":[]})";
  EXPECT_EQ(ok("get_sales_report", R"("startDate":"2025-02-01","endDate":"2025-02-28")"),
            R"({"startDate":"2025-02-01","endDate":"2025-02-28","totalOrders":0,"completedOrders":0,)"
            R"("cancelledOrders":0,)" + zeros);
  // Only a cancelled order: counted, but no sale.
  EXPECT_EQ(ok("get_sales_report", R"("startDate":"2025-03-01","endDate":"2025-03-01","orderType":"delivery")"),
            R"({"startDate":"2025-03-01","endDate":"2025-03-01","totalOrders":1,"completedOrders":0,)"
            R"("cancelledOrders":1,)" + zeros);
}

// Amounts by order type are gross here, 1099.5 and 470, whereas the full report's list of the same
// name shows the grand totals 999.5 and 430.
TEST_F(SalesReportTest, OneDatesSalesByOrderTypeAndByPaymentMethod) {
  EXPECT_EQ(ok("get_sales_by_order_type", R"("date":"2025-03-01")"),
            R"([{"orderType":"dine_in","count":1,"amount":1099.5},{"orderType":"takeaway","count":1,"amount":470.0}])");
  // There is no upi entry: the only upi payment of that date failed, and the one that went through
  // belongs to an order of 2 March.
  EXPECT_EQ(ok("get_sales_by_payment_method", R"("date":"2025-03-01")"),
            R"([{"method":"card","count":2,"amount":829.5,"refunded":0.0,"net":829.5},)"
            R"({"method":"cash","count":1,"amount":600.0,"refunded":0.0,"net":600.0}])");
  // The single date is not checked for its format; text that matches no business date gives an
  // empty list and no error.
  EXPECT_EQ(ok("get_sales_by_order_type", R"("date":"1 March")"), "[]");
}

// The unknown token in the first two calls would be refused by itself, so a message about the
// range proves that the dates are looked at before the session.
TEST_F(SalesReportTest, TheRangeIsCheckedFirstThenTheSessionAndPermission) {
  const std::string kitchen = session_for(testing::kKitchenId);
  const std::string range_checked[] = {"get_sales_report", "get_sales_comparison"};
  for (const auto& name : range_checked) {
    EXPECT_EQ(refused(name, R"("startDate":"2025-03-02","endDate":"2025-03-01")", "no-such-token"),
              R"("Start date must not be after end date")")
        << name;
    // The month must have two digits; "2025-3-01" is refused and not read as March.
    EXPECT_EQ(refused(name, R"("startDate":"2025-3-01","endDate":"2025-03-01")", "no-such-token"),
              R"("Invalid start date format. Use YYYY-MM-DD")")
        << name;
    EXPECT_EQ(refused(name, R"("startDate":"2025-03-01","endDate":"2025-03-01")", kitchen),
              R"("Permission denied: report:sales permission required")")
        << name;
  }
  for (const char* name : {"get_sales_by_order_type", "get_sales_by_payment_method"}) {
    EXPECT_EQ(refused(name, R"("date":"2025-03-01")", kitchen),
              R"("Permission denied: report:sales permission required")")
        << name;
  }
}

// Runs on the plain fixture on purpose: the three sales that SalesReportTest writes for 1 and 2
// March would fall into the ten-day range below and turn its count of 3 into 6.
TEST_F(ReportsTest, TheComparisonSetsTheRangeBesideThreeEarlierPeriods) {
  // One sale of 400 net with three items on the day; two of 250 with three
  // items each the day before; nothing a week before; the same as the day
  // thirty days before.
  const auto sale_on = [&](const std::string& id, const std::string& date, double subtotal) {
    // Tax is 5 percent on top, so 400 gives a gross of 420 and a net of 400.
    sale({.id = id, .date = date, .subtotal = subtotal, .tax = subtotal * 0.05, .grand_total = subtotal * 1.05});
    line({.id = id + "-l", .order_id = id, .item_id = "mi-naan", .quantity = 3, .total = subtotal});
  };
  sale_on("c1", "2025-03-10", 400);
  sale_on("p1", "2025-03-09", 250);
  sale_on("p2", "2025-03-09", 250);
  // Thirty days back from 10 March is 8 February, as February 2025 has 28 days. A calendar month
  // back would be 10 February and find nothing.
  sale_on("m1", "2025-02-08", 400);
  // Cancelled orders do not enter the comparison's totalOrders, which stays 1, unlike the sales
  // report, where they are counted.
  sale({.id = "x1", .date = "2025-03-10", .status = "cancelled", .subtotal = 900, .grand_total = 900});

  const std::string day = R"({"totalOrders":1,"grossSales":420.0,"netSales":400.0,"discounts":0.0,"taxes":20.0,)"
                          R"("vat":0.0,"averageOrderValue":400.0,"itemsSold":3})";
  const std::string none = R"({"totalOrders":0,"grossSales":0.0,"netSales":0.0,"discounts":0.0,"taxes":0.0,)"
                           R"("vat":0.0,"averageOrderValue":0.0,"itemsSold":0})";
  // Changes are percentages of the earlier period: orders (1 - 2) / 2 = -50, average (400 - 250) /
  // 250 = 60, items (3 - 6) / 6 = -50. When the earlier value is 0 and the current one is not, as
  // for last week, the change is given as 100 in place of a division by zero.
  EXPECT_EQ(ok("get_sales_comparison", R"("startDate":"2025-03-10","endDate":"2025-03-10")"),
            R"({"currentPeriod":)" + day +
                R"(,"previousPeriod":{"totalOrders":2,"grossSales":525.0,"netSales":500.0,"discounts":0.0,)"
                R"("taxes":25.0,"vat":0.0,"averageOrderValue":250.0,"itemsSold":6},"lastWeek":)" +
                none + R"(,"lastMonth":)" + day +
                R"(,"vsPrevious":{"orders":-50.0,"revenue":-20.0,"averageOrderValue":60.0,"itemsSold":-50.0},)"
                R"("vsLastWeek":{"orders":100.0,"revenue":100.0,"averageOrderValue":100.0,"itemsSold":100.0},)"
                R"("vsLastMonth":{"orders":0.0,"revenue":0.0,"averageOrderValue":0.0,"itemsSold":0.0}})");

  // Ten days from the 1st compare with the ten ending on the month's last
  // day: the sales of 9 and 10 March fall in the current period, none before.
  const std::string tenth = ok("get_sales_comparison", R"("startDate":"2025-03-01","endDate":"2025-03-10")");
  EXPECT_NE(tenth.find(R"("previousPeriod":)" + none), std::string::npos) << tenth;
  EXPECT_NE(tenth.find(R"("currentPeriod":{"totalOrders":3,)"), std::string::npos) << tenth;
  // Both empty: no change.
  EXPECT_NE(ok("get_sales_comparison", R"("startDate":"2024-01-01","endDate":"2024-01-02")")
                .find(R"("vsPrevious":{"orders":0.0,"revenue":0.0,"averageOrderValue":0.0,"itemsSold":0.0})"),
            std::string::npos);
}

}  // namespace
}  // namespace tavolyn::reports
