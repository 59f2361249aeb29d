// A day at the till closed as its owner counts it, through the browser host:
// an item discount, a cash sale, a whole cash refund and an order left open,
// the Z generated and closed, then the sales that come after the close. The
// Z must hold every discount and refund and the parts of its expected cash,
// and a closed day must take nothing more.

#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "till_day_fixture.hpp"
#include "json/json.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"
#include "models/orders/order.hpp"
#include "models/reports/staff_reports.hpp"

namespace tavolyn::testing {
namespace {

class DayCloseRoadTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    open_till("client", "('m-thali', 'c-food', 'Thali', 350, 5), ('m-lassi', 'c-food', 'Lassi', 90, 5)");
  }

  void pay_in_full(const std::string& order) { pay(order, "cash"); }
  models::ZReport z_report(const std::string& command, const std::string& date) {
    auto [status, body] = invoke(command, R"("date":")" + date + R"(")");
    EXPECT_EQ(status, 200u) << body;
    auto report = json::from_json<models::ZReport>(body);
    EXPECT_TRUE(report.ok()) << body;
    return report.ok() ? *report : models::ZReport{};
  }
  struct DaySales {
    models::Order discounted, voided;
  };
  // A 10 % item discount on a 350 Thali paid in cash; two lassis paid in cash
  // and voided whole (a credit note and cash back); 200 put in the drawer and
  // 50 taken out for milk.
  DaySales ring_up_the_day() {
    DaySales day{new_order(), {}};
    add_line(day.discounted.id, "m-thali", 1);
    const std::string thali = text("SELECT id FROM order_items WHERE order_id = ?1", day.discounted.id);
    auto off = invoke("apply_item_discount",
                      R"("orderItemId":")" + thali +
                          R"(","input":{"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})");
    EXPECT_EQ(off.first, 200u) << off.second;
    pay_in_full(day.discounted.id);
    day.voided = new_order();
    add_line(day.voided.id, "m-lassi", 2);
    pay_in_full(day.voided.id);
    auto refund =
        invoke("refund_order", R"("id":")" + day.voided.id + R"(","input":{"reason":"Spilt","managerPin":"1234"})");
    EXPECT_EQ(refund.first, 200u) << refund.second;
    for (const char* entry : {R"({"entryType":"cash_in","amount":200,"reason":"Float"})",
                              R"({"entryType":"cash_out","amount":50,"reason":"Milk"})"}) {
      auto added = invoke("add_cash_entry", std::string(R"("input":)") + entry);
      EXPECT_EQ(added.first, 200u) << added.second;
    }
    return day;
  }
  double figure(const std::string& sql, const std::string& param) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<double>(sql, param).value_or(-1);
  }
  double figure(const std::string& sql) {
    auto conn = test_db_->db->lock();
    return (*conn)->query_one<double>(sql).value_or(-1);
  }
};

TEST_F(DayCloseRoadTest, TheZCountsEveryDiscountAndRefundAndAClosedDayTakesNoSale) {
  const auto [discounted, voided] = ring_up_the_day();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(discounted.created_by, std::optional<std::string>(kOwnerId));
  // A lassi still open when the day is closed.
  const auto open = new_order();
  add_line(open.id, "m-lassi", 1);

  const auto z = z_report("generate_z_report", today_);
  EXPECT_DOUBLE_EQ(z.discount_total, 35);
  EXPECT_DOUBLE_EQ(z.manual_discount_total, 35);
  // Net sales are what the settled bills charged before tax.
  EXPECT_NEAR(z.net_sales, figure("SELECT SUM(grand_total - tax_amount) FROM orders WHERE id = ?1", discounted.id),
              0.005);
  EXPECT_NEAR(z.gross_sales - z.discount_total - z.tax_total - z.vat_total, z.net_sales, 0.005);
  const double refunded = figure("SELECT SUM(amount) FROM payment_refunds WHERE order_id = ?1", voided.id);
  ASSERT_GT(refunded, 0);
  EXPECT_NEAR(z.cash_refund_total, refunded, 0.005);
  EXPECT_NEAR(z.refund_amount, figure("SELECT SUM(total_amount) FROM credit_notes"), 0.005);
  // The voided sale's note is its cancelled order, outside the sales: it
  // takes nothing off them again.
  EXPECT_GT(figure("SELECT SUM(tax_amount) FROM credit_notes"), 0);
  EXPECT_EQ(z.refunds_off_sales_count, 0);
  EXPECT_NEAR(z.refund_tax_total, 0, 0.005);
  EXPECT_NEAR(z.net_after_refunds, z.net_sales, 0.005);
  // Both sales came into the drawer; the refund went out of it.
  EXPECT_NEAR(z.cash_sales_total,
              figure("SELECT SUM(grand_total) FROM orders WHERE id IN (?1, '" + voided.id + "')", discounted.id), 0.005);
  EXPECT_NEAR(z.expected_cash,
              z.opening_cash + z.cash_sales_total - z.cash_refund_total + z.cash_in_total - z.cash_out_total, 0.005);
  EXPECT_NEAR(z.cash_in_total - z.cash_out_total, 150, 0.005);
  // What the drawer holds: the discounted sale and the float less the milk;
  // the voided sale came in and went out again.
  EXPECT_NEAR(z.expected_cash,
              figure("SELECT grand_total FROM orders WHERE id = ?1", discounted.id) + 150, 0.005);
  EXPECT_LE(z.cash_refund_total, z.cash_sales_total);

  auto summary = invoke("get_day_end_summary", R"("date":")" + today_ + R"(")");
  ASSERT_EQ(summary.first, 200u) << summary.second;
  EXPECT_NE(summary.second.find(R"("discounts":35.0,"manualDiscounts":35.0)"), std::string::npos) << summary.second;

  auto printed = invoke("preview_z_report", R"("date":")" + today_ + R"(")");
  ASSERT_EQ(printed.first, 200u) << printed.second;
  for (const char* line : {"Discounts", "Refunds", "Cash Sales", "Cash Refunds", "Cash In", "Cash Out"}) {
    EXPECT_NE(printed.second.find(line), std::string::npos) << line << "\n" << printed.second;
  }
  EXPECT_EQ(printed.second.find("CREDIT NOTES"), std::string::npos) << printed.second;

  // A count is bounded like every money input, either way, and the refusal changes nothing.
  for (const char* declared : {"49999999500", "-1"}) {
    auto refused = invoke("close_z_report", R"("date":")" + today_ + R"(","input":{"declaredCash":)" + declared + "}");
    EXPECT_EQ(refused.first, 400u) << declared;
    EXPECT_NE(refused.second.find("Invalid amount: Declared cash must not be"), std::string::npos) << refused.second;
  }
  EXPECT_EQ(z_report("get_z_report", today_).status, "open");

  auto closed = invoke("close_z_report", R"("date":")" + today_ + R"(","input":{"declaredCash":)" +
                                             std::to_string(z.expected_cash) + "}");
  ASSERT_EQ(closed.first, 200u) << closed.second;

  auto amended = invoke("amend_z_report", R"("date":")" + today_ +
                                              R"(","input":{"declaredCash":49999500,"reason":"recount"})");
  EXPECT_EQ(amended, std::make_pair(400u, std::string(R"("Invalid amount: Declared cash must not be above )"
                                                      R"(10000000.00")")));

  // After the close the till sells on the next day, and the open order is
  // settled there too; the closed day keeps its figures.
  const auto later = new_order();
  EXPECT_EQ(later.business_date, tomorrow_);
  EXPECT_EQ(later.created_by, std::optional<std::string>(kOwnerId));
  add_line(later.id, "m-thali", 1);
  pay_in_full(later.id);
  pay_in_full(open.id);
  EXPECT_EQ(text("SELECT business_date FROM orders WHERE id = ?1", open.id), tomorrow_);
  const auto kept = z_report("get_z_report", today_);
  EXPECT_EQ(kept.completed_orders, z.completed_orders);
  EXPECT_DOUBLE_EQ(kept.expected_cash, z.expected_cash);
  EXPECT_EQ(kept.status, "closed");
  EXPECT_EQ(figure("SELECT COUNT(*) FROM orders WHERE business_date = ?1 AND status IN ('completed', 'paid') "
                   "AND id NOT IN (SELECT original_order_id FROM credit_notes)", today_),
            1);

  const auto next = z_report("generate_z_report", tomorrow_);
  EXPECT_EQ(next.completed_orders, 2);
  EXPECT_EQ(next.status, "open");

  // Every till order names who took it, so the staff report has them all.
  auto staff = invoke("get_waiter_sales_report", R"("startDate":")" + today_ + R"(","endDate":")" + tomorrow_ + R"(")");
  ASSERT_EQ(staff.first, 200u) << staff.second;
  auto report = json::from_json<models::WaiterSalesReport>(staff.second);
  ASSERT_TRUE(report.ok()) << staff.second;
  ASSERT_EQ(report->waiters.size(), 1u) << staff.second;
  EXPECT_EQ(report->waiters[0].user_id, kOwnerId);
  EXPECT_EQ(report->waiters[0].total_orders, 3);
}

// The drawer's other reports count the cash as the Z does, and the
// restaurant's consolidated Z counts a line discount as the terminal's Z.
TEST_F(DayCloseRoadTest, TheDrawerReportsAndTheConsolidatedZTakeTheZsFigures) {
  exec("UPDATE terminal_config SET role = 'primary' WHERE id = 1");
  auto shift = invoke("open_shift", R"("input":{"openingCash":500})");
  ASSERT_EQ(shift.first, 200u) << shift.second;

  const auto [discounted, voided] = ring_up_the_day();
  ASSERT_FALSE(HasFatalFailure());

  const auto z = z_report("generate_z_report", today_);
  ASSERT_GT(z.cash_refund_total, 0);
  EXPECT_NEAR(z.opening_cash, 500, 0.005);
  EXPECT_NEAR(z.expected_cash, 500 + figure("SELECT grand_total FROM orders WHERE id = ?1", discounted.id) + 150,
              0.005);

  auto summary_reply = invoke("get_cash_summary", R"("date":")" + today_ + R"(")");
  ASSERT_EQ(summary_reply.first, 200u) << summary_reply.second;
  auto summary = json::from_json<models::CashSummary>(summary_reply.second);
  ASSERT_TRUE(summary.ok()) << summary_reply.second;
  EXPECT_NEAR(summary->total_cash_received - summary->total_change_given, z.cash_sales_total, 0.005);
  EXPECT_NEAR(summary->cash_refunds, z.cash_refund_total, 0.005);
  EXPECT_NEAR(summary->net_cash, z.cash_sales_total - z.cash_refund_total, 0.005);
  EXPECT_LE(summary->cash_refunds, summary->total_cash_received);

  auto drawer_reply =
      invoke("get_cash_drawer_report", R"("startDate":")" + today_ + R"(","endDate":")" + today_ + R"(")");
  ASSERT_EQ(drawer_reply.first, 200u) << drawer_reply.second;
  auto drawer = json::from_json<models::CashDrawerReport>(drawer_reply.second);
  ASSERT_TRUE(drawer.ok()) << drawer_reply.second;
  EXPECT_NEAR(drawer->expected_cash, z.expected_cash, 0.005);
  EXPECT_NEAR(drawer->cash_refunds, z.cash_refund_total, 0.005);
  EXPECT_NEAR(drawer->opening_cash, z.opening_cash, 0.005);
  EXPECT_NEAR(drawer->cash_in - drawer->cash_out, z.cash_in_total - z.cash_out_total, 0.005);
  EXPECT_NEAR(drawer->total_cash_received - drawer->total_change_given - drawer->cash_refunds +
                  drawer->opening_cash + drawer->cash_in - drawer->cash_out,
              drawer->expected_cash, 0.005);

  auto consolidated_reply = invoke("get_consolidated_z_report", R"("date":")" + today_ + R"(")");
  ASSERT_EQ(consolidated_reply.first, 200u) << consolidated_reply.second;
  auto consolidated = json::from_json<models::ConsolidatedZReport>(consolidated_reply.second);
  ASSERT_TRUE(consolidated.ok()) << consolidated_reply.second;
  EXPECT_NEAR(consolidated->discount_total, 35, 0.005);
  EXPECT_NEAR(consolidated->total_expected_cash, z.expected_cash, 0.005);
  ASSERT_EQ(consolidated->terminal_summaries.size(), 1u) << consolidated_reply.second;
  const auto& line = consolidated->terminal_summaries[0];
  EXPECT_NEAR(line.gross_sales, z.gross_sales, 0.005);
  EXPECT_NEAR(line.net_sales, z.net_sales, 0.005);
  EXPECT_NEAR(line.gross_sales, consolidated->gross_sales, 0.005);
}

}  // namespace
}  // namespace tavolyn::testing
