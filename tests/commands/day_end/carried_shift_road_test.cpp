// A drawer carried across day closes, through the browser host: a shift
// opened on 4 April with a float of 2,000 stays open while three business
// days are each closed, taking 263, 368 and 74 in cash, one a day. Each
// day's Z starts from what the drawer held at the previous day's close and
// expects what it holds at its own, so the drawer counted as it stands is
// exact on every Z and on the shift's own close. The note that no shift was
// opened is printed only on a day no shift held: the day after the shift's
// close, traded without one.
//
// The menu, untaxed: Thali 263, Feast 368, Chai 74 and Lassi 50.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "till_day_fixture.hpp"
#include "models/money/day_end.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;
constexpr const char* kNoShiftNote = "Note: No shift opened for this day";

class CarriedShiftRoadTest : public TillDayTest {
 protected:
  // One business day of the carried drawer: its one cash sale, and what the
  // drawer held as the day opened and at its close.
  struct Day {
    const char* date;
    const char* item;
    double opening, held;
  };

  void SetUp() override {
    TillDayTest::SetUp();
    move_clock_to(on("2027-04-04", 9, 0));
    exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
    open_till("primary",
              "('m-thali', 'c-food', 'Thali', 263, 0), ('m-feast', 'c-food', 'Feast', 368, 0), "
              "('m-chai', 'c-food', 'Chai', 74, 0), ('m-lassi', 'c-food', 'Lassi', 50, 0)");
    ASSERT_EQ(today_, "2027-04-04");
  }

  void cash_sale(const std::string& item) {
    const auto order = new_order();
    add_line(order.id, item, 1);
    pay(order.id, "cash");
  }
  models::ZReport z(const std::string& command, const std::string& date) {
    return read<models::ZReport>(command, R"("date":")" + date + R"(")");
  }
  std::string slip(const std::string& date) { return paper(invoke("preview_z_report", R"("date":")" + date + R"(")")); }
  // The day closed on the count of the drawer as it stands.
  models::ZReport close_day_on(const std::string& date, double counted) {
    auto closed = invoke("close_z_report", R"("date":")" + date + R"(","input":{"declaredCash":)" +
                                               std::to_string(counted) + "}");
    EXPECT_EQ(closed.first, 200u) << closed.second;
    return z("get_z_report", date);
  }
};

TEST_F(CarriedShiftRoadTest, EachDaysZExpectsWhatTheCarriedDrawerHoldsAndNotesOnlyADayNoShiftHeld) {
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":2000})");
  ASSERT_EQ(shift.business_date, "2027-04-04");

  // What the drawer holds at each day's close, by hand: the float, then
  // each day's one cash sale.
  const Day days[] = {{"2027-04-04", "m-thali", 2000, 2263},
                      {"2027-04-05", "m-feast", 2263, 2631},
                      {"2027-04-06", "m-chai", 2631, 2705}};
  for (const Day& day : days) {
    SCOPED_TRACE(day.date);
    move_clock_to(on(day.date, 12, 0));
    ASSERT_EQ(read<std::string>("get_current_business_date", ""), day.date);
    cash_sale(day.item);
    if (std::string(day.date) == "2027-04-06") {
      // The shift closes on the last day, on the drawer as it stands.
      move_clock_to(on(day.date, 21, 0));
      auto counted = invoke("close_shift", R"("shiftId":")" + shift.id + R"(","input":{"closingCash":2705})");
      ASSERT_EQ(counted.first, 200u) << counted.second;
      const auto closed = json::from_json<models::Shift>(counted.second);
      ASSERT_TRUE(closed.ok()) << counted.second;
      EXPECT_NEAR(closed->expected_cash.value_or(-1), 2705, kPaisa);
      EXPECT_NEAR(closed->cash_variance.value_or(-1), 0, kPaisa);
    }
    move_clock_to(on(day.date, 22, 0));
    const auto open = z("generate_z_report", day.date);
    EXPECT_FALSE(open.no_shift_opened);
    EXPECT_NEAR(open.opening_cash, day.opening, kPaisa);
    EXPECT_NEAR(open.expected_cash, day.held, kPaisa);
    // The drawer count of the Day End screen agrees with its Z.
    const auto cash = read<models::CashSummary>("get_cash_summary", R"("date":")" + std::string(day.date) + R"(")");
    EXPECT_NEAR(cash.opening_cash, day.opening, kPaisa);
    EXPECT_NEAR(cash.expected_cash, day.held, kPaisa);

    const auto closed = close_day_on(day.date, day.held);
    EXPECT_EQ(closed.status, "closed");
    EXPECT_NEAR(closed.cash_variance.value_or(-1), 0, kPaisa);
    const std::string printed = slip(day.date);
    EXPECT_EQ(printed.find(kNoShiftNote), std::string::npos) << printed;
    EXPECT_EQ(line_of(printed, "Opening Cash"), "Opening Cash Rs." + std::to_string(int(day.opening)) + ".00")
        << printed;
    EXPECT_EQ(line_of(printed, "Expected Cash"), "Expected Cash Rs." + std::to_string(int(day.held)) + ".00")
        << printed;
  }

  // The next day trades with no shift at all: its Z starts from nothing and says so.
  move_clock_to(on("2027-04-07", 12, 0));
  cash_sale("m-lassi");
  move_clock_to(on("2027-04-07", 22, 0));
  const auto unheld = z("generate_z_report", "2027-04-07");
  EXPECT_TRUE(unheld.no_shift_opened);
  EXPECT_NEAR(unheld.opening_cash, 0, kPaisa);
  EXPECT_NEAR(unheld.expected_cash, 50, kPaisa);
  const std::string printed = slip("2027-04-07");
  EXPECT_NE(printed.find(kNoShiftNote), std::string::npos) << printed;

  // Every closed day reprints as it closed: the carried float stays its own.
  EXPECT_NEAR(z("get_z_report", "2027-04-05").opening_cash, 2263, kPaisa);
  EXPECT_EQ(slip("2027-04-06").find(kNoShiftNote), std::string::npos);
}

// The drawer carried over two day closes is handed over within one second
// on the third day: a cash sale, the shift's close on the count and the
// next shift's opening with that count, all at 21:00:00.4 by a clock that
// stands still. The sale is in the count the new shift opened with, and the
// day's Z counts it there once, as it does with the handover seconds apart.
TEST_F(CarriedShiftRoadTest, AHandoverInOneSecondCountsTheCarriedDrawersLastSaleOnce) {
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":2194})");
  const Day days[] = {{"2027-04-04", "m-thali", 2194, 2457}, {"2027-04-05", "m-feast", 2457, 2825}};
  for (const Day& day : days) {
    move_clock_to(on(day.date, 12, 0));
    cash_sale(day.item);
    move_clock_to(on(day.date, 22, 0));
    EXPECT_NEAR(z("generate_z_report", day.date).expected_cash, day.held, kPaisa) << day.date;
    EXPECT_NEAR(close_day_on(day.date, day.held).cash_variance.value_or(-1), 0, kPaisa) << day.date;
  }

  const auto handover = on("2027-04-06", 21, 0) + std::chrono::milliseconds(400);
  move_clock_to(handover, true);
  cash_sale("m-feast");
  auto counted = invoke("close_shift", R"("shiftId":")" + shift.id + R"(","input":{"closingCash":3193})");
  ASSERT_EQ(counted.first, 200u) << counted.second;
  const auto closed = json::from_json<models::Shift>(counted.second);
  ASSERT_TRUE(closed.ok()) << counted.second;
  EXPECT_NEAR(closed->expected_cash.value_or(-1), 3193, kPaisa);
  const auto next = read<models::Shift>("open_shift", R"("input":{"openingCash":3193})");
  EXPECT_EQ(next.business_date, "2027-04-06");

  move_clock_to(on("2027-04-06", 22, 0));
  const auto z3 = z("generate_z_report", "2027-04-06");
  EXPECT_NEAR(z3.opening_cash, 3193, kPaisa);
  EXPECT_NEAR(z3.cash_sales_total, 368, kPaisa);
  EXPECT_NEAR(z3.cash_before_first_shift, 368, kPaisa);
  EXPECT_NEAR(z3.expected_cash, 3193, kPaisa);
  const auto cash = read<models::CashSummary>("get_cash_summary", R"("date":"2027-04-06")");
  EXPECT_NEAR(cash.expected_cash, 3193, kPaisa);
  EXPECT_NEAR(close_day_on("2027-04-06", 3193).cash_variance.value_or(-1), 0, kPaisa);
  EXPECT_EQ(line_of(slip("2027-04-06"), "Expected Cash"), "Expected Cash Rs.3193.00");
}

}  // namespace
}  // namespace tavolyn::testing
