// The books of a till whose day is closed before the calendar's: closed at
// 09:34 in the morning, or at 23:30 at night, and a shift opened minutes
// later on the same calendar date, through the browser host. The shift,
// its float, its sales, a cash refund and a cash-out belong to the business
// day that followed the close, on every reader of them; the closed day's Z
// reprints as it was printed at its close.
//
// The menu: Meal 360 at 5 % (a bill of 378.00) and Juice 40 at 12 % (44.80;
// two make 89.60, billed 90.00 in cash).

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "till_day_fixture.hpp"
#include "models/money/day_end.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/adjustment_reports.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

struct Close {
  const char* name;
  int close_hour, close_minute;  // the day's close
  int shift_hour, shift_minute;  // the shift opened after it, on the same calendar date
};

class ShiftDayRoadTest : public TillDayTest, public ::testing::WithParamInterface<Close> {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    calendar_ = "2027-02-01";
    move_clock_to(on(calendar_, GetParam().close_hour - 1, 0));
    // Each shift's orders are its own, and the Z lists them shift by shift.
    exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
    open_till("primary", "('m-meal', 'c-food', 'Meal', 360, 5), ('m-juice', 'c-food', 'Juice', 40, 12)");
    ASSERT_EQ(today_, calendar_);
  }

  std::string sale(const std::string& item, int quantity) {
    const auto order = new_order();
    add_line(order.id, item, quantity);
    pay(order.id, "cash");
    return order.id;
  }
  models::ZReport z(const std::string& command, const std::string& date) {
    return read<models::ZReport>(command, R"("date":")" + date + R"(")");
  }
  std::string preview_z(const std::string& date) {
    return paper(invoke("preview_z_report", R"("date":")" + date + R"(")"));
  }
  std::string calendar_;
};

TEST_P(ShiftDayRoadTest, TheShiftAndItsCashAreTheNextBusinessDaysAndTheClosedDayReprintsAsPrinted) {
  const Close& close = GetParam();
  // Day 1: a shift with a float of 200 and one sale, the day closed while
  // the shift still runs; the shift is counted two minutes later, 2 over.
  const auto first = read<models::Shift>("open_shift", R"("input":{"openingCash":200})");
  EXPECT_EQ(first.business_date, calendar_);
  // Each act a minute after the one before, as a till's day goes.
  move_clock_to(on(calendar_, close.close_hour - 1, 1));
  sale("m-meal", 1);
  move_clock_to(on(calendar_, close.close_hour, close.close_minute));
  const auto day1 = z("generate_z_report", calendar_);
  EXPECT_NEAR(day1.expected_cash, 578, kPaisa);
  auto closed = invoke("close_z_report", R"("date":")" + calendar_ + R"(","input":{"declaredCash":)" +
                                             std::to_string(day1.expected_cash) + "}");
  ASSERT_EQ(closed.first, 200u) << closed.second;
  const std::string printed_at_close = preview_z(calendar_);
  const auto day1_at_close = z("get_z_report", calendar_);
  ASSERT_TRUE(day1_at_close.shift_breakdown.has_value());
  move_clock_to(on(calendar_, close.close_hour, close.close_minute + 2));
  auto first_closed = invoke("close_shift", R"("shiftId":")" + first.id + R"(","input":{"closingCash":580})");
  ASSERT_EQ(first_closed.first, 200u) << first_closed.second;

  // The next business day begins on the same calendar date: a shift with a
  // float of 1,000, two cash sales, one Juice refunded in cash and 50 taken
  // out for milk.
  move_clock_to(on(calendar_, close.shift_hour, close.shift_minute));
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":1000})");
  const std::string day2 = text("SELECT date(?1, '+1 day')", calendar_);
  EXPECT_EQ(shift.business_date, day2);
  EXPECT_EQ(shift.start_at.substr(0, 10), calendar_);
  move_clock_to(on(calendar_, close.shift_hour, close.shift_minute + 1));
  const std::string meal = sale("m-meal", 1);
  const std::string juices = sale("m-juice", 2);
  move_clock_to(on(calendar_, close.shift_hour, close.shift_minute + 2));
  EXPECT_EQ(text("SELECT business_date FROM orders WHERE id = ?1", meal), day2);
  EXPECT_EQ(text("SELECT printf('%.2f', grand_total) FROM orders WHERE id = ?1", juices), "90.00");
  const std::string juice = text("SELECT id FROM order_items WHERE order_id = ?1", juices);
  auto refunded = invoke("partial_refund_order", R"("id":")" + juices +
                                                      R"(","input":{"reason":"Spilt","managerPin":"1234","items":[)"
                                                      R"({"orderItemId":")" + juice +
                                                      R"(","quantity":1}],"refundMethod":"cash"})");
  ASSERT_EQ(refunded.first, 200u) << refunded.second;
  auto out = invoke("add_cash_entry", R"("input":{"entryType":"cash_out","amount":50,"reason":"Milk"})");
  ASSERT_EQ(out.first, 200u) << out.second;

  // The note keeps its filed 44.80; the drawer paid back 45.00, a sum of coins.
  EXPECT_EQ(text("SELECT printf('%.2f', total_amount) FROM credit_notes WHERE original_order_id = ?1", juices),
            "44.80");
  EXPECT_EQ(text("SELECT printf('%.2f|%.2f', amount, round_off) FROM payment_refunds WHERE order_id = ?1", juices),
            "44.80|0.20");

  // 1,000 + 378 + 90 - 45 - 50, the shift closed on the count.
  constexpr double kExpected = 1373;
  move_clock_to(on(calendar_, close.shift_hour, close.shift_minute + 3));
  auto shift_closed = invoke("close_shift", R"("shiftId":")" + shift.id + R"(","input":{"closingCash":1373})");
  ASSERT_EQ(shift_closed.first, 200u) << shift_closed.second;
  const auto counted = json::from_json<models::Shift>(shift_closed.second);
  ASSERT_TRUE(counted.ok()) << shift_closed.second;
  EXPECT_NEAR(counted->cash_variance.value_or(-1), 0, kPaisa);

  // The Z of the new day, as its Day End review reads it, knows the shift and its float.
  const auto z2 = z("generate_z_report", day2);
  EXPECT_FALSE(z2.no_shift_opened);
  EXPECT_NEAR(z2.opening_cash, 1000, kPaisa);
  EXPECT_NEAR(z2.cash_sales_total, 468, kPaisa);
  EXPECT_NEAR(z2.cash_refund_total, 45, kPaisa);
  EXPECT_NEAR(z2.cash_out_total, 50, kPaisa);
  EXPECT_NEAR(z2.expected_cash, kExpected, kPaisa);
  // Refunded the day it was sold: no adjustment of any other day.
  EXPECT_EQ(z2.prior_period_refund_count, 0);
  EXPECT_EQ(z2.same_day_refund_count, 1);
  const auto adjustments = read<models::PriorPeriodAdjustments>("get_prior_period_adjustments",
                                                                R"("date":")" + day2 + R"(")");
  EXPECT_EQ(adjustments.total_count, 0);

  // One drawer figure on every screen and slip.
  const auto cash = read<models::CashSummary>("get_cash_summary", R"("date":")" + day2 + R"(")");
  EXPECT_NEAR(cash.expected_cash, kExpected, kPaisa);
  EXPECT_NEAR(cash.net_cash, 468 - 45, kPaisa);
  EXPECT_NEAR(cash.opening_cash + cash.net_cash + cash.cash_in - cash.cash_out, cash.expected_cash, kPaisa);

  const std::string slip = preview_z(day2);
  EXPECT_EQ(slip.find("No shift opened"), std::string::npos) << slip;
  EXPECT_EQ(slip.find("PRIOR PERIOD ADJUSTMENTS"), std::string::npos) << slip;
  // Both sales in the shift of the day, none outside it, none of day 1's.
  EXPECT_EQ(slip.find("Unattributed"), std::string::npos) << slip;
  EXPECT_NE(slip.find("SHIFT BREAKDOWN"), std::string::npos) << slip;
  EXPECT_EQ(line_of(slip, "  2 orders"), "2 orders | Sales: Rs.468.00") << slip;
  EXPECT_EQ(line_of(slip, "Opening Cash"), "Opening Cash Rs.1000.00") << slip;
  EXPECT_EQ(line_of(slip, "Expected Cash"), "Expected Cash Rs.1373.00") << slip;
  const auto day2_report = z("get_z_report", day2);
  ASSERT_TRUE(day2_report.shift_breakdown.has_value());
  EXPECT_NE(day2_report.shift_breakdown->find(R"("totalOrders":2)"), std::string::npos) << *day2_report.shift_breakdown;

  // The shift's own reports: its float, its sales, its refund and its cash-out.
  const auto summary = read<models::ShiftSummary>("get_shift_summary", R"("shiftId":")" + shift.id + R"(")");
  EXPECT_EQ(summary.total_orders, 2);
  EXPECT_NEAR(summary.cash_sales, 468, kPaisa);
  EXPECT_NEAR(summary.cash_refund_total, 45, kPaisa);
  EXPECT_NEAR(summary.cash_out_total, 50, kPaisa);
  EXPECT_NEAR(summary.shift.opening_cash, 1000, kPaisa);
  const std::string shift_slip = paper(invoke("preview_shift_close_report", R"("shiftId":")" + shift.id + R"(")"));
  EXPECT_EQ(line_of(shift_slip, "Opening Cash"), "Opening Cash Rs.1000.00") << shift_slip;
  EXPECT_EQ(line_of(shift_slip, "Expected Cash"), "Expected Cash Rs.1373.00") << shift_slip;

  // Day 1 reprinted from its history is the slip of its close, but for its print time.
  move_clock_to(on(calendar_, 23, 58));
  EXPECT_EQ(without_print_time(preview_z(calendar_)), without_print_time(printed_at_close));
  // Its shift's line as the close saw it (running, no variance yet), and
  // nothing of the shift opened after it.
  const auto day1_now = z("get_z_report", calendar_);
  EXPECT_EQ(day1_now.shift_breakdown, day1_at_close.shift_breakdown);
  EXPECT_EQ(day1_now.shift_breakdown->find(R"("cashVariance":2)"), std::string::npos) << *day1_now.shift_breakdown;
  EXPECT_FALSE(day1_now.no_shift_opened);
  EXPECT_DOUBLE_EQ(day1_now.expected_cash, day1_at_close.expected_cash);
}

INSTANTIATE_TEST_SUITE_P(Closes, ShiftDayRoadTest,
                         ::testing::Values(Close{"EarlyMorning", 9, 34, 9, 42}, Close{"LateNight", 23, 30, 23, 45}),
                         [](const ::testing::TestParamInfo<Close>& close) { return std::string(close.param.name); });

}  // namespace
}  // namespace tavolyn::testing
