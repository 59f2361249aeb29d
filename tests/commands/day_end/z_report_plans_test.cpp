// What the Z report commands read, planned on a real database: one business
// date of one terminal must come from an index, never from a whole table
// that grows with every day of service.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include "commands/day_end/report_commands.hpp"
#include "commands/day_end/z_report_commands.hpp"
#include "commands/payments/commands.hpp"
#include "commands/report_printing/commands.hpp"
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

// The statistics the program gathers itself on a year of a busy
// restaurant's orders and payments (the year bench/bench_z_report times):
// tables past the threshold only, each index estimated under ANALYZE's
// analysis limit.
constexpr const char* kYearStatistics =
    "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES "
    "('order_items', 'idx_order_items_discounted', '73 1 1'),"
    "('order_items', 'idx_order_items_item', '310050 1001'),"
    "('order_items', 'idx_order_items_order', '293088 3'),"
    "('order_items', 'idx_order_items_sold', '359160 3 3 3 3 3 3 3 3 3 1'),"
    "('order_items', 'sqlite_autoindex_order_items_1', '340670 1'),"
    "('orders', 'idx_orders_awaiting_pickup', '190269 1001 1 1'),"
    "('orders', 'idx_orders_business_date', '223636 251'),"
    "('orders', 'idx_orders_created', '258405 1'),"
    "('orders', 'idx_orders_created_by_date', '247248 1001 1'),"
    "('orders', 'idx_orders_created_instant', '268128 1 1'),"
    "('orders', 'idx_orders_customer', '112752 1001'),"
    "('orders', 'idx_orders_date_status', '276822 501 1'),"
    "('orders', 'idx_orders_drawer_by_date', '286440 251 251 251 91 91 1'),"
    "('orders', 'idx_orders_order_number_daily', '259545 251 1'),"
    "('orders', 'idx_orders_pending_cod', '98040 1001 1001 1001'),"
    "('orders', 'idx_orders_sales_by_date', '287712 251 251 91 91 91 91 91 91 91 91 91 91 91 91 91 91 91 1 1 1 1'),"
    "('orders', 'idx_orders_shift', '112752 1001'),"
    "('orders', 'idx_orders_source', '45158 1001'),"
    "('orders', 'idx_orders_status', '77520 501'),"
    "('orders', 'idx_orders_status_created_instant', '221952 501 1 1'),"
    "('orders', 'idx_orders_table_by_date', '232645 1001 41 41'),"
    "('orders', 'sqlite_autoindex_orders_1', '77292 1'),"
    "('payments', 'idx_payments_created_instant', '226800 1'),"
    "('payments', 'idx_payments_drawer_cash', '102000 1 1 1 1 1 1 1 1'),"
    "('payments', 'idx_payments_order', '115731 1'),"
    "('payments', 'idx_payments_order_taken', '117392 1 1 1 1'),"
    "('payments', 'idx_payments_status_order', '110922 501 1'),"
    "('payments', 'sqlite_autoindex_payments_1', '72960 1')";

// The plan's steps that look the orders or the payments up by their status
// alone: every completed payment ever taken, or every settled order, which
// is no search at all.
std::vector<std::string> searches_by_status_alone(db::Connection& c, const std::string& sql) {
  static const std::regex by_status(
      R"(SEARCH \w+ USING (COVERING )?INDEX idx_(orders|payments)_status\w* \(status=\?\))");
  std::vector<std::string> found;
  std::istringstream plan(testing::plan_text(c, sql));
  for (std::string line; std::getline(plan, line);) {
    if (std::regex_search(line, by_status)) found.push_back(line);
  }
  return found;
}

// On a year's statistics the planner weighs every payment ever taken, and
// every settled order, against the day's orders; the day's money and tax
// must still come through the day's orders.
TEST_F(ZReportPlansTest, OnAYearsStatisticsTheDaysMoneyIsReadThroughItsOrders) {
  exec("UPDATE terminal_config SET role = 'primary'");
  order({.id = "o1", .subtotal = 500, .food = 500, .grand_total = 500});
  order({.id = "o2", .terminal = "T2", .subtotal = 300, .food = 300, .grand_total = 300});
  payment("p1", "o1", "cash", 500);
  payment("p2", "o2", "card", 300);
  payment("p3", "o1", "cash", 20, "2025-03-05T10:40:00.000+05:30", {}, {}, "cancelled");
  refund("r1", "p3", "o1", 20);
  // An ANALYZE of an empty table makes the statistics table and no row.
  exec("ANALYZE order_offers");
  exec(kYearStatistics);
  exec("ANALYZE sqlite_schema");

  std::unique_ptr<testing::StatementRecorder> recorder;
  with_conn([&](db::Connection& c) { recorder = std::make_unique<testing::StatementRecorder>(c); });
  ASSERT_TRUE(generate_z_report_command(ctx_, {owner_, kDay}).ok());
  // Outside GST the Z sums the orders' stored tax rows.
  exec("UPDATE settings SET tax_regime = 'simple_vat' WHERE id = 1");
  ASSERT_TRUE(generate_z_report_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(get_cash_summary_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(get_cash_drawer_report_command(ctx_, {owner_, "2025-03-01", kDay}).ok());
  ASSERT_TRUE(get_day_end_summary_command(ctx_, {owner_, kDay}).ok());
  ASSERT_TRUE(get_consolidated_z_report_command(ctx_, {owner_, kDay}).ok());
  const auto statements = recorder->take();
  recorder.reset();

  with_conn([&](db::Connection& c) {
    ASSERT_GT(c.query_one<std::int64_t>("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'payments'").value_or(0), 0);
    for (const std::string& sql : statements) {
      EXPECT_EQ(searches_by_status_alone(c, sql), std::vector<std::string>{})
          << testing::short_sql(sql) << "\n" << testing::plan_text(c, sql);
      EXPECT_EQ(testing::whole_table_reads(c, sql), std::vector<std::string>{})
          << testing::short_sql(sql) << "\n" << testing::plan_text(c, sql);
    }
  });
}

// The shift report of a day, a shift's summary and its printed close,
// without statistics and on a year's: the day's (or the shift's) orders
// lead, never every completed payment, and the day's KOTs come from the
// index of their day.
TEST_F(ZReportPlansTest, WhateverTheStatisticsTheShiftReportAndSummaryReadTheirOrders) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
  shift("s1", "asha", "2025-03-05 09:00:00", std::nullopt, 1000);
  order({.id = "o1", .subtotal = 500, .food = 500, .grand_total = 500});
  exec("UPDATE orders SET shift_id = 's1', created_by = 'user_default_owner' WHERE id = 'o1'");
  payment("p1", "o1", "cash", 500);
  exec("INSERT INTO kots (id, order_id, kot_number, station, business_date) VALUES ('k1', 'o1', 'K1', 'kitchen', '" +
       std::string(kDay) + "')");

  const auto check_plans = [&](const char* statistics) {
    std::unique_ptr<testing::StatementRecorder> recorder;
    with_conn([&](db::Connection& c) { recorder = std::make_unique<testing::StatementRecorder>(c); });
    for (const std::optional<std::string>& staff :
         {std::optional<std::string>{}, std::optional<std::string>("user_default_owner")}) {
      auto report = report_printing::preview_shift_report_command(ctx_, {owner_, kDay, kDay, staff});
      ASSERT_TRUE(report.ok()) << report.error();
      EXPECT_NE(report->find("KOTs Generated"), std::string::npos) << *report;
    }
    auto summary = payments::get_shift_summary_command(ctx_, {owner_, "s1"});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->cash_sales, 500);
    EXPECT_EQ(summary->total_orders, 1);
    auto close_slip = report_printing::preview_shift_close_report_command(ctx_, {owner_, "s1", std::nullopt});
    ASSERT_TRUE(close_slip.ok()) << close_slip.error();
    const auto statements = recorder->take();
    recorder.reset();
    with_conn([&](db::Connection& c) {
      for (const std::string& sql : statements) {
        EXPECT_EQ(searches_by_status_alone(c, sql), std::vector<std::string>{})
            << statistics << ": " << testing::short_sql(sql) << "\n" << testing::plan_text(c, sql);
        EXPECT_EQ(testing::whole_table_reads(c, sql), std::vector<std::string>{})
            << statistics << ": " << testing::short_sql(sql) << "\n" << testing::plan_text(c, sql);
      }
    });
  };
  check_plans("no statistics");
  exec("ANALYZE order_offers");
  exec(kYearStatistics);
  exec("ANALYZE sqlite_schema");
  check_plans("a year's statistics");
}

}  // namespace
}  // namespace tavolyn::day_end
