// The Z report's road through the browser host: a day generated, closed
// after a refused close, amended and listed, each command called as the
// page calls it, with the replies' texts as the page reads them.

#include <gtest/gtest.h>

#include "common/time.hpp"
#include "host_road_fixture.hpp"
#include "json/json.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {
namespace {

using ZReportRoadTest = testing::HostRoadTest;

// The steps run in order on one database, each starting from the report the one before it left, so
// none can be moved or dropped alone. ASSERT stops the test where the lines after it need that
// reply.
TEST_F(ZReportRoadTest, ADayIsGeneratedClosedAmendedAndListed) {
  // The first ten characters are the YYYY-MM-DD part. The real current day is used because
  // closedAt, checked below, must begin with it.
  const std::string today = format_local(std::chrono::system_clock::now()).substr(0, 10);
  // A bare JSON member without braces, so that an input can be appended to it as a further member
  // with a leading comma.
  const std::string date = R"("date":")" + today + R"(")";
  // T2's order and payment of the same day must stay out of T1's report: its expected cash is 500,
  // not 1200.
  exec("INSERT INTO orders (id, order_number, order_type, status, terminal_id, business_date, subtotal, grand_total, "
       "created_at, updated_at) VALUES ('o1', 'T1-001', 'takeaway', 'completed', 'T1', '" + today + "', 500, 500, "
       "'" + today + "T10:00:00+05:30', '" + today + "T10:00:00+05:30'), "
       "('o-t2', 'T2-001', 'takeaway', 'completed', 'T2', '" + today + "', 700, 700, "
       "'" + today + "T10:00:00+05:30', '" + today + "T10:00:00+05:30');"
       "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p1', 'o1', 500, 'cash', 'completed', '" + today + "T10:05:00+05:30'), "
       "('p-t2', 'o-t2', 700, 'cash', 'completed', '" + today + "T10:05:00+05:30')");

  // A day without a report yet is a successful reply of null, not an error.
  EXPECT_EQ(invoke("get_z_report", date), std::make_pair(200u, std::string("null")));
  auto missing = invoke("generate_z_report", "");
  EXPECT_EQ(missing.first, 400u);
  EXPECT_NE(missing.second.find("`date`"), std::string::npos) << missing.second;
  auto generated = invoke("generate_z_report", date);
  ASSERT_EQ(generated.first, 200u) << generated.second;
  auto report = json::from_json<models::ZReport>(generated.second);
  ASSERT_TRUE(report.ok()) << generated.second;
  EXPECT_EQ(report->expected_cash, 500);
  EXPECT_EQ(report->payment_breakdown, R"({"cash":500.0})");
  EXPECT_NE(generated.second.find(R"("shiftBreakdown":null})"), std::string::npos);

  // Cash taken after the report was generated moves the expected cash from 500 to 500 + 250 = 750,
  // which makes the first close refuse.
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
       "('p2', 'o1', 250, 'cash', 'completed', '" + today + "T11:00:00+05:30')");
  const std::string input = R"(,"input":{"declaredCash":730,"notes":null})";
  EXPECT_EQ(invoke("close_z_report", date + input),
            std::make_pair(400u, std::string(R"("Expected cash updated from Rs.500.00 to Rs.750.00 due to recent )"
                                             R"(transactions. Please review the updated Z-report and try again.")")));
  // The refused close must leave the day open.
  EXPECT_EQ(invoke("check_z_report_closed", date), std::make_pair(200u, std::string(R"({"isClosed":false,"closedAt":null})")));
  // Generating again takes the late payment into the still open report, so the next close meets an
  // unchanged 750.
  ASSERT_EQ(invoke("generate_z_report", date).first, 200u);
  // The input may also be an array, its values in field order: declared cash first, then the
  // notes.
  auto closed = invoke("close_z_report", date + R"(,"input":[730,null,null])");
  ASSERT_EQ(closed.first, 200u) << closed.second;
  // The variance is declared less expected: 730 - 750 = -20.
  EXPECT_NE(closed.second.find(R"("declaredCash":730.0,"cashVariance":-20.0,"status":"closed")"), std::string::npos)
      << closed.second;
  auto status = invoke("check_z_report_closed", date);
  EXPECT_NE(status.second.find(R"({"isClosed":true,"closedAt":")" + today), std::string::npos) << status.second;

  // A reason of spaces alone counts as none, and the refusal records nothing: the next amendment
  // is still number 1.
  EXPECT_EQ(invoke("amend_z_report", date + R"(,"input":{"declaredCash":750,"reason":"   "})"),
            std::make_pair(400u, std::string(R"("Amendment reason is required")")));
  auto amended = invoke("amend_z_report", date + R"(,"input":{"declaredCash":750,"reason":"recount"})");
  ASSERT_EQ(amended.first, 200u) << amended.second;
  EXPECT_NE(amended.second.find(R"("amendmentCount":1)"), std::string::npos) << amended.second;
  auto log = invoke("get_z_report_amendments", date);
  ASSERT_EQ(log.first, 200u) << log.second;
  auto amendments = json::from_json<std::vector<models::ZReportAmendment>>(log.second);
  ASSERT_TRUE(amendments.ok()) << log.second;
  ASSERT_EQ(amendments->size(), 1u);
  // The amendment keeps the variance on both sides of the recount: 730 - 750 = -20 before, 750 -
  // 750 = 0 after.
  EXPECT_EQ((*amendments)[0].old_cash_variance, -20);
  EXPECT_EQ((*amendments)[0].new_cash_variance, 0);

  // Both ends of the range are inclusive, so the same date twice gives that one day.
  auto history = invoke("get_z_report_history", R"("startDate":")" + today + R"(","endDate":")" + today + R"(")");
  ASSERT_EQ(history.first, 200u) << history.second;
  auto reports = json::from_json<std::vector<models::ZReport>>(history.second);
  ASSERT_TRUE(reports.ok()) << history.second;
  ASSERT_EQ(reports->size(), 1u);
  // The report itself now carries the amended cash, not the 730 it was closed with.
  EXPECT_EQ((*reports)[0].declared_cash, 750.0);
  EXPECT_EQ((*reports)[0].terminal_id, "T1");
}

}  // namespace
}  // namespace tavolyn::day_end
