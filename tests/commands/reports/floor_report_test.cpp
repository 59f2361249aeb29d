// Sales by hour, the heat map, the table report and the discount report,
// through the command table. The terminal keeps India's time (UTC+05:30),
// so an hour read from the instant in UTC would show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/reports/report_figures.hpp"
#include "reports_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::ReportsTest;
using testing::Sale;

class FloorReportTest : public ReportsTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    ReportsTest::SetUp();
  }
  void TearDown() override {
    ReportsTest::TearDown();
    if (saved_tz_) {
      ::setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // A paid dine-in bill of `total` opened at `at` (local, with its offset).
  void bill(const std::string& id, const std::string& date, const std::string& at, double total,
            std::optional<std::string> table = std::nullopt, const std::string& type = "dine_in") {
    sale({.id = id, .date = date, .type = type, .subtotal = total, .grand_total = total, .created_at = at,
          .table = std::move(table)});
  }

 private:
  std::optional<std::string> saved_tz_;
};

TEST_F(FloorReportTest, HoursAndWeekdaysAreThoseOfTheLocalInstant) {
  // 19:05 on Sunday 9 March, twice; 00:30 on Sunday; noon on Monday 10 March;
  // a cancelled bill at 19:05 that counts nowhere.
  bill("o1", "2025-03-09", "2025-03-09T19:05:12.482113+05:30", 300);
  bill("o2", "2025-03-09", "2025-03-09T19:40:00+05:30", 200);
  bill("o3", "2025-03-08", "2025-03-09T00:30:00+05:30", 150);
  bill("o4", "2025-03-10", "2025-03-10T12:00:00+05:30", 500);
  sale({.id = "o5", .date = "2025-03-09", .status = "cancelled", .subtotal = 900, .grand_total = 900,
        .created_at = "2025-03-09T19:05:00+05:30"});

  EXPECT_EQ(ok("get_hourly_sales", R"("date":"2025-03-09")"), R"([{"hour":19,"orderCount":2,"amount":500.0}])");
  EXPECT_EQ(ok("get_hourly_sales", R"("date":"yesterday")"), "[]");

  std::string hours;
  for (int h = 0; h < 24; ++h) {
    const char* cell = h == 0    ? R"({"hour":0,"orderCount":1,"amount":150.0})"
                       : h == 12 ? R"({"hour":12,"orderCount":1,"amount":500.0})"
                       : h == 19 ? R"({"hour":19,"orderCount":2,"amount":500.0})"
                                 : nullptr;
    hours += (h ? "," : "") + (cell ? std::string(cell)
                                    : R"({"hour":)" + std::to_string(h) + R"(,"orderCount":0,"amount":0.0})");
  }
  // Equal amounts at 12 and 19: the earlier hour is the peak.
  EXPECT_EQ(ok("get_hourly_distribution", R"("startDate":"2025-03-08","endDate":"2025-03-10")"),
            R"({"startDate":"2025-03-08","endDate":"2025-03-10","hours":[)" + hours +
                R"(],"peakHour":12,"peakAmount":500.0,"totalDays":3})");

  EXPECT_EQ(ok("get_sales_heatmap", R"("startDate":"2025-03-08","endDate":"2025-03-10")"),
            R"({"startDate":"2025-03-08","endDate":"2025-03-10","cells":[)"
            R"({"dayOfWeek":0,"hour":12,"orderCount":1,"amount":500.0},)"
            R"({"dayOfWeek":6,"hour":0,"orderCount":1,"amount":150.0},)"
            R"({"dayOfWeek":6,"hour":19,"orderCount":2,"amount":500.0}],"maxAmount":500.0,"maxOrders":2,)"
            R"("totalDays":3})");
}

TEST_F(FloorReportTest, RangesWithoutSalesAndTheChecksBeforeTheSession) {
  const std::string empty = ok("get_hourly_distribution", R"("startDate":"2026-02-27","endDate":"2026-03-01")");
  EXPECT_NE(empty.find(R"("peakHour":0,"peakAmount":0.0,"totalDays":3})"), std::string::npos) << empty;
  EXPECT_EQ(ok("get_sales_heatmap", R"("startDate":"2025-03-01","endDate":"2025-03-01")"),
            R"({"startDate":"2025-03-01","endDate":"2025-03-01","cells":[],"maxAmount":0.0,"maxOrders":0,)"
            R"("totalDays":1})");
  const std::string kitchen = session_for(testing::kKitchenId);
  for (const char* name :
       {"get_hourly_distribution", "get_sales_heatmap", "get_table_report", "get_discount_report"}) {
    EXPECT_EQ(refused(name, R"("startDate":"2025-03-02","endDate":"2025-03-01")", "no-such-token"),
              R"("Start date must not be after end date")")
        << name;
    EXPECT_EQ(refused(name, R"("startDate":"2025-03-01","endDate":"2025-03-01")", kitchen),
              R"("Permission denied: report:sales permission required")")
        << name;
  }
  EXPECT_EQ(refused("get_hourly_sales", R"("date":"2025-03-01")", kitchen),
            R"("Permission denied: report:sales permission required")");
}

TEST_F(FloorReportTest, AnOrderWithoutACreationTimeFailsTheHourlySalesAndIsLeftOutOfTheHeatMap) {
  bill("o1", "2025-03-09", "2025-03-09T19:05:00+05:30", 300);
  exec("PRAGMA ignore_check_constraints = ON");
  sale({.id = "o2", .date = "2025-03-09", .subtotal = 10, .grand_total = 10});
  exec("UPDATE orders SET created_at = NULL WHERE id = 'o2'");
  const auto r = call("get_hourly_sales", R"("date":"2025-03-09")");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json.rfind(R"("Failed to parse hourly sales: )", 0), 0u) << r.json;
  EXPECT_NE(ok("get_sales_heatmap", R"("startDate":"2025-03-09","endDate":"2025-03-09")")
                .find(R"("cells":[{"dayOfWeek":6,"hour":19,"orderCount":1,"amount":300.0}])"),
            std::string::npos);
}

// Takes each value of `key` out of `json` (leaving "#"), in order: the
// dining minutes come from the database's day fractions, a hair off whole
// minutes.
std::vector<double> take_numbers(std::string& json, const std::string& key) {
  std::vector<double> out;
  const std::string marker = "\"" + key + "\":";
  for (auto at = json.find(marker); at != std::string::npos; at = json.find(marker, at + 1)) {
    const auto start = at + marker.size();
    char* end = nullptr;
    out.push_back(std::strtod(json.c_str() + start, &end));
    json.replace(start, static_cast<std::size_t>(end - json.c_str()) - start, "#");
  }
  return out;
}

TEST_F(FloorReportTest, TheTableReportListsEveryTableAndSection) {
  exec("DELETE FROM tables");
  exec("INSERT INTO tables (id, table_number, section) VALUES ('t1', 'A1', 'main'), ('t2', 'A2', 'main'), "
       "('t3', 'P1', 'patio')");
  // A1: two dinners on each of three dates, an hour each; one takeaway
  // carrying the table's number. A2: one dinner with no covers. An order at
  // a table the floor does not hold.
  int n = 0;
  for (const char* date : {"2025-03-07", "2025-03-08", "2025-03-09"}) {
    for (const char* at : {"T19:00:00+05:30", "T21:00:00+05:30"}) {
      const std::string id = "a" + std::to_string(++n);
      bill(id, date, std::string(date) + at, 100, "A1");
      exec("UPDATE orders SET covers = " + std::to_string(n % 2 ? 2 : 4) + ", updated_at = datetime(created_at, "
           "'+60 minutes') || '+00:00' WHERE id = '" + id + "'");
    }
  }
  bill("tk", "2025-03-09", "2025-03-09T13:00:00+05:30", 60, "A1", "takeaway");
  bill("b1", "2025-03-09", "2025-03-09T19:30:00+05:30", 250, "A2");
  bill("x1", "2025-03-09", "2025-03-09T19:45:00+05:30", 80, "X9");
  exec("UPDATE orders SET updated_at = created_at WHERE id IN ('tk', 'b1', 'x1')");

  std::string all = ok("get_table_report", R"("startDate":"2025-03-07","endDate":"2025-03-09")");
  const auto minutes = take_numbers(all, "averageDiningDurationMins");
  ASSERT_EQ(minutes.size(), 5u) << all;
  // A1's six dinners took an hour each; the takeaway has no dining time. The
  // main section averages A1's six hours and A2's bill, closed as opened.
  for (auto [got, want] : {std::pair{minutes[0], 60.0}, {minutes[1], 0.0}, {minutes[2], 0.0},
                           {minutes[3], 360.0 / 7}, {minutes[4], 0.0}}) {
    EXPECT_NEAR(got, want, 1e-5);
  }
  EXPECT_EQ(all,
            R"({"startDate":"2025-03-07","endDate":"2025-03-09","tables":[)"
            R"({"tableId":"t1","tableNumber":"A1","section":"main","totalOrders":7,"totalRevenue":660.0,)"
            R"("averageOrderValue":94.28571428571429,"averageCovers":3.0,"turnoverCount":3,)"
            R"("averageDiningDurationMins":#},)"
            R"({"tableId":"t2","tableNumber":"A2","section":"main","totalOrders":1,"totalRevenue":250.0,)"
            R"("averageOrderValue":250.0,"averageCovers":0.0,"turnoverCount":1,"averageDiningDurationMins":#},)"
            R"({"tableId":"t3","tableNumber":"P1","section":"patio","totalOrders":0,"totalRevenue":0.0,)"
            R"("averageOrderValue":0.0,"averageCovers":0.0,"turnoverCount":0,"averageDiningDurationMins":#}],)"
            R"("sections":[{"section":"main","totalTables":2,"totalOrders":8,"totalRevenue":910.0,)"
            R"("averageOrderValue":113.75,"averageDiningDurationMins":#,"revenuePerTable":455.0},)"
            R"({"section":"patio","totalTables":1,"totalOrders":0,"totalRevenue":0.0,"averageOrderValue":0.0,)"
            R"("averageDiningDurationMins":#,"revenuePerTable":0.0}],)"
            R"("peakHours":[{"hour":19,"orderCount":5,"amount":630.0},{"hour":21,"orderCount":3,"amount":300.0}],)"
            R"("sectionPeakHours":[{"section":"main","hour":19,"orderCount":4,"amount":550.0},)"
            R"({"section":"main","hour":21,"orderCount":3,"amount":300.0}]})");

  // One section's tables; the other lists stay whole.
  const std::string patio =
      ok("get_table_report", R"("startDate":"2025-03-07","endDate":"2025-03-09","section":"patio")");
  EXPECT_EQ(patio.find(R"("tableNumber":"A1")"), std::string::npos) << patio;
  EXPECT_NE(patio.find(R"("tableNumber":"P1")"), std::string::npos) << patio;
  EXPECT_NE(patio.find(R"("section":"main","totalTables":2)"), std::string::npos) << patio;
  EXPECT_NE(ok("get_table_report", R"("startDate":"2025-03-07","endDate":"2025-03-09","section":"")")
                .find(R"("tables":[])"),
            std::string::npos);
}

// Sections in the order of their names' bytes, and in each the hours with
// the most dinners first, and of as many dinners the later first; the
// section sums its tables.
TEST_F(FloorReportTest, TheSectionsPeakHoursAreOrderedByTheirDinners) {
  exec("DELETE FROM tables");
  exec("INSERT INTO tables (id, table_number, section) VALUES ('t1', 'A1', 'main'), ('t2', 'A2', 'main'), "
       "('t3', 'P1', 'patio'), ('t4', 'B1', 'Bar')");
  struct Dinner {
    const char* table;
    const char* at;
  };
  const Dinner dinners[] = {{"A1", "19:10"}, {"A2", "19:40"}, {"A1", "13:00"}, {"A1", "13:30"}, {"A2", "21:00"},
                            {"A2", "21:15"}, {"A2", "21:45"}, {"P1", "20:00"}, {"B1", "22:00"}};
  int n = 0;
  for (const auto& [table, at] : dinners) {
    ++n;
    bill("d" + std::to_string(n), "2025-03-08", std::string("2025-03-08T") + at + ":00+05:30", 10.0 * n, table);
  }
  const std::string report = ok("get_table_report", R"("startDate":"2025-03-08","endDate":"2025-03-08")");
  const auto peaks = report.find(R"("sectionPeakHours":)");
  ASSERT_NE(peaks, std::string::npos) << report;
  EXPECT_EQ(report.substr(peaks),
            R"("sectionPeakHours":[{"section":"Bar","hour":22,"orderCount":1,"amount":90.0},)"
            R"({"section":"main","hour":21,"orderCount":3,"amount":180.0},)"
            R"({"section":"main","hour":19,"orderCount":2,"amount":30.0},)"
            R"({"section":"main","hour":13,"orderCount":2,"amount":70.0},)"
            R"({"section":"patio","hour":20,"orderCount":1,"amount":80.0}]})");
}

TEST_F(FloorReportTest, TheDiscountReportMergesReasonsAndOffersByAmount) {
  exec("INSERT INTO offers (id, name, offer_type, valid_from) VALUES ('off-1', 'Happy Hour', 'percentage', "
       "'2025-01-01')");
  const auto discounted = [&](const std::string& id, const std::string& date, double subtotal, double manual,
                              double offer, std::optional<std::string> reason, std::optional<std::string> type,
                              std::optional<std::string> offer_id) {
    sale({.id = id, .date = date, .subtotal = subtotal, .discount = manual, .offer = offer,
          .grand_total = subtotal});
    with_conn([&](db::Connection& c) {
      ASSERT_TRUE(c.execute("UPDATE orders SET discount_reason = ?2, discount_type = ?3, offer_id = ?4 WHERE id = ?1",
                            id, reason, type, offer_id)
                      .ok());
    });
  };
  // A share is of the lines' subtotal, which holds no bill's or offer's
  // discount: d1's 100 of 900 is 11.1 %.
  discounted("d1", "2025-03-01", 900, 100, 0, "Regular customer", "percentage", std::nullopt);
  discounted("d2", "2025-03-01", 450, 50, 0, std::nullopt, std::nullopt, std::nullopt);
  discounted("d3", "2025-03-02", 400, 0, 100, std::nullopt, std::nullopt, "off-1");
  exec("INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount) VALUES "
       "('oo-1', 'd3', 'off-1', 'Happy Hour', 100)");
  discounted("d4", "2025-03-02", 150, 0, 50, std::nullopt, std::nullopt, "off-gone");
  sale({.id = "plain", .date = "2025-03-02", .subtotal = 1000, .grand_total = 1000});

  EXPECT_EQ(
      ok("get_discount_report", R"("startDate":"2025-03-01","endDate":"2025-03-02")"),
      R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalDiscounts":300.0,"discountCount":4,)"
      R"("averageDiscount":75.0,"byReason":[)"
      // Equal amounts keep their order: the manual reason before the offer.
      R"({"reasonId":null,"reasonName":"Regular customer","count":1,"totalAmount":100.0,)"
      R"("percentageOfTotal":33.33333333333333},)"
      R"({"reasonId":"off-1","reasonName":"Happy Hour","count":1,"totalAmount":100.0,)"
      R"("percentageOfTotal":33.33333333333333},)"
      R"({"reasonId":null,"reasonName":"Manual Discount","count":1,"totalAmount":50.0,)"
      R"("percentageOfTotal":16.666666666666664},)"
      R"({"reasonId":"off-gone","reasonName":"Offer Discount","count":1,"totalAmount":50.0,)"
      R"("percentageOfTotal":16.666666666666664}],)"
      R"("byType":[{"discountType":"offer","count":2,"totalAmount":150.0},)"
      R"({"discountType":"percentage","count":1,"totalAmount":100.0},)"
      R"({"discountType":"manual","count":1,"totalAmount":50.0}],)"
      R"("topDiscountedOrders":[)"
      R"({"orderId":"d1","orderNumber":"d1","orderDate":"2025-03-01","orderTotal":900.0,"discountAmount":100.0,)"
      R"("discountPercentage":11.11111111111111,"reason":"Regular customer"},)"
      R"({"orderId":"d3","orderNumber":"d3","orderDate":"2025-03-02","orderTotal":400.0,"discountAmount":100.0,)"
      R"("discountPercentage":25.0,"reason":"Happy Hour"},)"
      R"({"orderId":"d2","orderNumber":"d2","orderDate":"2025-03-01","orderTotal":450.0,"discountAmount":50.0,)"
      R"("discountPercentage":11.11111111111111,"reason":null},)"
      R"({"orderId":"d4","orderNumber":"d4","orderDate":"2025-03-02","orderTotal":150.0,"discountAmount":50.0,)"
      R"("discountPercentage":33.33333333333333,"reason":null}],)"
      R"("impactAnalysis":{"grossSalesBeforeDiscount":2900.0,"totalDiscounts":300.0,"netImpactPercentage":10.344827586206897},)"
      R"("dailyBreakdown":[{"date":"2025-03-01","discountAmount":150.0,"offerDiscountAmount":0.0,"orderCount":2},)"
      R"({"date":"2025-03-02","discountAmount":0.0,"offerDiscountAmount":150.0,"orderCount":2}]})");

  EXPECT_EQ(ok("get_discount_report", R"("startDate":"2025-02-01","endDate":"2025-02-02")"),
            R"({"startDate":"2025-02-01","endDate":"2025-02-02","totalDiscounts":0.0,"discountCount":0,)"
            R"("averageDiscount":0.0,"byReason":[],"byType":[],"topDiscountedOrders":[],)"
            R"("impactAnalysis":{"grossSalesBeforeDiscount":0.0,"totalDiscounts":0.0,"netImpactPercentage":0.0},)"
            R"("dailyBreakdown":[]})");
}


// A small day by hand: each discount under its own reason and type (a
// line's those it was last given with, a comp's its comp reason), and an
// order's discount the whole of it, its bill's, its lines' and its offers'.
TEST_F(FloorReportTest, EachDiscountKeepsItsOwnReasonAndAnOrdersDiscountIsTheWholeOfIt) {
  // A: paneer 300 less a 30 item discount, naan 100: subtotal 370, then 20
  // off the bill for a delayed service; 350 to pay.
  sale({.id = "A", .date = "2025-03-01", .subtotal = 370, .discount = 20, .grand_total = 350});
  line({.id = "a1", .order_id = "A", .item_id = "mi-paneer", .unit_price = 300, .total = 270});
  line({.id = "a2", .order_id = "A", .item_id = "mi-naan", .unit_price = 100, .total = 100});
  // B: two naan comped for a birthday (200 off), paneer 300 paid; no bill discount.
  sale({.id = "B", .date = "2025-03-01", .subtotal = 300, .grand_total = 300});
  line({.id = "b1", .order_id = "B", .item_id = "mi-naan", .quantity = 2, .unit_price = 100, .total = 0});
  line({.id = "b2", .order_id = "B", .item_id = "mi-paneer", .unit_price = 300, .total = 300});
  // C, the next day: naan 100 less 15 off the bill for a delayed service.
  sale({.id = "C", .date = "2025-03-02", .subtotal = 100, .discount = 15, .grand_total = 85});
  line({.id = "c1", .order_id = "C", .item_id = "mi-naan", .unit_price = 100, .total = 100});
  exec("UPDATE orders SET discount_reason = 'Delayed service', discount_type = 'fixed' WHERE id IN ('A', 'C')");
  exec("UPDATE order_items SET discount_amount = 30 WHERE id = 'a1'");
  exec("UPDATE order_items SET discount_amount = 200, is_comp = 1, comp_reason = 'Birthday' WHERE id = 'b1'");
  // The paneer's discount was first given for another reason, then again.
  exec("INSERT INTO discount_logs (id, order_id, order_item_id, discount_type, discount_value, discount_amount, "
       "reason_text, created_at) VALUES "
       "('dl1', 'A', 'a1', 'item_fixed', 10, 10, 'Manager discretion', '2025-03-01 12:05:00'), "
       "('dl2', 'A', 'a1', 'item_fixed', 30, 30, 'Regular customer', '2025-03-01 12:06:00'), "
       "('dl3', 'A', NULL, 'bill_fixed', 20, 20, 'Delayed service', '2025-03-01 12:07:00')");
  sale({.id = "plain", .date = "2025-03-02", .subtotal = 500, .grand_total = 500});

  const std::string range = R"("startDate":"2025-03-01","endDate":"2025-03-02")";
  const std::string raw = ok("get_discount_report", range);
  // 30 + 20 (A) + 200 (B) + 15 (C) = 265 over 3 orders. Before any discount
  // the bills were 400 (A), 500 (B), 100 (C) and 500: 1,500, of which 265 is
  // 17.666... %.
  EXPECT_EQ(raw.substr(0, raw.find(R"(,"byReason")")),
            R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalDiscounts":265.0,"discountCount":3,)"
            R"("averageDiscount":88.33333333333333)");
  const auto report = answer("get_discount_report", range);
  // Birthday 200; Delayed service 20 (A) + 15 (C) = 35 over two orders;
  // Regular customer 30, never under the bill's reason.
  const auto& reasons = at(report, "byReason").as_array();
  ASSERT_EQ(reasons.size(), 3u) << raw;
  const std::tuple<const char*, int, double> want_reasons[] = {
      {"Birthday", 1, 200}, {"Delayed service", 2, 35}, {"Regular customer", 1, 30}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text(reasons[i], "reasonName"), std::get<0>(want_reasons[i])) << raw;
    EXPECT_EQ(number(reasons[i], "count"), std::get<1>(want_reasons[i])) << raw;
    EXPECT_EQ(number(reasons[i], "totalAmount"), std::get<2>(want_reasons[i])) << raw;
    EXPECT_NEAR(number(reasons[i], "percentageOfTotal"), std::get<2>(want_reasons[i]) / 265 * 100, 1e-9);
  }
  // By type: the comp 200, the bills' fixed 35, the item's fixed 30.
  EXPECT_NE(raw.find(R"("byType":[{"discountType":"comp","count":1,"totalAmount":200.0},)"
                     R"({"discountType":"fixed","count":2,"totalAmount":35.0},)"
                     R"({"discountType":"item_fixed","count":1,"totalAmount":30.0}])"),
            std::string::npos)
      << raw;
  // Every discounted order, each with the whole of its discount, a share of
  // what its lines came to before any discount: B 200 of 500 (40 %), A 50 of
  // 400 (12.5 %), C 15 of 100 (15 %), as the impact's gross counts them.
  const auto& top = at(report, "topDiscountedOrders").as_array();
  ASSERT_EQ(top.size(), 3u) << raw;
  const std::tuple<const char*, double, double, const char*> want_top[] = {
      {"B", 200, 200.0 / 500 * 100, "Birthday"},
      {"A", 50, 50.0 / 400 * 100, "Delayed service + Regular customer"},
      {"C", 15, 15.0 / 100 * 100, "Delayed service"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text(top[i], "orderId"), std::get<0>(want_top[i])) << raw;
    EXPECT_EQ(number(top[i], "discountAmount"), std::get<1>(want_top[i])) << raw;
    EXPECT_NEAR(number(top[i], "discountPercentage"), std::get<2>(want_top[i]), 1e-9) << raw;
    EXPECT_EQ(text(top[i], "reason"), std::get<3>(want_top[i])) << raw;
  }
  EXPECT_NE(raw.find(R"("impactAnalysis":{"grossSalesBeforeDiscount":1500.0,"totalDiscounts":265.0,)"),
            std::string::npos)
      << raw;
  EXPECT_NE(raw.find(R"("dailyBreakdown":[{"date":"2025-03-01","discountAmount":250.0,"offerDiscountAmount":0.0,)"
                     R"("orderCount":2},{"date":"2025-03-02","discountAmount":15.0,"offerDiscountAmount":0.0,)"
                     R"("orderCount":1}]})"),
            std::string::npos)
      << raw;

  // The days' kept figures, as the day's close keeps them, say the same.
  with_conn([&](db::Connection& c) {
    auto kept = refresh_report_days(c, {"2025-03-01", "2025-03-02"});
    ASSERT_TRUE(kept.ok()) << kept.error().text();
  });
  EXPECT_EQ(ok("get_discount_report", range), raw);
}


// One reason given to a bill and to one of its lines counts the order once
// under it, with both amounts; the kept figures say the same.
TEST_F(FloorReportTest, AnOrderCountsOnceUnderAReasonItsBillAndALineShare) {
  // D: paneer 300 less 15 for a regular customer, 285, then 10 more off the bill for the same.
  sale({.id = "D", .date = "2025-03-01", .subtotal = 285, .discount = 10, .grand_total = 275});
  line({.id = "d1", .order_id = "D", .item_id = "mi-paneer", .unit_price = 300, .total = 285});
  exec("UPDATE orders SET discount_reason = 'Regular customer', discount_type = 'fixed' WHERE id = 'D'");
  exec("UPDATE order_items SET discount_amount = 15 WHERE id = 'd1'");
  exec("INSERT INTO discount_logs (id, order_id, order_item_id, discount_type, discount_value, discount_amount, "
       "reason_text, created_at) VALUES ('dl1', 'D', 'd1', 'item_fixed', 15, 15, 'Regular customer', "
       "'2025-03-01 12:05:00')");
  const std::string range = R"("startDate":"2025-03-01","endDate":"2025-03-01")";
  const std::string raw = ok("get_discount_report", range);
  // 10 + 15 = 25 under one reason and one order; two types, one order each.
  EXPECT_NE(raw.find(R"("byReason":[{"reasonId":null,"reasonName":"Regular customer","count":1,"totalAmount":25.0,)"
                     R"("percentageOfTotal":100.0}],)"
                     R"("byType":[{"discountType":"item_fixed","count":1,"totalAmount":15.0},)"
                     R"({"discountType":"fixed","count":1,"totalAmount":10.0}],)"),
            std::string::npos)
      << raw;
  // 25 of the paneer's 300 before either discount.
  EXPECT_NE(raw.find(R"("discountAmount":25.0,"discountPercentage":8.333333333333332,"reason":"Regular customer"})"),
            std::string::npos)
      << raw;
  with_conn([&](db::Connection& c) {
    auto kept = refresh_report_days(c, {"2025-03-01"});
    ASSERT_TRUE(kept.ok()) << kept.error().text();
  });
  EXPECT_EQ(ok("get_discount_report", range), raw);
}

}  // namespace
}  // namespace tavolyn::reports
