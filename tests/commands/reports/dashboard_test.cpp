// The dashboard summary, its comparisons and alerts, recent orders and the
// daily aggregate, through the command table.

#include <gtest/gtest.h>

#include "commands/reports/dashboard.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "operations_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::OperationsReportsTest;
using testing::SaleRow;

// Checks what the dashboard and the daily aggregate make of a hand-seeded day, from the comparison
// arithmetic up to the whole JSON answer. The comparison table calls compare_revenue without a
// database, and one alert test calls build_dashboard_alerts with the fixture's now_; the others go
// through the commands. The clock stands at 09:15 India time on 2025-03-14 until a test advances
// it, so a sale written without a date belongs to that day and KOT ages follow from their stored
// times. The aggregate command writes a row as well as answering, so its test also reads the
// table.
struct ComparisonCase {
  double today, earlier, change;
  const char* trend;
};

TEST(CompareRevenue, RoundsToOneDecimalHalvesAwayFromZeroAndDecidesTheTrendBeforeRounding) {
  // The change is (today - earlier) / earlier in percent: 601.5 against 600 is 0.25 and becomes
  // 0.3, 87.75 against 100 is -12.25 and becomes -12.3. A change of exactly 1 either way is flat,
  // while 101.04 is up although it also shows 1.0, because the trend looks at the unrounded 1.04.
  // With nothing earlier there is no division: some revenue today gives 100 and up, none gives 0
  // and flat.
  const ComparisonCase cases[] = {
      {601.5, 500, 20.3, "up"},  {601.5, 600, 0.3, "flat"}, {150, 0, 100, "up"},   {0, 0, 0, "flat"},
      {0, 80, -100, "down"},     {101, 100, 1.0, "flat"},   {99, 100, -1.0, "flat"}, {101.04, 100, 1.0, "up"},
      {98.9, 100, -1.1, "down"}, {112.25, 100, 12.3, "up"}, {87.75, 100, -12.3, "down"},
  };
  for (const auto& c : cases) {
    const auto m = compare_revenue(c.today, c.earlier);
    EXPECT_DOUBLE_EQ(m.change_percent, c.change) << c.today << " against " << c.earlier;
    EXPECT_EQ(m.trend, c.trend) << c.today << " against " << c.earlier;
    EXPECT_DOUBLE_EQ(m.value, c.earlier);
  }
}

TEST_F(OperationsReportsTest, TheDashboardSumsTodayComparesEarlierDaysAndFillsTwentyFourLocalHours) {
  menu_item("m-dosa", "Dosa");
  menu_item("m-tea", "Tea");
  // 19:05 India time, stored with its offset, and the same instant in UTC.
  sale({.id = "o1", .status = "paid", .created_at = "2025-03-14T19:05:00+05:30", .grand_total = 400,
        .subtotal = 350, .service = 20, .packaging = 10, .tax = 20, .discount = 15});
  // 07:35 UTC is 13:05 in India, so this sale must land in hour 13; read without conversion it
  // would fall in hour 7.
  sale({.id = "o2", .status = "completed", .created_at = "2025-03-14T07:35:00Z", .grand_total = 201.5,
        .subtotal = 190, .tax = 11.5, .offer = 5});
  // This order and the next three raise the order count to six but add nothing to sales: the gross
  // stays 400 + 201.5 = 601.5.
  sale({.id = "o3", .status = "held", .grand_total = 999, .subtotal = 999});
  sale({.id = "o4", .status = "cancelled", .grand_total = 50, .subtotal = 50});
  sale({.id = "o5", .status = "active", .grand_total = 70, .subtotal = 70});
  sale({.id = "o6", .status = "voided", .grand_total = 70, .subtotal = 70});
  // The earlier days' net sales: 500 (their total with tax 525) and 600.
  sale({.id = "y1", .date = "2025-03-13", .grand_total = 525, .subtotal = 500, .tax = 25});
  sale({.id = "w1", .date = "2025-03-07", .grand_total = 600, .subtotal = 600});
  // Counting this cancelled bill would make last week 1600 and turn the change from -8.3 to about
  // -65.6.
  sale({.id = "w2", .date = "2025-03-07", .status = "cancelled", .grand_total = 1000, .subtotal = 1000});
  line("l1", "o1", "m-dosa", 4, 300);
  line("l2", "o2", "m-tea", 4, 80);
  line("l3", "o2", "m-dosa", 1, 100);
  // The order is held, so its nine teas stay out of the items sold, 4 + 4 + 1 = 9, and out of the
  // top sellers, where Tea would otherwise lead with 13.
  line("l4", "o3", "m-tea", 9, 180);
  // The three KOTs are three to five minutes old at 09:15, too recent to be overdue, so the alert
  // list checked at the end stays empty.
  kot("k1", "o1", "acknowledged", "2025-03-14T09:10:00+05:30");
  kot("k2", "o5", "ready", "2025-03-14T09:10:00+05:30");
  kot("k3", "o5", "preparing", "2025-03-14T09:12:00+05:30");

  const std::string json = ok("get_dashboard_summary");
  // The alerts are cut off here and checked apart. The discount of 20 is 15 plus the offer of 5,
  // and the average is 550 over the two completed orders. Each hour holds order totals with tax,
  // 400 and 201.5, unlike the net sales above. Last month has no sales, so its change is the fixed
  // 100.
  EXPECT_EQ(json.substr(0, json.find(R"(,"alerts")")),
            R"({"today":{"totalOrders":6,"completedOrders":2,"cancelledOrders":1,"activeOrders":2,)"
            R"("netSales":550.0,"grossSales":601.5,"discountAmount":20.0,"taxCollected":31.5,)"
            R"("averageOrderValue":275.0,"totalItemsSold":9,"pendingKots":2,)"
            R"("refunds":0.0,"itemsRefunded":0,"netAfterRefunds":550.0,"taxAfterRefunds":31.5},)"
            // 550 against 500 and against 600.
            R"("comparisons":{"vsYesterday":{"value":500.0,"changePercent":10.0,"trend":"up"},)"
            R"("vsLastWeek":{"value":600.0,"changePercent":-8.3,"trend":"down"},)"
            R"("vsLastMonth":{"value":0.0,"changePercent":100.0,"trend":"up"}},)"
            R"("topSellers":[{"itemId":"m-dosa","itemName":"Dosa","quantity":5,"revenue":400.0},)"
            R"({"itemId":"m-tea","itemName":"Tea","quantity":4,"revenue":80.0}],)"
            R"("hourlySales":[{"hour":0,"orderCount":0,"amount":0.0},{"hour":1,"orderCount":0,"amount":0.0},)"
            R"({"hour":2,"orderCount":0,"amount":0.0},{"hour":3,"orderCount":0,"amount":0.0},)"
            R"({"hour":4,"orderCount":0,"amount":0.0},{"hour":5,"orderCount":0,"amount":0.0},)"
            R"({"hour":6,"orderCount":0,"amount":0.0},{"hour":7,"orderCount":0,"amount":0.0},)"
            R"({"hour":8,"orderCount":0,"amount":0.0},{"hour":9,"orderCount":0,"amount":0.0},)"
            R"({"hour":10,"orderCount":0,"amount":0.0},{"hour":11,"orderCount":0,"amount":0.0},)"
            R"({"hour":12,"orderCount":0,"amount":0.0},{"hour":13,"orderCount":1,"amount":201.5},)"
            R"({"hour":14,"orderCount":0,"amount":0.0},{"hour":15,"orderCount":0,"amount":0.0},)"
            R"({"hour":16,"orderCount":0,"amount":0.0},{"hour":17,"orderCount":0,"amount":0.0},)"
            R"({"hour":18,"orderCount":0,"amount":0.0},{"hour":19,"orderCount":1,"amount":400.0},)"
            R"({"hour":20,"orderCount":0,"amount":0.0},{"hour":21,"orderCount":0,"amount":0.0},)"
            R"({"hour":22,"orderCount":0,"amount":0.0},{"hour":23,"orderCount":0,"amount":0.0}])");
  EXPECT_NE(json.find(R"("alerts":[],"lastUpdated":"2025-03-14T09:15:00.000"})"), std::string::npos) << json;
}

// A small day by hand: a partial refund comes off the net, the tax and the
// items sold as the Z takes it off; a full refund of a bill of the day
// already left the sales with its cancelled order and comes off nothing.
TEST_F(OperationsReportsTest, TheDashboardTakesTheDaysPartialRefundOffAndComparesNetWithNet) {
  menu_item("m-dal", "Dal");
  menu_item("m-roti", "Roti");
  sale({.id = "o1", .grand_total = 210, .subtotal = 200, .tax = 10});
  sale({.id = "o2", .grand_total = 252, .subtotal = 240, .tax = 12});
  sale({.id = "o3", .status = "cancelled", .grand_total = 189, .subtotal = 180, .tax = 9});
  line("l1", "o1", "m-dal", 2, 200);
  line("l2", "o2", "m-roti", 4, 160);
  line("l3", "o2", "m-dal", 1, 80);
  line("l4", "o3", "m-dal", 2, 180);
  // One roti of o2 back (40 + 2 tax), and o3 refunded whole.
  exec("INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
       "subtotal, tax_amount, cgst_amount, sgst_amount, total_amount, terminal_id, business_date, "
       "original_invoice_date) VALUES "
       "('cn1', 'CN-000001', 'o2', 'N-o2', 'Cold roti', 40, 2, 1, 1, 42, 'T1', '2025-03-14', '2025-03-14'), "
       "('cn2', 'CN-000002', 'o3', 'N-o3', 'Wrong order', 180, 9, 4.5, 4.5, 189, 'T1', '2025-03-14', "
       "'2025-03-14')");
  // Four roti cost 160, so one back is 40. The two dal of cn2 belong to the cancelled bill and are
  // left out of itemsRefunded, which is 1 and not 3.
  exec("INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, "
       "total_price) VALUES ('cni1', 'cn1', 'l2', 'Roti', 1, 40, 40), ('cni2', 'cn2', 'l4', 'Dal', 2, 90, 180)");
  // Yesterday's net 400 (its total with tax 500); a week ago 440 (462 with tax).
  sale({.id = "y1", .date = "2025-03-13", .grand_total = 500, .subtotal = 400, .tax = 100});
  sale({.id = "w1", .date = "2025-03-07", .grand_total = 462, .subtotal = 440, .tax = 22});

  // The comparisons start from 440, the net before refunds. Starting from the 400 left after them,
  // yesterday would read flat and last week about -9.1 %.
  const std::string json = ok("get_dashboard_summary");
  // Net: (200 + 10) + (240 + 12) gross - 22 tax = 440; the refund 42 - 2 tax
  // = 40 off it leaves 400; tax 22 - 2 = 20; 2 + 4 + 1 = 7 items sold, 1 back.
  // Against yesterday 440 / 400 = +10.0 % (the totals with tax, 462 / 500,
  // would say -7.6 %); against last week 440 / 440, flat.
  EXPECT_EQ(json.substr(0, json.find(R"(,"vsLastMonth")")),
            R"({"today":{"totalOrders":3,"completedOrders":2,"cancelledOrders":1,"activeOrders":0,)"
            R"("netSales":440.0,"grossSales":462.0,"discountAmount":0.0,"taxCollected":22.0,)"
            R"("averageOrderValue":220.0,"totalItemsSold":7,"pendingKots":0,)"
            R"("refunds":40.0,"itemsRefunded":1,"netAfterRefunds":400.0,"taxAfterRefunds":20.0},)"
            R"("comparisons":{"vsYesterday":{"value":400.0,"changePercent":10.0,"trend":"up"},)"
            R"("vsLastWeek":{"value":440.0,"changePercent":0.0,"trend":"flat"})");
  // The Z of the day takes the same off.
  auto z = json::parse(ok("generate_z_report", R"("date":"2025-03-14")"));
  ASSERT_TRUE(z.ok());
  // Two commands work these figures out from the same rows and must agree: 440 - 40 and 22 - 2.
  EXPECT_DOUBLE_EQ(z->find("netAfterRefunds")->to_double(), 400);
  EXPECT_DOUBLE_EQ(z->find("taxAfterRefunds")->to_double(), 20);
}

// An average over no completed orders is 0, and a change from nothing to nothing is 0 and flat,
// not the 100 given when today has sales. The hours are still written out.
TEST_F(OperationsReportsTest, ADayWithoutSalesGivesZerosAndFlatComparisons) {
  const std::string json = ok("get_dashboard_summary");
  EXPECT_EQ(json.substr(0, json.find(R"(,"topSellers")")),
            R"({"today":{"totalOrders":0,"completedOrders":0,"cancelledOrders":0,"activeOrders":0,)"
            R"("netSales":0.0,"grossSales":0.0,"discountAmount":0.0,"taxCollected":0.0,)"
            R"("averageOrderValue":0.0,"totalItemsSold":0,"pendingKots":0,)"
            R"("refunds":0.0,"itemsRefunded":0,"netAfterRefunds":0.0,"taxAfterRefunds":0.0},)"
            R"("comparisons":{"vsYesterday":{"value":0.0,"changePercent":0.0,"trend":"flat"},)"
            R"("vsLastWeek":{"value":0.0,"changePercent":0.0,"trend":"flat"},)"
            R"("vsLastMonth":{"value":0.0,"changePercent":0.0,"trend":"flat"}})");
  EXPECT_NE(json.find(R"("topSellers":[],"hourlySales":[{"hour":0,"orderCount":0,"amount":0.0})"),
            std::string::npos);
}

TEST_F(OperationsReportsTest, TheDashboardAndRecentOrdersNeedBothCodes) {
  // Each session holds one of the two codes, so each refusal names the other. A session with
  // neither would show just the check that comes first.
  const std::string sales_only = session_with(testing::kWaiterId, "role_waiter", {"perm_report_sales"});
  const std::string screen_only = session_with(testing::kCashierId, "role_cashier", {"perm_screen_dashboard"});
  for (const char* name : {"get_dashboard_summary", "get_recent_orders"}) {
    auto r = call(name, "", sales_only);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, R"("Permission denied: screen:dashboard permission required")") << name;
    r = call(name, "", screen_only);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, R"("Permission denied: report:sales permission required")") << name;
    r = call(name, "", std::string("no-such-token"));
    EXPECT_EQ(r.json, R"("Invalid or expired session")") << name;
  }
  // Holding the dashboard code does not help here: the aggregate asks for report:sales.
  auto r = call("compute_daily_aggregate", R"("date":"2025-03-14")", screen_only);
  EXPECT_EQ(r.json, R"("Permission denied: report:sales permission required")");
}

// ---- alerts ----

TEST_F(OperationsReportsTest, AlertsListCriticalKotsThenLowStockNewestFirstThenWarnings) {
  exec("UPDATE settings SET kds_overdue_threshold = 15 WHERE id = 1");
  // Six unresolved alerts and one resolved: the five newest unresolved ones,
  // one of which names an item that is gone.
  for (int i = 1; i <= 6; ++i) {
    // The number goes into the id and the day of the month, so a higher one is a newer alert and
    // sa1, the oldest, is the one dropped from the five listed. The day is written after a fixed
    // 0, so the loop must not go past 9.
    const std::string n = std::to_string(i);
    exec("INSERT INTO stock_items (id, name, unit) VALUES ('si-" + n + "', 'Rice " + n + "', 'kg')");
    exec("INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, created_at) VALUES ('sa" + n + "', 'si-" +
         n + "', 'low_stock', 'Rice low " + n + "', '2025-03-0" + n + " 08:00:00')");
  }
  // The update points sa6 at an item that does not exist, which an enforced foreign key would
  // refuse. Enforcement goes back on before the other rows are written.
  exec("PRAGMA foreign_keys = OFF");
  exec("UPDATE stock_alerts SET stock_item_id = 'si-gone' WHERE id = 'sa6'");
  exec("PRAGMA foreign_keys = ON");
  // Both are newer than the six and would head the stock alerts if listed. sa-loc is unresolved,
  // so it is its type that keeps it out.
  exec("INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, is_resolved, created_at) VALUES "
       "('sa-done', 'si-1', 'expiry_warning', 'done', 1, '2025-03-14 09:00:00'), "
       "('sa-loc', 'si-2', 'low_stock_location', 'by location', 0, '2025-03-14 09:00:00')");
  sale({.id = "o1", .status = "active"});
  // Ages at 09:15 India time: 40, 31, 30.5, 25, 15.5, 15 minutes; one stored in UTC.
  kot("k40", "o1", "pending", "2025-03-14T08:35:00+05:30", "bar");
  // 03:14 UTC is 08:44 in India, 31 minutes before 09:15 and already critical. The next one, half
  // a minute younger, is cut down from 30.5 to 30 and stays a warning.
  kot("k31", "o1", "preparing", "2025-03-14T03:14:00Z");
  kot("k30", "o1", "pending", "2025-03-14T08:44:30+05:30");
  kot("k25", "o1", "pending", "2025-03-14T08:50:00+05:30");
  // Half a minute over the threshold, so it is listed, with 15 elapsed and 0 overdue once the
  // fraction is dropped.
  kot("k15h", "o1", "preparing", "2025-03-14T08:59:30+05:30");
  // At 135 minutes this and k-ready would be the oldest entries. Their absence shows that an
  // acknowledged or ready KOT raises no alert.
  kot("k-ack", "o1", "acknowledged", "2025-03-14T07:00:00+05:30");
  kot("k-ready", "o1", "ready", "2025-03-14T07:00:00+05:30");
  // This one is 14 minutes old, one short of the threshold, and is not listed.
  kot("k14", "o1", "pending", "2025-03-14T09:01:00+05:30");

  const std::string json = ok("get_dashboard_summary");
  const auto at = json.find(R"("alerts":)");
  ASSERT_NE(at, std::string::npos);
  // Critical and warning KOTs each run oldest first, with the stock alerts between them. The
  // minutes in a message are the age less the threshold, 40 - 15 = 25 for k40. Stock alerts carry
  // no age, and sa6 keeps its entry with a null name although its item is gone.
  EXPECT_EQ(json.substr(at),
            R"("alerts":[)"
            R"({"id":"k40","alertType":"overdue_kot","severity":"critical","message":"KOT K-k40 (bar) overdue by 25 mins",)"
            R"("entityId":"k40","entityName":"K-k40","minutesElapsed":40},)"
            R"({"id":"k31","alertType":"overdue_kot","severity":"critical","message":"KOT K-k31 (kitchen) overdue by 16 mins",)"
            R"("entityId":"k31","entityName":"K-k31","minutesElapsed":31},)"
            R"({"id":"sa6","alertType":"low_stock","severity":"warning","message":"Rice low 6","entityId":"si-gone",)"
            R"("entityName":null,"minutesElapsed":null},)"
            R"({"id":"sa5","alertType":"low_stock","severity":"warning","message":"Rice low 5","entityId":"si-5",)"
            R"("entityName":"Rice 5","minutesElapsed":null},)"
            R"({"id":"sa4","alertType":"low_stock","severity":"warning","message":"Rice low 4","entityId":"si-4",)"
            R"("entityName":"Rice 4","minutesElapsed":null},)"
            R"({"id":"sa3","alertType":"low_stock","severity":"warning","message":"Rice low 3","entityId":"si-3",)"
            R"("entityName":"Rice 3","minutesElapsed":null},)"
            R"({"id":"sa2","alertType":"low_stock","severity":"warning","message":"Rice low 2","entityId":"si-2",)"
            R"("entityName":"Rice 2","minutesElapsed":null},)"
            R"({"id":"k30","alertType":"overdue_kot","severity":"warning","message":"KOT K-k30 (kitchen) overdue by 15 mins",)"
            R"("entityId":"k30","entityName":"K-k30","minutesElapsed":30},)"
            R"({"id":"k25","alertType":"overdue_kot","severity":"warning","message":"KOT K-k25 (kitchen) overdue by 10 mins",)"
            R"("entityId":"k25","entityName":"K-k25","minutesElapsed":25},)"
            R"({"id":"k15h","alertType":"overdue_kot","severity":"warning","message":"KOT K-k15h (kitchen) overdue by 0 mins",)"
            R"("entityId":"k15h","entityName":"K-k15h","minutesElapsed":15}],"lastUpdated":"2025-03-14T09:15:00.000"})");
}

TEST_F(OperationsReportsTest, AnUnsetThresholdIsFifteenMinutes) {
  exec("UPDATE settings SET kds_overdue_threshold = NULL WHERE id = 1");
  sale({.id = "o1", .status = "active"});
  // Sixteen and fourteen minutes stand on either side of 15, so exactly one alert shows where the
  // default lies.
  kot("k16", "o1", "pending", "2025-03-14T08:59:00+05:30");
  kot("k14", "o1", "pending", "2025-03-14T09:01:00+05:30");
  with_conn([&](db::Connection& c) {
    auto alerts = build_dashboard_alerts(c, now_);
    ASSERT_TRUE(alerts.ok()) << alerts.error();
    ASSERT_EQ(alerts->size(), 1u);
    EXPECT_EQ((*alerts)[0].id, "k16");
    EXPECT_EQ((*alerts)[0].minutes_elapsed, 16);
    EXPECT_EQ((*alerts)[0].severity, "warning");
  });
}

// ---- recent orders ----

TEST_F(OperationsReportsTest, RecentOrdersAreTodaysNewestFirstClampedToOneToAHundred) {
  // The orders run a minute apart from 06:00 for r100 to 07:44 for r204: i = 104 gives hour 6 + 1
  // and minute 44. There must be more than 100 of them for the upper limit to show.
  for (int i = 0; i < 105; ++i) {
    char at[40];
    std::snprintf(at, sizeof at, "2025-03-14T%02d:%02d:00+05:30", 6 + i / 60, i % 60);
    sale({.id = "r" + std::to_string(100 + i), .status = i == 104 ? "cancelled" : "paid", .created_at = at,
          .grand_total = 10.0 + i, .order_type = "takeaway"});
  }
  // Created later than all the others but booked to the 13th. If the list chose its day by
  // creation time, this would be the first entry.
  sale({.id = "t1", .date = "2025-03-13", .created_at = "2025-03-14T23:00:00+05:30"});
  sale({.id = "d1", .status = "held", .created_at = "2025-03-14T08:00:30+05:30", .grand_total = 12.5,
        .table_number = "T4"});

  auto count_of = [](const std::string& json) { return std::count(json.begin(), json.end(), '{'); };
  const std::string ten = ok("get_recent_orders");
  EXPECT_EQ(count_of(ten), 10);
  // The text is cut after the second entry: find gives the position of its closing brace, and + 1
  // keeps that brace. Held and cancelled orders are both listed.
  EXPECT_EQ(ten.substr(0, ten.find("},{\"id\":\"r203") + 1),
            R"([{"id":"d1","orderNumber":"N-d1","orderType":"dine_in","status":"held","grandTotal":12.5,)"
            R"("tableNumber":"T4","createdAt":"2025-03-14T08:00:30+05:30"},)"
            R"({"id":"r204","orderNumber":"N-r204","orderType":"takeaway","status":"cancelled","grandTotal":114.0,)"
            R"("tableNumber":null,"createdAt":"2025-03-14T07:44:00+05:30"})");
  EXPECT_EQ(count_of(ok("get_recent_orders", R"("limit":500)")), 100);
  // A null limit counts as none given and yields ten, whereas zero and below are raised to one.
  EXPECT_EQ(count_of(ok("get_recent_orders", R"("limit":null)")), 10);
  for (const char* limit : {R"("limit":0)", R"("limit":-3)"}) EXPECT_EQ(count_of(ok("get_recent_orders", limit)), 1);
  EXPECT_EQ(ten.find("t1"), std::string::npos);
}

// ---- daily aggregate ----

TEST_F(OperationsReportsTest, TheDailyAggregateReplacesTheDatesRowWithANewId) {
  menu_item("m-tea", "Tea");
  // The bill adds up as 250 + 25 + 5 + 20 = 300. With a2 it makes hour 13 worth 400, ahead of the
  // single 350 at 20:00, so the peak comes from hourly sums and not from the largest order.
  sale({.id = "a1", .date = "2025-03-10", .created_at = "2025-03-10T13:10:00+05:30", .grand_total = 300,
        .subtotal = 250, .service = 25, .packaging = 5, .tax = 20, .discount = 10});
  sale({.id = "a2", .date = "2025-03-10", .created_at = "2025-03-10T13:50:00+05:30", .grand_total = 100,
        .subtotal = 100});
  sale({.id = "a3", .date = "2025-03-10", .status = "completed", .created_at = "2025-03-10T20:00:00+05:30",
        .grand_total = 350, .subtotal = 350});
  // Counted among the four orders and as cancelled, but neither its 900 nor the seven teas of its
  // line l2 reach the sales figures.
  sale({.id = "a4", .date = "2025-03-10", .status = "cancelled", .grand_total = 900, .subtotal = 900});
  exec("UPDATE orders SET cgst_amount = 10, sgst_amount = 10 WHERE id = 'a1'");
  line("l1", "a1", "m-tea", 2, 40);
  line("l2", "a4", "m-tea", 7, 140);
  // by_category is filled so that the table check can tell a replaced row from one updated in
  // place, which could leave this text behind.
  exec("INSERT INTO daily_aggregates (id, aggregate_date, total_orders, by_category) VALUES ('old', '2025-03-10', 9, "
       "'{\"x\":1}')");

  const std::string first = ok("compute_daily_aggregate", R"("date":"2025-03-10")");
  const std::string id = text("SELECT id FROM daily_aggregates WHERE aggregate_date = '2025-03-10'");
  // 36 characters is the text form of a UUID. The last check depends on this length too: it drops
  // the 7 characters before the id, the 36 of it and the 2 after, 45 in all.
  ASSERT_EQ(id.size(), 36u);
  // Net is gross less tax and discount: 750 - 20 - 10 = 720.
  EXPECT_EQ(first, R"({"id":")" + id + R"(","aggregateDate":"2025-03-10","totalOrders":4,"completedOrders":3,)"
                   R"("cancelledOrders":1,"grossSales":750.0,"netSales":720.0,"discountAmount":10.0,"taxCollected":20.0,)"
                   R"("cgstAmount":10.0,"sgstAmount":10.0,"serviceCharge":25.0,"packagingCharge":5.0,)"
                   R"("totalItemsSold":2,"peakHour":13,"peakHourSales":400.0,"computedAt":"2025-03-14T09:15:00.000"})");
  EXPECT_EQ(text("SELECT IFNULL(by_category, 'null') || '|' || computed_at || '|' || created_at FROM daily_aggregates"),
            "null|2025-03-14T09:15:00.000|2025-03-14T09:15:00.000");

  advance(std::chrono::seconds(60));
  const std::string second = ok("compute_daily_aggregate", R"("date":"2025-03-10")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_aggregates"), 1);
  const std::string id2 = text("SELECT id FROM daily_aggregates");
  // One row after two runs, under a new id, so an id kept from an earlier run no longer finds the
  // date's row.
  EXPECT_NE(id2, id);
  EXPECT_NE(second.find(R"("computedAt":"2025-03-14T09:16:00.000")"), std::string::npos);

  // A text that is no date is stored as it stands, with zeros and no peak.
  EXPECT_EQ(ok("compute_daily_aggregate", R"("date":"someday")")
                .substr(45),
            R"("aggregateDate":"someday","totalOrders":0,"completedOrders":0,"cancelledOrders":0,"grossSales":0.0,)"
            R"("netSales":0.0,"discountAmount":0.0,"taxCollected":0.0,"cgstAmount":0.0,"sgstAmount":0.0,)"
            R"("serviceCharge":0.0,"packagingCharge":0.0,"totalItemsSold":0,"peakHour":null,"peakHourSales":null,)"
            R"("computedAt":"2025-03-14T09:16:00.000"})");
}

}  // namespace
}  // namespace tavolyn::reports
