// Waiter sales, waiter performance and staff attendance over a range of
// business dates, through the command table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "commands/auth/commands.hpp"
#include "operations_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::kCashierId;
using testing::kManagerId;
using testing::kWaiter2Id;
using testing::kWaiterId;
using testing::OperationsReportsTest;
using testing::SaleRow;

// The reply with every number of more than six decimals cut to six: KOT
// minutes come from Julian days and carry their rounding noise.
std::string six_decimals(const std::string& json) {
  // Matches numbers with seven or more decimals, so 125.0 is left as it is. The regex is static to
  // be compiled only once.
  static const std::regex long_number(R"(\d+\.\d{7,})");
  std::string out;
  // Marks the end of the last number replaced; the text between matches is copied unchanged from
  // there.
  auto last = json.cbegin();
  for (std::sregex_iterator it(json.begin(), json.end(), long_number), end; it != end; ++it) {
    out.append(last, json.cbegin() + it->position());
    char text[32];
    // %.6f rounds to the nearest, so 33.333333333333336 becomes 33.333333.
    std::snprintf(text, sizeof text, "%.6f", std::stod(it->str()));
    out += text;
    last = json.cbegin() + it->position() + it->length();
  }
  // Copies what follows the last match, or the whole reply if nothing matched.
  out.append(last, json.cend());
  return out;
}

class StaffReportsTest : public OperationsReportsTest {
 protected:
  // The fixed display names let the tests compare whole replies as text.
  void SetUp() override {
    OperationsReportsTest::SetUp();
    exec("UPDATE users SET display_name = 'Asha' WHERE id = '" + std::string(kWaiterId) + "'");
    exec("UPDATE users SET display_name = 'Bilal' WHERE id = '" + std::string(kWaiter2Id) + "'");
    exec("UPDATE users SET display_name = 'Chitra' WHERE id = '" + std::string(kCashierId) + "'");
    exec("UPDATE users SET display_name = 'Dev' WHERE id = '" + std::string(kManagerId) + "'");
    menu_item("m1", "Thali");
  }

  // Asha: 500 over 4 orders, Bilal: 300 over 9, Chitra (made inactive) 50;
  // a delivery order has no creator; held and cancelled orders and orders
  // outside the range count nowhere.
  void seed_waiters() {
    // The dates alternate between 10 and 11 March, so Asha's sales cover both days of the range,
    // with 4 * 2 = 8 items.
    for (int i = 0; i < 4; ++i) {
      sale({.id = "a" + std::to_string(i), .date = "2025-03-1" + std::to_string(i % 2), .grand_total = 125,
            .discount = i == 0 ? 10.0 : 0.0, .created_by = kWaiterId});
      line("la" + std::to_string(i), "a" + std::to_string(i), "m1", 2, 250);
    }
    // Puts an offer discount on a second order, so that discountsGiven has to add both kinds: 10 +
    // 5 = 15.
    exec("UPDATE orders SET offer_discount_amount = 5, discount_amount = 0 WHERE id = 'a1'");
    for (int i = 0; i < 9; ++i) {
      // Paid and completed orders alternate, and both must count for Bilal to reach 9 orders. With
      // more orders but less revenue than Asha, he makes the two rankings differ.
      sale({.id = "b" + std::to_string(i), .date = "2025-03-11", .status = i % 2 ? "completed" : "paid",
            .grand_total = 300.0 / 9, .created_by = kWaiter2Id});
    }
    line("lb0", "b0", "m1", 3, 300);
    sale({.id = "c0", .date = "2025-03-10", .grand_total = 50, .created_by = kCashierId});
    // Done after the sale is written, so an inactive user with revenue in the range exists.
    exec("UPDATE users SET is_active = 0 WHERE id = '" + std::string(kCashierId) + "'");
    sale({.id = "x-held", .date = "2025-03-10", .status = "held", .grand_total = 999, .created_by = kWaiterId});
    sale({.id = "x-cancel", .date = "2025-03-10", .status = "cancelled", .grand_total = 999,
          .created_by = kWaiter2Id});
    // One day past the end of the range, which is 10 to 11 March with both days included.
    sale({.id = "x-late", .date = "2025-03-12", .grand_total = 999, .created_by = kWaiterId});
    sale({.id = "x-platform", .date = "2025-03-10", .grand_total = 640, .order_type = "delivery"});
  }
};

using tavolyn::testing::kRange;

// Without a name, active users with sales are listed and the summary adds up just those: Chitra's
// order is missing from the 13 orders and the 800, and Dev, who sold nothing, is not shown. Naming
// a user lifts both conditions.
TEST_F(StaffReportsTest, WaiterSalesListActiveSellersByRevenueOrOneNamedUserEvenWithoutSales) {
  seed_waiters();
  EXPECT_EQ(ok("get_waiter_sales_report", kRange),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","waiters":[)"
            R"({"userId":"user-waiter-1","displayName":"Asha","totalOrders":4,"totalRevenue":500.0,)"
            R"("averageOrderValue":125.0,"itemsSold":8,"discountsGiven":15.0},)"
            R"({"userId":"user-waiter-2","displayName":"Bilal","totalOrders":9,"totalRevenue":300.0,)"
            R"("averageOrderValue":33.333333333333336,"itemsSold":3,"discountsGiven":0.0}],)"
            R"("summaryTotalOrders":13,"summaryTotalRevenue":800.0,"summaryTotalItems":11})");
  // An inactive user named by id is listed; so is one without sales.
  EXPECT_EQ(ok("get_waiter_sales_report", std::string(kRange) + R"(,"waiterId":"user-test-cashier")"),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","waiters":[)"
            R"({"userId":"user-test-cashier","displayName":"Chitra","totalOrders":1,"totalRevenue":50.0,)"
            R"("averageOrderValue":50.0,"itemsSold":0,"discountsGiven":0.0}],)"
            R"("summaryTotalOrders":1,"summaryTotalRevenue":50.0,"summaryTotalItems":0})");
  EXPECT_NE(ok("get_waiter_sales_report", std::string(kRange) + R"(,"waiterId":"user-mgr-1")")
                .find(R"("waiters":[{"userId":"user-mgr-1","displayName":"Dev","totalOrders":0,"totalRevenue":0.0,)"
                      R"("averageOrderValue":0.0,"itemsSold":0,"discountsGiven":0.0}])"),
            std::string::npos);
  // An id that belongs to no user gives an empty list and no error.
  EXPECT_NE(ok("get_waiter_sales_report", std::string(kRange) + R"(,"waiterId":"nobody")").find(R"("waiters":[],)"),
            std::string::npos);
  // A null waiterId is the same as none, so in a range without sales nobody is listed.
  EXPECT_EQ(ok("get_waiter_sales_report", R"("startDate":"2025-01-01","endDate":"2025-01-31","waiterId":null)"),
            R"({"startDate":"2025-01-01","endDate":"2025-01-31","waiters":[],"summaryTotalOrders":0,)"
            R"("summaryTotalRevenue":0.0,"summaryTotalItems":0})");
}

// An open KOT counts in totalKots but has no minutes, so Asha has 3 KOTs and an average of (10 +
// 20) / 2 = 15.
TEST_F(StaffReportsTest, PerformanceRanksByRevenueThenOrdersAndWeighsKotMinutesByKots) {
  seed_waiters();
  // Asha's KOTs: 10 and 20 minutes, one still open; Bilal's: one open.
  // The platform order's KOT has no creator and is left out.
  kot("ka0", "a0", "completed", "2025-03-10T12:00:00+05:30", "kitchen", "2025-03-10T12:10:00+05:30");
  // The two times use different offsets: 12:00 at +05:30 is 06:30Z, so completion at 06:50Z makes
  // 20 minutes. Comparing the clock times as written would go wrong.
  kot("ka1", "a1", "completed", "2025-03-10T12:00:00+05:30", "kitchen", "2025-03-10T06:50:00Z");
  kot("ka2", "a2", "preparing", "2025-03-10T12:00:00+05:30");
  kot("kb0", "b0", "pending", "2025-03-11T12:00:00+05:30");
  kot("kx", "x-platform", "completed", "2025-03-10T12:00:00+05:30", "kitchen", "2025-03-10T14:00:00+05:30");
  // Asha created this order, but it is held, so its KOT of two hours must stay out; otherwise she
  // would have 4 KOTs and a far higher average.
  kot("kh", "x-held", "completed", "2025-03-10T12:00:00+05:30", "kitchen", "2025-03-10T14:00:00+05:30");

  const std::string json = six_decimals(ok("get_waiter_performance", kRange));
  // The summary average weighs each person's average by all their KOTs, open ones included: (15 *
  // 3 + 0 * 1) / 4 = 11.25. Revenue and order ranks are separate, so Asha is 1 and 2 and Bilal 2
  // and 1.
  EXPECT_EQ(json, R"({"startDate":"2025-03-10","endDate":"2025-03-11","staff":[)"
                  R"({"userId":"user-waiter-1","displayName":"Asha","role":"waiter","totalOrders":4,"totalRevenue":500.0,)"
                  R"("averageOrderValue":125.0,"itemsSold":8,"discountsGiven":15.0,"totalKots":3,)"
                  R"("avgKotCompletionMins":15.0,"revenueRank":1,"ordersRank":2},)"
                  R"({"userId":"user-waiter-2","displayName":"Bilal","role":"waiter","totalOrders":9,"totalRevenue":300.0,)"
                  R"("averageOrderValue":33.333333,"itemsSold":3,"discountsGiven":0.0,"totalKots":1,)"
                  R"("avgKotCompletionMins":0.0,"revenueRank":2,"ordersRank":1}],)"
                  R"("summaryTotalOrders":13,"summaryTotalRevenue":800.0,"summaryTotalItems":11,"summaryTotalKots":4,)"
                  R"("summaryAvgCompletionMins":11.25})")
      << json;
  // Narrowed to one person; an inactive one is never listed.
  EXPECT_NE(ok("get_waiter_performance", std::string(kRange) + R"(,"staffId":"user-waiter-2")")
                .find(R"("staff":[{"userId":"user-waiter-2",)"),
            std::string::npos);
  // Naming Chitra does not bring her back here, unlike in the waiter sales report, which lists an
  // inactive user when named.
  EXPECT_NE(ok("get_waiter_performance", std::string(kRange) + R"(,"staffId":"user-test-cashier")")
                .find(R"("staff":[],"summaryTotalOrders":0,"summaryTotalRevenue":0.0,"summaryTotalItems":0,)"
                      R"("summaryTotalKots":0,"summaryAvgCompletionMins":0.0})"),
            std::string::npos);
}

// Both reach 200, Asha with one order and Bilal with two of 100, so only the number of orders can
// decide who comes first.
TEST_F(StaffReportsTest, EqualRevenueListsTheOneWithMoreOrdersFirst) {
  sale({.id = "a0", .date = "2025-03-10", .grand_total = 200, .created_by = kWaiterId});
  for (int i = 0; i < 2; ++i) {
    sale({.id = "b" + std::to_string(i), .date = "2025-03-10", .grand_total = 100, .created_by = kWaiter2Id});
  }
  const std::string json = ok("get_waiter_performance", kRange);
  const auto bilal = json.find(R"("userId":"user-waiter-2")");
  const auto asha = json.find(R"("userId":"user-waiter-1")");
  // Both must be found before their positions are compared, since npos would make the comparison
  // meaningless.
  ASSERT_NE(bilal, std::string::npos);
  ASSERT_NE(asha, std::string::npos);
  EXPECT_LT(bilal, asha) << json;
  EXPECT_NE(json.find(R"("userId":"user-waiter-2","displayName":"Bilal","role":"waiter","totalOrders":2,)"),
            std::string::npos);
  // The closing brace and comma show that another entry follows, so this is Bilal's, the first of
  // the two. His revenue rank is 2 all the same: with tied revenue the rank does not follow the
  // place in the list.
  EXPECT_NE(json.find(R"("discountsGiven":0.0,"totalKots":0,"avgKotCompletionMins":0.0,"revenueRank":2,"ordersRank":1},)"),
            std::string::npos)
      << json;
}

TEST_F(StaffReportsTest, AttendanceCountsSessionsStartedInTheRangeToTheirLastActivityOrExpiry) {
  // The last activity goes into the SQL as written, so callers add their own quotes and can pass
  // NULL.
  auto session = [&](const std::string& id, const std::string& user, const std::string& created,
                     const std::string& expires, const std::string& last) {
    exec("INSERT INTO user_sessions (id, user_id, token_digest, created_at, expires_at, last_activity_at) VALUES ('" +
         id + "', '" + user + "', 'digest-" + id + "', '" + created + "', '" + expires + "', " + last + ")");
  };
  session("s1", kWaiterId, "2025-03-10 09:00:00", "2025-03-11 09:00:00", "'2025-03-10 10:30:00'");
  // Runs past midnight and counts in full: 7 hours, which with the 1.5 of s1 make Asha's 8.5.
  session("s2", kWaiterId, "2025-03-10 18:00:00", "2025-03-11 18:00:00", "'2025-03-11 01:00:00'");
  // Began the day before the range, so it is left out even though its last activity falls inside.
  session("s3", kWaiterId, "2025-03-09 23:00:00", "2025-03-10 23:00:00", "'2025-03-10 08:00:00'");
  // Without a last activity the hours run to the expiry, 08:00 to 20:00 = 12, while the reply
  // shows the start as lastActivity.
  session("s4", kWaiter2Id, "2025-03-11 08:00:00", "2025-03-11 20:00:00", "NULL");
  // Last activity at the very start gives 0 hours, yet the session and the person still count.
  session("s5", kManagerId, "2025-03-11 08:00:00", "2025-03-11 20:00:00", "'2025-03-11 08:00:00'");
  session("s6", kCashierId, "2025-03-11 08:00:00", "2025-03-11 20:00:00", "'2025-03-11 18:00:00'");
  exec("UPDATE users SET is_active = 0 WHERE id = '" + std::string(kCashierId) + "'");

  // Staff are listed by hours, most first. Asha's daysActive is 1 because both her sessions
  // started on 10 March, although the second lasted into the next day. Chitra is inactive, so s6
  // is in neither the list nor the totals.
  EXPECT_EQ(ok("get_staff_attendance_summary", kRange),
            R"({"startDate":"2025-03-10","endDate":"2025-03-11","staff":[)"
            R"({"userId":"user-waiter-2","displayName":"Bilal","role":"waiter","totalSessions":1,"totalHours":12.0,)"
            R"("firstLogin":"2025-03-11 08:00:00","lastActivity":"2025-03-11 08:00:00","daysActive":1},)"
            R"({"userId":"user-waiter-1","displayName":"Asha","role":"waiter","totalSessions":2,"totalHours":8.5,)"
            R"("firstLogin":"2025-03-10 09:00:00","lastActivity":"2025-03-11 01:00:00","daysActive":1},)"
            R"({"userId":"user-mgr-1","displayName":"Dev","role":"manager","totalSessions":1,"totalHours":0.0,)"
            R"("firstLogin":"2025-03-11 08:00:00","lastActivity":"2025-03-11 08:00:00","daysActive":1}],)"
            R"("totalStaffActive":3,"totalSessions":4,"totalHours":20.5})");
}

// A sign-in must leave earlier session rows in place, whether they were ended or had run out,
// because attendance is worked out from them afterwards.
TEST_F(StaffReportsTest, YesterdaysEndedAndExpiredSessionsStayInTheReportAfterASignIn) {
  // Today is 2025-03-14: Asha signed out yesterday, Bilal's session ran out unended.
  exec("INSERT INTO user_sessions (id, user_id, token_digest, created_at, expires_at, last_activity_at, is_active) "
       "VALUES ('ended', '" + std::string(kWaiterId) + "', 'digest-ended', '2025-03-13 10:00:00', "
       "'2025-03-13 18:00:00', '2025-03-13 16:00:00', 0), ('expired', '" + std::string(kWaiter2Id) +
       "', 'digest-expired', '2025-03-13 08:00:00', '2025-03-13 16:00:00', '2025-03-13 09:00:00', 1)");
  // Asserted, because if the sign-in failed, the checks below would pass without testing anything.
  ASSERT_TRUE(auth::login_command(ctx_, {{"owner", testing::kOwnerPassword}}).ok());

  const std::string json = ok("get_staff_attendance_summary", R"("startDate":"2025-03-13","endDate":"2025-03-13")");
  EXPECT_NE(json.find(R"({"userId":"user-waiter-1","displayName":"Asha","role":"waiter","totalSessions":1,"totalHours":6.0,)"),
            std::string::npos)
      << json;
  // Hours stop at the last activity, 09:00, and not at the expiry, 16:00, even though the session
  // was never ended: 1 hour, not 8.
  EXPECT_NE(json.find(R"({"userId":"user-waiter-2","displayName":"Bilal","role":"waiter","totalSessions":1,"totalHours":1.0,)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("totalStaffActive":2,"totalSessions":2,"totalHours":7.0})"), std::string::npos) << json;
}

// The first call has both a reversed range and an unknown token, so the range message shows which
// check runs first. The second has a valid range and a session that holds only the sales
// permission, which does not open staff reports.
TEST_F(StaffReportsTest, StaffReportsCheckTheRangeFirstThenTheStaffCode) {
  const std::string sales_only = session_with(kWaiterId, "role_waiter", {"perm_report_sales"});
  for (const char* name : {"get_waiter_sales_report", "get_waiter_performance", "get_staff_attendance_summary"}) {
    auto r = call(name, R"("startDate":"2025-03-12","endDate":"2025-03-11")", std::string("no-such-token"));
    EXPECT_EQ(r.json, R"("Start date must not be after end date")") << name;
    r = call(name, kRange, sales_only);
    EXPECT_EQ(r.json, R"("Permission denied: report:staff permission required")") << name;
  }
}

}  // namespace
}  // namespace tavolyn::reports
