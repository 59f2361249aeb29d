// What the slips of a day count, each as it says: an order merged into
// another is neither one of the day's orders nor a cancellation on any of
// them (the Z, the day end, the dashboard, the shift's close, the sales and
// cancellation reports), where a void still is one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_day.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/money/day_end.hpp"
#include "models/money/shift.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/adjustment_reports.hpp"
#include "models/reports/sales_report.hpp"

namespace tavolyn::testing {
namespace {

class DayCountsTest : public HandDayTest {
 protected:
  // A dine-in order at `table` with one line on its ticket.
  std::string seat(const std::string& table, const std::string& item) {
    auto [status, body] = invoke("create_order", R"("input":{"orderType":"dine_in","tableNumber":")" + table + R"("})");
    EXPECT_EQ(status, 200u) << body;
    const auto order = json::from_json<models::Order>(body).value_or(models::Order{});
    add_line(order.id, item, 1);
    ok(invoke("create_kot", R"("input":{"orderId":")" + order.id + R"("})"));
    return order.id;
  }
};

TEST_F(DayCountsTest, AMergedTableIsNoOrderAndNoCancellationOnAnySlip) {
  exec("UPDATE settings SET shifts_enabled = 1 WHERE id = 1;"
       "INSERT INTO tables (id, table_number, capacity, status) VALUES ('tbl-9', 'T9', 4, 'available'), "
       "('tbl-10', 'T10', 4, 'available')");
  const auto shift = read<models::Shift>("open_shift", R"("input":{"openingCash":0})");
  // T9's guests join T10: one bill, one ticket each moved onto it.
  seat("T9", "m-dosa");
  const std::string t10 = seat("T10", "m-thali");
  ok(invoke("merge_tables", R"("input":{"sourceTableIds":["tbl-9"],"targetTableId":"tbl-10"})"));
  pay(t10, "cash");
  // A takeaway voided before anything was paid: that one is a cancellation.
  const std::string voided = new_order().id;
  add_line(voided, "m-roti", 1);
  ok(invoke("cancel_order", R"("id":")" + voided + R"(","input":{"reason":"Customer left"})"));
  ASSERT_FALSE(HasFatalFailure());

  const auto z = read<models::ZReport>("generate_z_report", on_day());
  EXPECT_EQ(z.total_orders, 2);
  EXPECT_EQ(z.completed_orders, 1);
  EXPECT_EQ(z.cancelled_orders, 1);
  const std::string z_paper = paper(invoke("preview_z_report", on_day()));
  EXPECT_EQ(printed_lines(z_paper, "ORDER SUMMARY", "SALES SUMMARY"),
            (std::vector<std::string>{"ORDER SUMMARY", "Total Orders|2", "Completed|1", "Cancelled/Full Refunds|1"}))
      << z_paper;

  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on_day());
  EXPECT_EQ(summary.total_orders, 2);
  EXPECT_EQ(summary.cancelled_orders, 1);
  const std::string day_paper = paper(invoke("preview_day_end_report", on_day()));
  EXPECT_EQ(printed_lines(day_paper, "ORDER SUMMARY", "SALES SUMMARY"),
            (std::vector<std::string>{"ORDER SUMMARY", "Total Orders|2", "Completed|1", "Cancelled/Full Refunds|1",
                                      "Held|0"}))
      << day_paper;
  const auto consolidated = read<models::ConsolidatedZReport>("get_consolidated_z_report", on_day());
  EXPECT_EQ(consolidated.total_orders, 2);
  EXPECT_EQ(consolidated.cancelled_orders, 1);

  const auto dashboard = read<models::DashboardSummary>("get_dashboard_summary", "");
  EXPECT_EQ(dashboard.today.total_orders, 2);
  EXPECT_EQ(dashboard.today.cancelled_orders, 1);

  const std::string close_slip = paper(invoke("preview_shift_close_report", R"("shiftId":")" + shift.id + R"(")"));
  EXPECT_EQ(printed_lines(close_slip, "ORDER SUMMARY", "SALES SUMMARY"),
            (std::vector<std::string>{"ORDER SUMMARY", "Total Orders|2", "Completed|1", "Cancelled/Full Refunds|1"}))
      << close_slip;
  const std::string staff_slip = paper(invoke("preview_shift_report", over_day()));
  EXPECT_EQ(line_of(staff_slip, "Total Orders"), "Total Orders 2") << staff_slip;
  EXPECT_EQ(line_of(staff_slip, "Cancelled/Full Refunds"), "Cancelled/Full Refunds 1") << staff_slip;
  // The shift's line on the Z: the one bill it settled.
  EXPECT_NE(z_paper.find("  1 order | Sales: "), std::string::npos) << z_paper;

  const auto sales = read<models::SalesReport>("get_sales_report", over_day());
  EXPECT_EQ(sales.total_orders, 2);
  EXPECT_EQ(sales.cancelled_orders, 1);
  const std::string sales_paper = paper(invoke("preview_sales_report", over_day()));
  EXPECT_EQ(line_of(sales_paper, "Total Orders"), "Total Orders 2") << sales_paper;

  // Nobody cancelled T9's order: the cancellation report lists the void alone.
  const auto cancellations = read<models::CancellationReport>("get_cancellation_report", over_day());
  EXPECT_EQ(cancellations.total_cancellations, 1);
  for (const auto& reason : cancellations.by_reason) EXPECT_EQ(reason.label.find("Merged"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::testing
