// What the Z report commands read, planned on a real database: one business
// date of one terminal must come from an index, never from a whole table
// that grows with every day of service.

#include <gtest/gtest.h>

#include <memory>

#include "commands/day_end/z_report_commands.hpp"
#include "day_end_fixture.hpp"
#include "testing/query_plans.hpp"

namespace tavolyn::day_end {
namespace {

class ZReportPlansTest : public testing::DayEndTest {};

TEST_F(ZReportPlansTest, EveryStatementReadsThroughAnIndex) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
  shift("s1", "asha", "2025-03-05 09:00:00", std::nullopt, 1000);
  order({.id = "o1", .subtotal = 500, .food = 500, .grand_total = 500});
  payment("p1", "o1", "cash", 500);

  std::unique_ptr<testing::StatementRecorder> recorder;
  with_conn([&](db::Connection& c) { recorder = std::make_unique<testing::StatementRecorder>(c); });
  ASSERT_TRUE(generate_z_report_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(get_z_report_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(check_z_report_closed_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(close_z_report_command(ctx_, {owner_, kDay, {480, {}, {}}}).ok());
  ASSERT_TRUE(amend_z_report_command(ctx_, {owner_, kDay, {500, "recount", {}}}).ok());
  ASSERT_TRUE(get_z_report_amendments_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(get_z_report_history_command(ctx_, {owner_, {}, std::string("2025-03-01"), std::string(kDay)}).ok());
  ASSERT_TRUE(get_z_report_history_command(ctx_, {owner_, {}, {}, {}}).ok());
  const auto statements = recorder->take();
  recorder.reset();

  with_conn([&](db::Connection& c) {
    for (const std::string& sql : statements) {
      auto reads = testing::whole_table_reads(c, sql);
      // Shifts grow by a handful a day, and an open one may have begun on
      // any earlier date: the shifts a date's payments may fall in are
      // bounded only by their start.
      if (sql.find("end_at") != std::string::npos) {
        std::erase_if(reads, [](const std::string& line) { return line.find("shifts") != std::string::npos; });
      }
      EXPECT_EQ(reads, std::vector<std::string>{}) << testing::short_sql(sql) << "\n" << testing::plan_text(c, sql);
    }
  });
}

}  // namespace
}  // namespace tavolyn::day_end
