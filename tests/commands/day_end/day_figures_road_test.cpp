// One fixed day at the till, rung up through the browser host, and every
// figure that the Z, the day end, their printouts, the cash drawer and the
// consolidated Z give for it, checked against sums worked out by hand.
//
// The day (takeaway, 5 % GST, round-off to the rupee):
//   A  Thali 360 less a 10 % line discount: 324 + 16.20 tax - 0.20 = 340,
//      paid in cash with 500 (160 change).
//   B  Dosa 180 + 9 tax = 189 by card, then refunded whole (CN 189, tax 9).
//   C  two Lassis and a Tea, 200 + 10 = 210 by UPI; the Tea refunded (CN 42,
//      tax 2) back to UPI.
//   D  Thali and Tea, 400 + 20 = 420 in cash; the Tea refunded in cash (42).
//   E  a Lassi still open when the day is closed.
//   500 put into the drawer, 200 taken out.

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/aggregator_report.hpp"
#include "models/reports/floor_report.hpp"
#include "models/reports/item_report.hpp"
#include "models/reports/sales_report.hpp"
#include "models/reports/staff_reports.hpp"
#include "models/reports/tax_report.hpp"
#include "till_day_fixture.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

class DayFiguresRoadTest : public TillDayTest {
 protected:
  void SetUp() override {
    TillDayTest::SetUp();
    open_till("primary", "('m-thali', 'c-food', 'Thali', 360, 5), ('m-dosa', 'c-food', 'Dosa', 180, 5), "
                         "('m-lassi', 'c-food', 'Lassi', 80, 5), ('m-tea', 'c-food', 'Tea', 40, 5)");
  }

  void refund_whole(const std::string& order) {
    auto refund = invoke("refund_order", R"("id":")" + order + R"(","input":{"reason":"Cold","managerPin":"1234"})");
    ASSERT_EQ(refund.first, 200u) << refund.second;
  }
  void refund_line(const std::string& order, const std::string& line, const std::string& method = "") {
    auto refund = invoke("partial_refund_order",
                         R"("id":")" + order + R"(","input":{"reason":"Spilt","managerPin":"1234","items":[)"
                         R"({"orderItemId":")" + line + R"(","quantity":1}])" +
                             (method.empty() ? "" : R"(,"refundMethod":")" + method + R"(")") + "}");
    ASSERT_EQ(refund.first, 200u) << refund.second;
  }

  struct Day {
    std::string a, b, c, d, e;
  };
  Day ring_up_the_day() {
    Day day;
    day.a = new_order().id;
    const std::string thali = add_line(day.a, "m-thali", 1);
    auto off = invoke("apply_item_discount",
                      R"("orderItemId":")" + thali +
                          R"(","input":{"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})");
    EXPECT_EQ(off.first, 200u) << off.second;
    pay(day.a, "cash", R"(,"receivedAmount":500)");

    day.b = new_order().id;
    add_line(day.b, "m-dosa", 1);
    pay(day.b, "card");
    refund_whole(day.b);

    day.c = new_order().id;
    add_line(day.c, "m-lassi", 2);
    const std::string tea_c = add_line(day.c, "m-tea", 1);
    pay(day.c, "upi");
    refund_line(day.c, tea_c);

    day.d = new_order().id;
    add_line(day.d, "m-thali", 1);
    const std::string tea_d = add_line(day.d, "m-tea", 1);
    pay(day.d, "cash");
    refund_line(day.d, tea_d, "cash");

    day.e = new_order().id;
    add_line(day.e, "m-lassi", 1);

    for (const char* entry : {R"({"entryType":"cash_in","amount":500,"reason":"Float"})",
                              R"({"entryType":"cash_out","amount":200,"reason":"Milk"})"}) {
      auto added = invoke("add_cash_entry", std::string(R"("input":)") + entry);
      EXPECT_EQ(added.first, 200u) << added.second;
    }
    return day;
  }

  std::string on(const std::string& date) { return R"("date":")" + date + R"(")"; }
  std::string preview(const std::string& command, const std::string& date) {
    return printed(command, on(date));
  }
  std::string printed(const std::string& command, const std::string& args) {
    auto [status, body] = invoke(command, args);
    EXPECT_EQ(status, 200u) << body;
    return body;
  }
  std::string range(const std::string& date) {
    return R"("startDate":")" + date + R"(","endDate":")" + date + R"(")";
  }
  // The amount printed on the line that `label` begins, as the paper shows it.
  static std::string printed_amount(const std::string& paper, const std::string& label) {
    const std::size_t at = paper.find(label);
    if (at == std::string::npos) return "no line " + label;
    const std::size_t end = paper.find_first_of("\\\n", at);
    const std::string line = paper.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return line.substr(line.find_last_of(' ') + 1);
  }

  // The day's sale figures as every report gives them, against the sums of
  // the day: gross before any discount (A's line discount of 36 back in,
  // its round-off of -0.20 kept), the discounts, the tax, and net sales.
  struct SaleSums {
    double gross, discounts, tax, net;
  };
  void every_report_gives(const SaleSums& day, const std::string& when) {
    SCOPED_TRACE(when);
    const auto z = read<models::ZReport>("get_z_report", on(today_));
    const auto summary = read<models::DayEndSummary>("get_day_end_summary", on(today_));
    const auto consolidated = read<models::ConsolidatedZReport>("get_consolidated_z_report", on(today_));
    ASSERT_EQ(consolidated.terminal_summaries.size(), 1u);
    const auto sales = read<models::SalesReport>("get_sales_report", range(today_));
    const auto aggregate = read<models::DailyAggregate>("compute_daily_aggregate", on(today_));
    const auto discounts = read<models::DiscountReport>("get_discount_report", range(today_));
    const auto types = read<std::vector<models::OrderTypeSales>>("get_sales_by_order_type", on(today_));
    double by_types = 0;
    for (const auto& type : types) by_types += type.amount;
    struct Figure {
      const char* name;
      double given, expected;
    };
    for (const Figure& f : {
             Figure{"Z gross", z.gross_sales, day.gross},
             Figure{"Z discounts", z.discount_total, day.discounts},
             Figure{"Z net", z.net_sales, day.net},
             Figure{"Z tax", z.tax_total, day.tax},
             Figure{"day end gross", summary.gross_sales, day.gross},
             Figure{"day end discounts", summary.discounts, day.discounts},
             Figure{"day end net", summary.net_sales, day.net},
             Figure{"consolidated gross", consolidated.gross_sales, day.gross},
             Figure{"consolidated discounts", consolidated.discount_total, day.discounts},
             Figure{"consolidated net", consolidated.net_sales, day.net},
             Figure{"consolidated terminal gross", consolidated.terminal_summaries[0].gross_sales, day.gross},
             Figure{"consolidated terminal net", consolidated.terminal_summaries[0].net_sales, day.net},
             Figure{"sales report gross", sales.gross_sales, day.gross},
             Figure{"sales report discounts", sales.discounts, day.discounts},
             Figure{"sales report manual discounts", sales.manual_discounts, day.discounts},
             Figure{"sales report tax", sales.tax_collected, day.tax},
             Figure{"sales report net", sales.net_sales, day.net},
             Figure{"sales by order type", by_types, day.gross},
             Figure{"daily aggregate gross", aggregate.gross_sales, day.gross},
             Figure{"daily aggregate net", aggregate.net_sales, day.net},
             Figure{"discount report gross", discounts.impact_analysis.gross_sales_before_discount, day.gross},
             Figure{"discount report total", discounts.total_discounts, day.discounts},
         }) {
      EXPECT_NEAR(f.given, f.expected, kPaisa) << f.name;
    }
    const auto money = [](double value) { return "Rs." + std::to_string(value).substr(0, std::to_string(value).find('.') + 3); };
    for (const auto& [command, args] : {std::pair<std::string, std::string>{"preview_sales_report", range(today_)},
                                        {"preview_shift_report", range(today_)},
                                        {"preview_z_report", on(today_)},
                                        {"preview_day_end_report", on(today_)}}) {
      const std::string paper = printed(command, args);
      EXPECT_EQ(printed_amount(paper, "Gross Sales"), money(day.gross)) << command << "\n" << paper;
      EXPECT_EQ(printed_amount(paper, "NET SALES"), money(day.net)) << command << "\n" << paper;
    }
  }
};

TEST_F(DayFiguresRoadTest, EveryFigureOfTheDayMatchesItsSumAndEachRefundCountsOnce) {
  const Day day = ring_up_the_day();
  ASSERT_FALSE(HasFatalFailure());
  // The refunds gave back what the day above says.
  ASSERT_EQ(text("SELECT group_concat(printf('%.2f/%.2f', total_amount, tax_amount), ' ') FROM "
                 "(SELECT * FROM credit_notes WHERE business_date = ?1 ORDER BY credit_note_number)",
                 today_),
            "189.00/9.00 42.00/2.00 42.00/2.00");

  const auto z = read<models::ZReport>("generate_z_report", on(today_));
  EXPECT_EQ(z.total_orders, 4);  // A, C, D completed; B cancelled; E open and not counted
  EXPECT_EQ(z.completed_orders, 3);
  EXPECT_EQ(z.cancelled_orders, 1);
  EXPECT_EQ(z.unsettled_orders, 1);
  EXPECT_EQ(z.active_orders, 1);
  EXPECT_NEAR(z.gross_sales, 376 + 210 + 420, kPaisa);
  EXPECT_NEAR(z.subtotal, 360 + 200 + 400, kPaisa);  // before A's line discount, which Discounts takes off
  EXPECT_NEAR(z.discount_total, 36, kPaisa);
  EXPECT_NEAR(z.manual_discount_total, 36, kPaisa);
  EXPECT_NEAR(z.tax_total, 16.20 + 10 + 20, kPaisa);
  EXPECT_NEAR(z.cgst_total + z.sgst_total, z.tax_total, kPaisa);
  EXPECT_NEAR(z.round_off_total, -0.20, kPaisa);
  EXPECT_NEAR(z.net_sales, 340 - 16.20 + 200 + 400, kPaisa);
  // The whole refund of B is outside the sums already: its order and its card
  // payment are cancelled. Only the two teas come off again. Each method
  // shows what it took, B's card included, and what it gave back.
  EXPECT_EQ(z.payment_breakdown, std::optional<std::string>(R"({"card":189.0,"cash":760.0,"upi":210.0})"));
  EXPECT_EQ(z.payment_refund_breakdown, std::optional<std::string>(R"({"card":189.0,"cash":42.0,"upi":42.0})"));
  EXPECT_EQ(z.refund_count, 3);
  EXPECT_NEAR(z.refund_amount, 189 + 42 + 42, kPaisa);
  EXPECT_EQ(z.refunds_off_sales_count, 2);
  EXPECT_NEAR(z.refunds_off_sales_amount, 42 + 42, kPaisa);
  EXPECT_NEAR(z.refund_tax_total, 2 + 2, kPaisa);
  EXPECT_NEAR(z.net_after_refunds, 923.80 - 40 - 40, kPaisa);
  EXPECT_NEAR(z.tax_after_refunds, 46.20 - 2 - 2, kPaisa);
  // The drawer: A left 340 after its change, D 420; D's tea went back in cash.
  EXPECT_NEAR(z.cash_sales_total, 340 + 420, kPaisa);
  EXPECT_NEAR(z.cash_refund_total, 42, kPaisa);
  EXPECT_NEAR(z.expected_cash, 760 - 42 + 500 - 200, kPaisa);

  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on(today_));
  EXPECT_EQ(summary.total_orders, 4);
  EXPECT_EQ(summary.completed_orders, 3);
  EXPECT_EQ(summary.cancelled_orders, 1);
  EXPECT_EQ(summary.held_orders, 0);
  EXPECT_EQ(summary.active_orders, 1);
  EXPECT_NEAR(summary.gross_sales, z.gross_sales, kPaisa);
  EXPECT_NEAR(summary.discounts, z.discount_total, kPaisa);
  EXPECT_NEAR(summary.tax_collected, z.tax_total, kPaisa);
  EXPECT_NEAR(summary.net_sales, z.net_sales, kPaisa);

  const auto cash = read<models::CashSummary>("get_cash_summary", on(today_));
  EXPECT_NEAR(cash.total_cash_received - cash.total_change_given, 760, kPaisa);
  EXPECT_NEAR(cash.cash_refunds, 42, kPaisa);
  EXPECT_NEAR(cash.net_cash, 718, kPaisa);
  const auto drawer = read<models::CashDrawerReport>(
      "get_cash_drawer_report", R"("startDate":")" + today_ + R"(","endDate":")" + today_ + R"(")");
  EXPECT_NEAR(drawer.expected_cash, z.expected_cash, kPaisa);

  const auto consolidated = read<models::ConsolidatedZReport>("get_consolidated_z_report", on(today_));
  EXPECT_NEAR(consolidated.gross_sales, z.gross_sales, kPaisa);
  EXPECT_NEAR(consolidated.net_sales, z.net_sales, kPaisa);
  EXPECT_NEAR(consolidated.discount_total, z.discount_total, kPaisa);
  EXPECT_NEAR(consolidated.total_expected_cash, z.expected_cash, kPaisa);
  EXPECT_EQ(consolidated.total_orders, z.total_orders);

  // The tax reports take the teas' tax off the day's, and not B's again.
  const auto tax = read<models::TaxSummary>("get_tax_summary", on(today_));
  EXPECT_NEAR(tax.total_tax, z.tax_total, kPaisa);
  EXPECT_NEAR(tax.cn_tax, 2 + 2, kPaisa);
  const auto range = read<models::TaxReportExtended>(
      "get_tax_report_extended", R"("startDate":")" + today_ + R"(","endDate":")" + today_ + R"(")");
  EXPECT_NEAR(range.total_tax - range.cn_tax, z.tax_after_refunds, kPaisa);
  ASSERT_EQ(range.daily_breakdown.size(), 1u);
  EXPECT_NEAR(range.daily_breakdown[0].cn_tax, 2 + 2, kPaisa);

  // The paper says the same, and names the open order that the total leaves out.
  const std::string z_paper = preview("preview_z_report", today_);
  for (const char* line : {"Net After Refunds", "843.80", "Tax After Refunds", "42.20", "Open (not in total)"}) {
    EXPECT_NE(z_paper.find(line), std::string::npos) << line << "\n" << z_paper;
  }
  const std::string day_paper = preview("preview_day_end_report", today_);
  EXPECT_NE(day_paper.find("Open (not in total)"), std::string::npos) << day_paper;

  every_report_gives({376 + 210 + 420, 36, 46.20, 923.80}, "the day's own rows");
  // The dashboard shows the business day open now, which the close moves on.
  const auto dashboard = read<models::DashboardSummary>("get_dashboard_summary", "");
  EXPECT_NEAR(dashboard.today.gross_sales, z.gross_sales, kPaisa);
  EXPECT_NEAR(dashboard.today.discount_amount, z.discount_total, kPaisa);
  EXPECT_NEAR(dashboard.today.net_sales, z.net_sales, kPaisa);

  // The close keeps the figures; its done page reads them from the closed report.
  const auto closed = read<models::ZReport>(
      "close_z_report", on(today_) + R"(,"input":{"declaredCash":)" + std::to_string(z.expected_cash) + "}");
  EXPECT_EQ(closed.status, "closed");
  EXPECT_NEAR(closed.net_after_refunds, z.net_after_refunds, kPaisa);
  EXPECT_NEAR(closed.tax_after_refunds, z.tax_after_refunds, kPaisa);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = ?1", day.e), "active");
  // The close keeps the day's report figures, which the reports now read.
  ASSERT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM report_fresh_days WHERE business_date = ?1", today_), "1");
  every_report_gives({376 + 210 + 420, 36, 46.20, 923.80}, "the day's kept figures");
}

// A whole refund of a day already closed comes off the day it is made: the
// closed Z counted the sale and keeps it.
TEST_F(DayFiguresRoadTest, AWholeRefundOfAClosedDayComesOffTheNextDay) {
  const Day day = ring_up_the_day();
  ASSERT_FALSE(HasFatalFailure());
  const auto z = read<models::ZReport>("generate_z_report", on(today_));
  read<models::ZReport>("close_z_report",
                        on(today_) + R"(,"input":{"declaredCash":)" + std::to_string(z.expected_cash) + "}");

  refund_whole(day.a);
  const std::string dosa = new_order().id;
  add_line(dosa, "m-dosa", 1);
  pay(dosa, "upi");
  ASSERT_EQ(text("SELECT business_date FROM credit_notes WHERE original_order_id = ?1", day.a), tomorrow_);

  const auto kept = read<models::ZReport>("get_z_report", on(today_));
  EXPECT_NEAR(kept.net_after_refunds, z.net_after_refunds, kPaisa);

  const auto next = read<models::ZReport>("generate_z_report", on(tomorrow_));
  EXPECT_EQ(next.completed_orders, 1);
  EXPECT_NEAR(next.net_sales, 180, kPaisa);
  EXPECT_EQ(next.prior_period_refund_count, 1);
  EXPECT_NEAR(next.prior_period_refund_amount, 340, kPaisa);
  EXPECT_NEAR(next.net_after_refunds, 180 - (340 - 16.20), kPaisa);
  EXPECT_NEAR(next.tax_after_refunds, 9 - 16.20, kPaisa);
  // A's cash came into the closed day's drawer and goes out of this one.
  EXPECT_NEAR(next.cash_refund_total, 340, kPaisa);
  EXPECT_NEAR(next.expected_cash, -340, kPaisa);
}

// A split payment taken back and paid again leaves the sale whole: its
// credit note only reversed a payment, and takes nothing off the day.
TEST_F(DayFiguresRoadTest, ASplitPaymentTakenBackAndPaidAgainTakesNothingOff) {
  const std::string order = new_order().id;
  add_line(order, "m-dosa", 1);
  const auto part = [&](const std::string& amount, const std::string& method, const std::string& key) {
    auto paid = invoke("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + amount +
                                             R"(,"paymentMethod":")" + method + R"(","idempotencyKey":")" + key +
                                             R"("})");
    ASSERT_EQ(paid.first, 200u) << paid.second;
  };
  part("100", "cash", "split-1");
  part("89", "card", "split-2");
  const std::string cash = text("SELECT id FROM payments WHERE order_id = ?1 AND payment_method = 'cash'", order);
  auto cancelled = invoke("cancel_payment", R"("id":")" + cash + R"(","reason":"Wrong split")");
  ASSERT_EQ(cancelled.first, 200u) << cancelled.second;
  ASSERT_EQ(text("SELECT status FROM orders WHERE id = ?1", order), "partially_paid");
  part("100", "upi", "split-3");
  ASSERT_EQ(text("SELECT status FROM orders WHERE id = ?1", order), "paid");

  const auto z = read<models::ZReport>("generate_z_report", on(today_));
  EXPECT_EQ(z.refund_count, 1);
  EXPECT_NEAR(z.refund_amount, 100, kPaisa);
  EXPECT_NEAR(z.net_sales, 180, kPaisa);
  EXPECT_NEAR(z.net_after_refunds, 180, kPaisa);
  EXPECT_NEAR(z.tax_after_refunds, 9, kPaisa);
  // The cash came in and went back out.
  EXPECT_EQ(z.payment_breakdown, std::optional<std::string>(R"({"card":89.0,"cash":100.0,"upi":100.0})"));
  EXPECT_EQ(z.payment_refund_breakdown, std::optional<std::string>(R"({"cash":100.0})"));
  EXPECT_NEAR(z.expected_cash, 0, kPaisa);
}

// A bill whose round-off leaves binary noise in its sum (103.01 - 0.01) is
// stored, read back and summed as the 103 it shows.
TEST_F(DayFiguresRoadTest, MoneyIsStoredAndSummedInWholePaise) {
  exec("INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES ('m-kulfi', 'c-food', 'Kulfi', 109, 5)");
  const std::string order = new_order().id;
  const std::string kulfi = add_line(order, "m-kulfi", 1);
  auto off = invoke("apply_item_discount",
                    R"("orderItemId":")" + kulfi +
                        R"(","input":{"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})");
  ASSERT_EQ(off.first, 200u) << off.second;
  pay(order, "cash", R"(,"receivedAmount":200)");

  const std::string stored =
      "SELECT printf('%.17g %.17g %.17g %.17g', o.grand_total, o.round_off, p.amount, p.change_amount) "
      "FROM orders o JOIN payments p ON p.order_id = o.id WHERE o.id = ?1";
  EXPECT_EQ(text(stored, order), "103 -0.01 103 97");
  const auto [status, body] = invoke("get_order", R"("id":")" + order + R"(")");
  ASSERT_EQ(status, 200u) << body;
  EXPECT_NE(body.find(R"("grandTotal":103.0,)"), std::string::npos) << body;
  // Every money column of the day's orders, lines and payments holds whole paise.
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM orders o JOIN order_items i ON i.order_id = o.id "
                 "JOIN payments p ON p.order_id = o.id WHERE o.business_date = ?1 AND (o.grand_total <> round(o.grand_total, 2) OR "
                 "o.subtotal <> round(o.subtotal, 2) OR o.tax_amount <> round(o.tax_amount, 2) OR "
                 "o.round_off <> round(o.round_off, 2) OR i.total_price <> round(i.total_price, 2) OR "
                 "i.discount_amount <> round(i.discount_amount, 2) OR p.amount <> round(p.amount, 2) OR "
                 "p.change_amount <> round(p.change_amount, 2))",
                 today_),
            "0");

  const auto z = read<models::ZReport>("generate_z_report", on(today_));
  EXPECT_EQ(z.payment_breakdown, std::optional<std::string>(R"({"cash":103.0})"));
  // 98.10 after the line's 10.90 off, 4.91 tax, 0.01 rounded off.
  EXPECT_EQ(z.gross_sales, 113.9);
  EXPECT_EQ(z.net_sales, 98.09);
  EXPECT_EQ(z.expected_cash, 103);
}

// The day above and two more bills: F at table T1, two Thalis less a 10 %
// bill discount, 648 + 32.40 tax - 0.40 = 680 by card; G a platform's
// delivery, a Dosa at 180 + 9 = 189 that the platform collected. Every report
// of the day gives the Z's figures, as the sums below have them.
TEST_F(DayFiguresRoadTest, EveryReportOfTheDayGivesTheZsFiguresToThePaisa) {
  ring_up_the_day();
  ASSERT_FALSE(HasFatalFailure());
  auto [made, f_body] = invoke("create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1"})");
  ASSERT_EQ(made, 200u) << f_body;
  const std::string f = json::from_json<models::Order>(f_body)->id;
  add_line(f, "m-thali", 2);
  auto off = invoke("apply_bill_discount",
                    R"("orderId":")" + f + R"(","input":{"discountType":"percentage","discountValue":10,"reasonId":"dr_1"})");
  ASSERT_EQ(off.first, 200u) << off.second;
  pay(f, "card");
  auto [made_g, g_body] = invoke("create_order", R"("input":{"orderType":"delivery"})");
  ASSERT_EQ(made_g, 200u) << g_body;
  const std::string g = json::from_json<models::Order>(g_body)->id;
  add_line(g, "m-dosa", 1);
  pay(g, "aggregator");
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, business_date) "
       "VALUES ('ag-1', '" + g + "', 'swiggy', 'SW-1', 'delivered', '" + today_ + "')");

  // The day's sums: the first day's, F's and G's.
  constexpr double kGross = 1006 + 752 + 189, kDiscounts = 36 + 72, kTax = 46.20 + 32.40 + 9;
  constexpr double kNet = kGross - kTax - kDiscounts;         // 1751.40
  constexpr double kSubtotal = 924 + 720 + 180;               // what the lines sold for after their own discounts
  constexpr double kTaxable = kSubtotal - 72;                 // F's bill discount came off its tax too
  constexpr double kBilled = 970 + 680 + 189;                 // the bills' totals
  ASSERT_NEAR(kNet, 1751.40, kPaisa);

  const auto z = read<models::ZReport>("generate_z_report", on(today_));
  for (const auto& [name, given, expected] : std::vector<std::tuple<std::string, double, double>>{
           {"gross", z.gross_sales, kGross}, {"discounts", z.discount_total, kDiscounts},
           {"manual discounts", z.manual_discount_total, kDiscounts}, {"tax", z.tax_total, kTax},
           {"net", z.net_sales, kNet}, {"subtotal", z.subtotal, kSubtotal + 36},
           {"billed", z.net_sales + z.tax_total + z.vat_total - z.loyalty_redemption_total, kBilled},
           {"platform sales", z.exempt_order_amount, 180}}) {
    EXPECT_NEAR(given, expected, kPaisa) << "Z " << name;
  }
  EXPECT_EQ(z.exempt_order_count, 1);
  EXPECT_EQ(z.payment_breakdown.value_or(""), R"({"aggregator":189.0,"card":869.0,"cash":760.0,"upi":210.0})");
  every_report_gives({kGross, kDiscounts, kTax, kNet}, "a day of every kind of bill");

  const auto sales = read<models::SalesReport>("get_sales_report", range(today_));
  const auto item_sales = read<models::ItemSalesReport>("get_item_sales_report", range(today_));
  const auto tax = read<models::TaxSummary>("get_tax_summary", on(today_));
  const auto extended = read<models::TaxReportExtended>("get_tax_report_extended", range(today_));
  const auto gstr1 = read<models::Gstr1Report>("get_gstr1_data", range(today_));
  const auto hsn = read<models::HsnSummary>("get_hsn_summary", range(today_));
  const auto hourly = read<std::vector<models::HourlySalesRow>>("get_hourly_sales", on(today_));
  const auto hours = read<models::HourlyDistribution>("get_hourly_distribution", range(today_));
  const auto tables = read<models::TableReport>("get_table_report", range(today_));
  const auto waiters = read<models::WaiterSalesReport>("get_waiter_sales_report", range(today_));
  const auto staff = read<models::WaiterPerformanceReport>("get_waiter_performance", range(today_));
  const auto platforms = read<models::AggregatorReport>("get_aggregator_report", range(today_));
  const auto methods = read<std::vector<models::PaymentMethodSales>>("get_sales_by_payment_method", on(today_));
  const auto sum = [](const auto& rows, auto amount) {
    double total = 0;
    for (const auto& row : rows) total += amount(row);
    return total;
  };
  const auto amount_of = [](const auto& row) { return row.amount; };
  ASSERT_EQ(waiters.waiters.size(), 1u);
  ASSERT_EQ(staff.staff.size(), 1u);
  double table_t1 = 0;
  for (const auto& t : tables.tables) {
    if (t.table_number == "T1") table_t1 = t.total_revenue;
  }
  for (const auto& [name, given, expected] : std::vector<std::tuple<std::string, double, double>>{
           // Each method kept what it took less what it gave back: the bills
           // less the teas (B's card came in and went back out).
           {"sales by payment method", sum(sales.by_payment_method, [](const auto& m) { return m.net; }), kBilled - 84},
           {"sales by payment method taken", sum(sales.by_payment_method, amount_of), kBilled + 189},
           {"sales by order type", sum(sales.by_order_type, amount_of), kBilled},
           {"sales by day", sum(sales.daily_breakdown, amount_of), kBilled},
           {"sales by category", sum(sales.by_category, amount_of), kSubtotal},
           {"day's payment methods", sum(methods, [](const auto& m) { return m.net; }), kBilled - 84},
           {"item sales revenue", item_sales.total_revenue, kSubtotal},
           {"tax summary", tax.total_tax, kTax},
           {"tax summary taxable", tax.gst_taxable, kTaxable},
           {"extended tax report", extended.total_tax, kTax},
           {"extended tax report taxable", extended.total_taxable_amount, kTaxable},
           // The return and its HSN summary stand net of the walk-ins' notes of
           // the two teas (80 + 4), as the tax report's net tax does.
           {"extended tax report net", extended.total_tax - extended.cn_tax, kTax - 4},
           {"GSTR-1 tax", gstr1.total_tax, kTax - 4},
           {"GSTR-1 taxable", gstr1.total_taxable_value, kTaxable - 80},
           {"GSTR-1 B2CS tax", sum(gstr1.b2cs, [](const auto& r) { return r.cgst + r.sgst; }), kTax - 4},
           {"GSTR-1 HSN tax", sum(gstr1.hsn, [](const auto& r) { return r.total_tax; }), kTax - 4},
           {"extended tax report by rate", sum(extended.by_tax_rate, [](const auto& r) { return r.total_tax; }), kTax},
           {"HSN tax", hsn.total_tax, kTax - 4},
           {"HSN taxable", hsn.total_taxable_value, kTaxable - 80},
           {"GSTR-1 B2CS taxable", sum(gstr1.b2cs, [](const auto& r) { return r.taxable_value; }), kTaxable - 80},
           {"extended tax report by rate taxable",
            sum(extended.by_tax_rate, [](const auto& r) { return r.taxable_amount; }), kTaxable},
           {"hourly sales", sum(hourly, amount_of), kBilled},
           {"hourly distribution", sum(hours.hours, amount_of), kBilled},
           {"table T1", table_t1, 680},
           {"waiter revenue", waiters.summary_total_revenue, kBilled},
           {"waiter discounts", waiters.waiters[0].discounts_given, kDiscounts},
           {"staff revenue", staff.summary_total_revenue, kBilled},
           {"staff discounts", staff.staff[0].discounts_given, kDiscounts},
           {"platform revenue", platforms.total_revenue, 189},
       }) {
    EXPECT_NEAR(given, expected, kPaisa) << name;
  }
  // Every list of the day's tax components says GST came at 5 % on what the
  // discounts left.
  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on(today_));
  for (const auto* components : {&summary.tax_components, &tax.tax_components, &extended.tax_components}) {
    ASSERT_EQ(components->size(), 2u);
    for (const auto& c : *components) {
      EXPECT_NEAR(c.total_taxable, kTaxable, kPaisa) << c.component_code;
      EXPECT_EQ(c.rate, 2.5) << c.component_code;
    }
  }
  EXPECT_EQ(item_sales.total_items_sold, 9);
  EXPECT_EQ(platforms.total_orders, 1);

  // The papers print what the screens show.
  const std::string items_paper = printed("preview_items_report", range(today_));
  EXPECT_NE(items_paper.find("Rs.1824.00"), std::string::npos) << items_paper;
  const std::string platform_paper = printed("preview_aggregator_report", range(today_));
  EXPECT_NE(platform_paper.find("Rs.189.00"), std::string::npos) << platform_paper;
  // Each payment method as the Z has it (what it took), on screen and on paper.
  const std::string sales_paper = printed("preview_sales_report", range(today_));
  for (const auto& [method, payments, amount] : std::vector<std::tuple<std::string, int, double>>{
           {"aggregator", 1, 189}, {"card", 2, 869}, {"cash", 2, 760}, {"upi", 1, 210}}) {
    double on_screen = 0;
    for (const auto& m : sales.by_payment_method) {
      if (m.method == method) on_screen = m.amount;
    }
    EXPECT_NEAR(on_screen, amount, kPaisa) << method;
    const std::string label = method + " (" + std::to_string(payments) + ")";
    EXPECT_EQ(printed_amount(sales_paper, label), "Rs." + std::to_string(static_cast<int>(amount)) + ".00")
        << sales_paper;
  }
}

}  // namespace
}  // namespace tavolyn::testing
