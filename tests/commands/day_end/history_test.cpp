// This terminal's stored Z reports, newest first, and the shift breakdown
// attached to them: shifts in local time, payments in RFC 3339 with their
// offset, compared as instants.

#include <gtest/gtest.h>

#include "commands/day_end/shift_breakdown.hpp"
#include "commands/day_end/z_report_compute.hpp"
#include "db/business_date.hpp"
#include "commands/day_end/z_report_commands.hpp"
#include "day_end_fixture.hpp"

namespace tavolyn::day_end {
namespace {

class HistoryTest : public testing::DayEndTest {
 protected:
  void report(const std::string& id, const std::string& date, const std::string& terminal = "T1",
              const std::string& status = "closed") {
    exec("INSERT INTO z_reports (id, report_date, terminal_id, status) VALUES ('" + id + "', '" + date + "', '" +
         terminal + "', '" + status + "')");
  }
  std::vector<std::string> ids(const Result<std::vector<models::ZReport>>& reports) {
    EXPECT_TRUE(reports.ok()) << (reports.ok() ? "" : reports.error());
    std::vector<std::string> out;
    if (reports.ok()) {
      for (const auto& r : *reports) out.push_back(r.id);
    }
    return out;
  }
  Result<std::vector<models::ZReport>> history(std::optional<std::int32_t> limit,
                                               std::optional<std::string> start = {},
                                               std::optional<std::string> end = {}) {
    return get_z_report_history_command(ctx_, {waiter_, limit, start, end});
  }
  std::vector<ShiftBreakdownEntry> breakdown(const std::string& date = kDay) {
    return with_conn([&](db::Connection& c) { return compute_shift_breakdown(c, date, "T1", now_text()); });
  }
};

using Ids = std::vector<std::string>;

TEST_F(HistoryTest, ListsThisTerminalsReportsNewestFirst) {
  for (int day = 1; day <= 9; ++day) report("z" + std::to_string(day), "2025-03-0" + std::to_string(day));
  report("other", "2025-03-05", "T2");
  report("open", "2025-02-28", "T1", "open");

  EXPECT_EQ(ids(history(std::nullopt)), (Ids{"z9", "z8", "z7", "z6", "z5", "z4", "z3", "z2", "z1", "open"}));
  // A lone start date is neither checked nor used; the limit applies.
  EXPECT_EQ(ids(history(3, std::string("not a date"))), (Ids{"z9", "z8", "z7"}));
  // Both dates: the range, the limit ignored.
  EXPECT_EQ(ids(history(1, std::string("2025-03-02"), std::string("2025-03-04"))), (Ids{"z4", "z3", "z2"}));
  EXPECT_EQ(ids(history(std::nullopt, std::string("2025-03-04"), std::string("2025-03-02"))), Ids{});
  EXPECT_EQ(ids(history(0)), Ids{});
  EXPECT_EQ(ids(history(-1)).size(), 10u);
  // The days closed through 9 March open the 10th, whatever the calendar
  // (the 5th) says: each of them reads, and only a day past the open one is
  // yet to come.
  EXPECT_EQ(ids(history(std::nullopt, std::string("2025-03-05"), std::string("2025-03-10"))),
            (Ids{"z9", "z8", "z7", "z6", "z5"}));
  EXPECT_EQ(history(std::nullopt, std::string("2025-03-01"), std::string("2025-03-11")).error(),
            "Cannot generate reports for future dates");
  EXPECT_EQ(history(std::nullopt, std::string("2025-3-01"), std::string("2025-03-06")).error(),
            "Invalid date format. Use YYYY-MM-DD");
  EXPECT_EQ(get_z_report_history_command(ctx_, {"nope", {}, {}, {}}).error(), "Invalid or expired session");

  // A row that cannot be read fails the whole list.
  exec("UPDATE z_reports SET total_orders = 'many' WHERE id = 'z3'");
  auto broken = history(std::nullopt);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Failed to fetch Z-report history: ", 0), 0u) << broken.error();
}

TEST_F(HistoryTest, AnOrderPaidInsideAShiftOfTheSameDayCountsInThatShift) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
  shift("s1", "asha", "2025-03-05 09:00:00", "2025-03-05 15:00:00", 1000, -5);
  shift("s2", "ravi", "2025-03-05 15:00:00", std::nullopt, 200);
  shift("s-t2", "meera", "2025-03-05 06:00:00", std::nullopt, 0, std::nullopt, "T2");
  // Paid at 14:30 local, inside the first shift (as text it would sort after its end).
  order({.id = "a", .grand_total = 300, .created_at = "2025-03-05T14:00:00.000+05:30"});
  payment("a1", "a", "cash", 200, "2025-03-05T14:30:00.000+05:30");
  // The rest paid after the shift, in the next one, which settles the bill:
  // the order is the next shift's, each payment's money the shift's that took it.
  payment("a2", "a", "UPI", 100, "2025-03-05T16:00:00.000+05:30");
  // The same instant written in UTC: 09:10Z is 14:40 here.
  order({.id = "b", .status = "paid", .grand_total = 50});
  payment("b1", "b", "card", 50, "2025-03-05T09:10:00Z");
  // Paid in the open second shift.
  order({.id = "c", .grand_total = 80});
  payment("c1", "c", "cash", 80, "2025-03-05T21:00:00.000+05:30");
  // Paid before any shift, and one without a payment, placed by its own time.
  order({.id = "d", .grand_total = 40});
  payment("d1", "d", "cash", 40, "2025-03-05T08:15:00.000+05:30");
  order({.id = "e", .grand_total = 25, .created_at = "2025-03-05T08:30:00.000+05:30"});
  // Neither another terminal's order nor one of another business day counts,
  // whatever the calendar said when it was paid: one of the next day's,
  // rung in ravi's shift after an early close, stays out; a sale of this
  // day paid after midnight, before the close, is in.
  order({.id = "f", .terminal = "T2", .grand_total = 999});
  payment("f1", "f", "cash", 999, "2025-03-05T10:00:00.000+05:30");
  order({.id = "h", .business_date = std::string("2025-03-06"), .grand_total = 700});
  payment("h1", "h", "cash", 700, "2025-03-05T16:30:00.000+05:30");
  order({.id = "g", .grand_total = 11});
  payment("g1", "g", "cash", 11, "2025-03-06T00:30:00.000+05:30");

  auto lines = breakdown();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].staff_name, "asha");
  EXPECT_EQ(lines[0].start_time, "09:00");
  EXPECT_EQ(lines[0].end_time, "15:00");
  EXPECT_EQ(lines[0].total_orders, 1);
  EXPECT_EQ(lines[0].total_sales, 50);
  EXPECT_EQ(lines[0].cash_variance, -5);
  EXPECT_EQ(lines[1].staff_name, "ravi");
  EXPECT_EQ(lines[1].end_time, "22:00");  // open: ends now
  EXPECT_EQ(lines[1].total_orders, 2);
  EXPECT_EQ(lines[1].total_sales, 380);
  EXPECT_EQ(lines[2].staff_name, "Unattributed");
  EXPECT_EQ(lines[2].total_orders, 3);
  EXPECT_EQ(lines[2].total_sales, 76);

  // As the report carries it: keys in byte order, methods in byte order, "Unattributed" last.
  EXPECT_EQ(write_shift_breakdown(lines),
            R"([{"cashVariance":-5.0,"endTime":"15:00","paymentBreakdown":{"card":50.0,"cash":200.0},)"
            R"("staffName":"asha","startTime":"09:00","totalOrders":1,"totalSales":50.0},)"
            R"({"cashVariance":0.0,"endTime":"22:00","paymentBreakdown":{"UPI":100.0,"cash":80.0},"staffName":"ravi",)"
            R"("startTime":"15:00","totalOrders":2,"totalSales":380.0},)"
            R"({"cashVariance":0.0,"endTime":"--","paymentBreakdown":{"cash":51.0},"staffName":"Unattributed",)"
            R"("startTime":"--","totalOrders":3,"totalSales":76.0}])");

  report("z", kDay);
  auto listed = history(std::nullopt);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].shift_breakdown, write_shift_breakdown(lines));
  auto read = get_z_report_command(ctx_, {waiter_, kDay});
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((**read).shift_breakdown, write_shift_breakdown(lines));
}

TEST_F(HistoryTest, AnOvernightShiftCountsOnEachDateOnlyThatDatesPayments) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
  shift("night", "asha", "2025-03-04 22:00:00", "2025-03-05 06:00:00", 0);
  shift("bare", "ravi", "2025-03-05", "2025-03-05 08:00:00", 0);
  order({.id = "late", .business_date = std::string("2025-03-04"), .grand_total = 10});
  payment("late-p", "late", "cash", 10, "2025-03-04T23:00:00.000+05:30");
  order({.id = "early", .grand_total = 20});
  payment("early-p", "early", "cash", 20, "2025-03-05T05:00:00.000+05:30");

  auto fourth = breakdown("2025-03-04");
  ASSERT_EQ(fourth.size(), 1u);
  EXPECT_EQ(fourth[0].start_time, "22:00");
  EXPECT_EQ(fourth[0].end_time, "06:00");
  EXPECT_EQ(fourth[0].total_sales, 10);
  auto fifth = breakdown(kDay);
  ASSERT_EQ(fifth.size(), 2u);
  EXPECT_EQ(fifth[0].staff_name, "asha");
  // Two shifts of one drawer hold it: it is the one opened first's, once.
  EXPECT_EQ(fifth[0].total_sales, 20);
  EXPECT_EQ(fifth[1].staff_name, "ravi");
  EXPECT_EQ(fifth[1].start_time, "2025-03-05");  // a bare date is shown whole
  EXPECT_EQ(fifth[1].total_sales, 0);
}

// The day closed at 23:30 and the bar's shift opened at 23:45 on the same
// calendar date: the shift, its float and its sale are the next business
// day's, on its Z and its breakdown alike, and none of the closed day's.
TEST_F(HistoryTest, AShiftIsTheBusinessDaysItWasOpenedIn) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
  const std::string next = "2025-03-06";
  order({.id = "dinner", .grand_total = 300});
  payment("dinner-p", "dinner", "cash", 300, "2025-03-05T21:00:00.000+05:30");
  shift("bar", "ravi", "2025-03-05 23:45:00", "2025-03-05 23:58:00", 500, std::nullopt, "T1", next);
  order({.id = "nightcap", .business_date = next, .grand_total = 120});
  payment("nightcap-p", "nightcap", "cash", 120, "2025-03-05T23:50:00.000+05:30");

  auto closed_day = breakdown(kDay);
  ASSERT_EQ(closed_day.size(), 1u);
  EXPECT_EQ(closed_day[0].staff_name, "Unattributed");
  EXPECT_EQ(closed_day[0].total_sales, 300);
  auto next_day = breakdown(next);
  ASSERT_EQ(next_day.size(), 1u);
  EXPECT_EQ(next_day[0].staff_name, "ravi");
  EXPECT_EQ(next_day[0].start_time, "23:45");
  EXPECT_EQ(next_day[0].total_orders, 1);
  EXPECT_EQ(next_day[0].total_sales, 120);

  with_conn([&](db::Connection& c) {
    auto first = compute_z_report(c, kDay);
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = compute_z_report(c, next);
    ASSERT_TRUE(second.ok()) << second.error();
  });
  EXPECT_TRUE(stored(kDay)->no_shift_opened);
  EXPECT_EQ(stored(kDay)->opening_cash, 0);
  EXPECT_FALSE(stored(next)->no_shift_opened);
  EXPECT_EQ(stored(next)->opening_cash, 500);
  EXPECT_EQ(stored(next)->expected_cash, 620);
}

// Shifts kept by an earlier release, or received from a terminal of one,
// carry no business day: each is placed by the closes on record when it
// began. This terminal closed the 5th at 23:30; T2 closed nothing, and this
// terminal is no primary whose close would end T2's day.
TEST_F(HistoryTest, ShiftsKeptWithoutTheirDayArePlacedByTheClosesOnRecord) {
  exec("INSERT INTO z_reports (id, report_date, terminal_id, status, closed_at) VALUES "
       "('z5', '2025-03-05', 'T1', 'closed', '2025-03-05 23:30:00')");
  const std::pair<const char*, const char*> shifts[] = {
      {"('before', 'u', 'u', '2025-03-05 21:00:00', 'T1')", "2025-03-05"},
      {"('after', 'u', 'u', '2025-03-05 23:45:00', 'T1')", "2025-03-06"},
      {"('morning', 'u', 'u', '2025-03-06 09:00:00', 'T1')", "2025-03-06"},
      {"('other-till', 'u', 'u', '2025-03-05 23:45:00', 'T2')", "2025-03-05"},
      {"('unnamed-till', 'u', 'u', '2025-03-05 23:50:00', '')", "2025-03-06"},
  };
  for (const auto& [row, day] : shifts) {
    exec(std::string("INSERT INTO shifts (id, user_id, user_name, start_at, terminal_id) VALUES ") + row);
  }
  with_conn([&](db::Connection& c) { ASSERT_TRUE(db::fill_shift_business_dates(c).ok()); });
  for (const auto& [row, day] : shifts) {
    const std::string id = std::string(row).substr(2, std::string(row).find('\'', 2) - 2);
    EXPECT_EQ(text("SELECT business_date FROM shifts WHERE id = '" + id + "'"), day) << id;
  }
  // The primary's close ends every terminal's day.
  exec("UPDATE terminal_config SET role = 'primary' WHERE id = 1;"
       "UPDATE shifts SET business_date = NULL WHERE id = 'other-till'");
  with_conn([&](db::Connection& c) { ASSERT_TRUE(db::fill_shift_business_dates(c).ok()); });
  EXPECT_EQ(text("SELECT business_date FROM shifts WHERE id = 'other-till'"), "2025-03-06");
}

TEST_F(HistoryTest, NoBreakdownWhileShiftsAreOffOrTheDayIsEmpty) {
  order({.id = "a", .grand_total = 30});
  payment("a1", "a", "cash", 30);
  report("z", kDay);
  EXPECT_TRUE(breakdown().empty());
  EXPECT_EQ((*history(std::nullopt))[0].shift_breakdown, std::nullopt);

  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1");
  report("empty", "2025-03-01");
  auto listed = history(std::nullopt);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ((*listed)[0].shift_breakdown,
            R"([{"cashVariance":0.0,"endTime":"--","paymentBreakdown":{"cash":30.0},"staffName":"Unattributed",)"
            R"("startTime":"--","totalOrders":1,"totalSales":30.0}])");
  EXPECT_EQ((*listed)[1].shift_breakdown, std::nullopt);  // never "[]"
}

}  // namespace
}  // namespace tavolyn::day_end
