// Two business days closed on one calendar date, through the browser host:
// the first closed at noon, the second (which that close opened, a day ahead
// of the calendar) rung up and closed in the afternoon. The second day then
// lies ahead of the calendar and behind the day now open; every reader of a
// day reads it, prints it and amends it as any closed day, and only a day
// past the one now open is refused.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "till_day_fixture.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;
const std::string kFuture = R"("Cannot generate reports for future dates")";

class AheadDayRoadTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    move_clock_to(local_at(2027, 3, 10, 11, 0));
    open_till("primary", "('m-meal', 'c-food', 'Meal', 200, 5)");
    ASSERT_EQ(today_, "2027-03-10");
  }
  std::string on(const std::string& date) const { return R"("date":")" + date + R"(")"; }
  void sell_and_close(int meals) {
    const auto order = new_order();
    add_line(order.id, "m-meal", meals);
    pay(order.id, "cash");
    const std::string day = order.business_date.value_or("");
    const auto z = read<models::ZReport>("generate_z_report", on(day));
    auto closed = invoke("close_z_report", on(day) + R"(,"input":{"declaredCash":)" +
                                               std::to_string(z.expected_cash) + "}");
    ASSERT_EQ(closed.first, 200u) << closed.second;
  }
};

TEST_F(AheadDayRoadTest, ADayClosedAheadOfTheCalendarReadsPrintsAndAmendsOnEveryReader) {
  sell_and_close(1);
  move_clock_to(local_at(2027, 3, 10, 15, 0));
  sell_and_close(2);
  ASSERT_FALSE(HasFatalFailure());
  const std::string ahead = tomorrow_;  // 11 March, closed on 10 March
  const std::string open = text("SELECT date(?1, '+1 day')", ahead);
  const std::string beyond = text("SELECT date(?1, '+1 day')", open);
  ASSERT_EQ(invoke("get_current_business_date", "").second, "\"" + open + "\"");

  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on(ahead));
  EXPECT_EQ(summary.completed_orders, 1);
  EXPECT_NEAR(summary.net_sales, 400, kPaisa);
  const auto z = read<models::ZReport>("get_z_report", on(ahead));
  EXPECT_EQ(z.status, "closed");
  EXPECT_EQ(z.completed_orders, 1);
  EXPECT_EQ(read<models::ZReport>("generate_z_report", on(ahead)).id, z.id);
  EXPECT_EQ(invoke("check_z_report_closed", on(ahead)).first, 200u);
  const auto consolidated = read<models::ConsolidatedZReport>("get_consolidated_z_report", on(ahead));
  EXPECT_NEAR(consolidated.net_sales, 400, kPaisa);
  auto history = invoke("get_z_report_history", R"("startDate":")" + today_ + R"(","endDate":")" + ahead + R"(")");
  ASSERT_EQ(history.first, 200u) << history.second;
  EXPECT_NE(history.second.find("\"reportDate\":\"" + ahead + "\""), std::string::npos) << history.second;
  auto consolidated_history = invoke("get_consolidated_z_report_history",
                                     R"("startDate":")" + today_ + R"(","endDate":")" + ahead + R"(")");
  ASSERT_EQ(consolidated_history.first, 200u) << consolidated_history.second;
  EXPECT_NE(consolidated_history.second.find(ahead), std::string::npos) << consolidated_history.second;
  auto previous = invoke("get_previous_business_date", on(ahead));
  EXPECT_EQ(previous, std::make_pair(200u, "\"" + today_ + "\""));
  for (const char* command : {"preview_z_report", "preview_day_end_report", "preview_consolidated_z_report",
                              "get_z_report_amendments", "get_prior_period_adjustments"}) {
    auto answer = invoke(command, on(ahead));
    EXPECT_EQ(answer.first, 200u) << command << ": " << answer.second;
  }
  auto amended = invoke("amend_z_report", on(ahead) + R"(,"input":{"declaredCash":)" +
                                               std::to_string(z.expected_cash + 10) + R"(,"reason":"recount"})");
  ASSERT_EQ(amended.first, 200u) << amended.second;
  EXPECT_NEAR(read<models::ZReport>("get_z_report", on(ahead)).cash_variance.value_or(0), 10, kPaisa);

  // The day open now reads too; the one after it has not come.
  EXPECT_EQ(invoke("get_day_end_summary", on(open)).first, 200u);
  for (const char* command : {"get_day_end_summary", "get_z_report", "generate_z_report", "get_consolidated_z_report",
                              "amend_z_report"}) {
    const std::string args = std::string(command) == "amend_z_report"
                                 ? on(beyond) + R"(,"input":{"declaredCash":1,"reason":"recount"})"
                                 : on(beyond);
    EXPECT_EQ(invoke(command, args), std::make_pair(400u, kFuture)) << command;
  }
}

}  // namespace
}  // namespace tavolyn::testing
