// The day of hand_day.hpp through every report that shows it: the printed Z
// line by line, the Z's figures that the day-end screen shows, the day-end
// summary, the sales report's payment methods, the tax report's rows and the
// refund report, each against sums worked out by hand. Every section adds
// up to the line that closes it.

#include <gtest/gtest.h>

#include <vector>

#include "hand_day.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"
#include "models/reports/adjustment_reports.hpp"
#include "models/reports/sales_report.hpp"
#include "models/reports/tax_report.hpp"

namespace tavolyn::testing {
namespace {

constexpr double kPaisa = 0.005;

class HandDayReportsTest : public HandDayTest {};

TEST_F(HandDayReportsTest, EveryPrintedZLineAddsUpAndARefundShowsOnce) {
  ring_up_hand_day();
  ASSERT_FALSE(HasFatalFailure());
  const auto z = read<models::ZReport>("generate_z_report", on_day());
  auto [status, body] = invoke("preview_z_report", on_day());
  ASSERT_EQ(status, 200u) << body;
  const std::string paper = json::from_json<std::string>(body).value_or(body);

  // Sales: the lines sold for 240 (B) + 370 (C before its 30 off) + 380 (D)
  // = 990; tax 12 + 16 + 45.60 = 73.60, split half and half; D rounded up
  // 0.40. 990 + 73.60 + 0.40 = 1064 gross. Its tax and the discounts 30 +
  // 20 = 50 come off once: 1064 - 73.60 - 50 = 940.40 net. A is a cancelled
  // order, in none. Credit notes: only B's Roti comes off the net (A's note
  // is the cancelled order, counted above as cancelled), its 40 before tax
  // off the net, 940.40 - 40 = 900.40, and its 2 of tax off the tax, 73.60 -
  // 2 = 71.60.
  // Payments as taken: card 189 (A), cash 252 + 336 + 200 = 788, UPI 226,
  // 1203 in all; refunded: card 189, cash 42, 231 in all; kept 972, which is
  // the net and the tax after refunds, 900.40 + 71.60.
  // The drawer: 788 taken in cash less 42 given back = 746.
  const std::vector<std::string> expected = {
      "ORDER SUMMARY",
      "Total Orders|4",
      "Completed|3",
      "Cancelled/Full Refunds|1",
      "Refunds|2",
      "Refund Amount|Rs.231.00",
      // A's whole refund is the cancelled order; B's note comes off the sales
      // below: 189 + 42 = 231.
      "  In Full Refunds (1)|Rs.189.00",
      "  Off Sales (1)|Rs.42.00",
      "SALES SUMMARY",
      "Gross Sales|Rs.1064.00",
      "  Subtotal|Rs.990.00",
      "  Tax|Rs.73.60",
      "    CGST|Rs.36.80",
      "    SGST|Rs.36.80",
      "  Round Off|Rs.0.40",
      "Less Tax|-Rs.73.60",
      "Discounts|-Rs.50.00",
      "  Staff/Manual|-Rs.50.00",
      "*** NET SALES ***|Rs.940.40",
      "CREDIT NOTES",
      "Net Sales|Rs.940.40",
      "Notes Before Tax (1)|-Rs.40.00",
      "Net After Refunds|Rs.900.40",
      "Tax|Rs.73.60",
      "Tax Reversed|-Rs.2.00",
      "Tax After Refunds|Rs.71.60",
      "PAYMENT BREAKDOWN",
      "Card|Rs.189.00",
      "  Refunded|-Rs.189.00",
      "  Net|Rs.0.00",
      "Cash|Rs.788.00",
      "  Refunded|-Rs.42.00",
      "  Net|Rs.746.00",
      "UPI|Rs.226.00",
      "Total Taken|Rs.1203.00",
      "Total Refunded|-Rs.231.00",
      "Net Received|Rs.972.00",
      "CASH RECONCILIATION",
      "Opening Cash|Rs.0.00",
      "Cash Sales|Rs.788.00",
      "Cash Refunds|-Rs.42.00",
      "Expected Cash|Rs.746.00",
      "Declared Cash|Rs.0.00",
  };
  EXPECT_EQ(printed_lines(paper, "ORDER SUMMARY", "*** VARIANCE ***"), expected) << paper;

  // Each section adds up to the line that closes it, in the figures the
  // day-end screen shows.
  EXPECT_NEAR(z.subtotal + z.tax_total + z.round_off_total, z.gross_sales, kPaisa);
  EXPECT_NEAR(z.gross_sales - z.tax_total - z.discount_total, z.net_sales, kPaisa);
  EXPECT_NEAR(z.net_sales - z.refunds_off_sales_amount + z.refund_tax_total, z.net_after_refunds, kPaisa);
  EXPECT_NEAR(z.tax_total - z.refund_tax_total, z.tax_after_refunds, kPaisa);
  EXPECT_EQ(z.refunds_off_sales_count, 1);
  EXPECT_EQ(z.void_count, 0);  // both cancellations issued notes: they are the two refunds
  EXPECT_EQ(z.payment_breakdown.value_or(""), R"({"card":189.0,"cash":788.0,"upi":226.0})");
  EXPECT_EQ(z.payment_refund_breakdown.value_or(""), R"({"card":189.0,"cash":42.0})");
  EXPECT_NEAR(z.net_after_refunds + z.tax_after_refunds, 1203 - 231, kPaisa);

  // The printed day end gives the same sections, line for line.
  auto [day_status, day_body] = invoke("preview_day_end_report", on_day());
  ASSERT_EQ(day_status, 200u) << day_body;
  const std::string day_paper = json::from_json<std::string>(day_body).value_or(day_body);
  const auto z_lines = printed_lines(paper, "SALES SUMMARY", "*** NET SALES ***");
  EXPECT_EQ(printed_lines(day_paper, "SALES SUMMARY", "*** NET SALES ***"),
            (std::vector<std::string>(z_lines.begin(), z_lines.end()))) << day_paper;
  EXPECT_EQ(printed_lines(day_paper, "PAYMENT BREAKDOWN", "           Printed"),
            (std::vector<std::string>(expected.begin() + 26, expected.begin() + 37))) << day_paper;
  // And the same credit notes, which came off its net as they came off the Z's.
  EXPECT_EQ(printed_lines(day_paper, "CREDIT NOTES", "PAYMENT BREAKDOWN"),
            (std::vector<std::string>(expected.begin() + 19, expected.begin() + 26))) << day_paper;

  // The shift report of the day, all staff: the gross, its tax and the
  // discounts add up to the same net, and each method is named as above.
  auto [shift_status, shift_body] =
      invoke("preview_shift_report", over_day());
  ASSERT_EQ(shift_status, 200u) << shift_body;
  const std::string shift_paper = json::from_json<std::string>(shift_body).value_or(shift_body);
  EXPECT_EQ(printed_lines(shift_paper, "SALES SUMMARY", "PAYMENT BREAKDOWN"),
            (std::vector<std::string>{"SALES SUMMARY", "Gross Sales|Rs.1064.00", "Less Tax|-Rs.73.60",
                                      "Discounts|-Rs.50.00", "*** NET SALES ***|Rs.940.40"}))
      << shift_paper;

  // The day-end summary gives the same sales.
  const auto summary = read<models::DayEndSummary>("get_day_end_summary", on_day());
  EXPECT_NEAR(summary.gross_sales, 1064, kPaisa);
  EXPECT_NEAR(summary.discounts, 50, kPaisa);
  EXPECT_NEAR(summary.tax_collected, 73.60, kPaisa);
  EXPECT_NEAR(summary.net_sales, 940.40, kPaisa);
}

TEST_F(HandDayReportsTest, PaymentMethodsCountOnOneBasisEverywhere) {
  ring_up_hand_day();
  ASSERT_FALSE(HasFatalFailure());
  struct Method {
    std::string method;
    double taken, refunded, net;
  };
  const std::vector<Method> expected = {{"card", 189, 189, 0}, {"cash", 788, 42, 746}, {"upi", 226, 0, 226}};
  const auto check = [&](std::vector<models::PaymentMethodSales> rows, const std::string& where) {
    SCOPED_TRACE(where);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.method < b.method; });
    ASSERT_EQ(rows.size(), expected.size());
    double net = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].method, expected[i].method);
      EXPECT_NEAR(rows[i].amount, expected[i].taken, kPaisa) << rows[i].method;
      EXPECT_NEAR(rows[i].refunded, expected[i].refunded, kPaisa) << rows[i].method;
      EXPECT_NEAR(rows[i].net, expected[i].net, kPaisa) << rows[i].method;
      net += rows[i].net;
    }
    EXPECT_NEAR(net, 972, kPaisa);  // the bills of B, C, D less B's refund
  };
  check(read<models::SalesReport>("get_sales_report", over_day()).by_payment_method, "sales report");
  check(read<std::vector<models::PaymentMethodSales>>("get_sales_by_payment_method", on_day()), "day's methods");
  // And so does the printed sales report.
  auto [status, body] = invoke("preview_sales_report", over_day());
  ASSERT_EQ(status, 200u) << body;
  const std::string paper = json::from_json<std::string>(body).value_or(body);
  EXPECT_EQ(printed_lines(paper, "BY PAYMENT METHOD", "BY ORDER TYPE"),
            (std::vector<std::string>{"BY PAYMENT METHOD", "card (1)|Rs.189.00", "  Refunded|-Rs.189.00",
                                      "  Net|Rs.0.00", "cash (3)|Rs.788.00", "  Refunded|-Rs.42.00", "  Net|Rs.746.00",
                                      "upi (1)|Rs.226.00"}))
      << paper;
  // Once the day is closed the sales report reads the figures it kept.
  const auto z = read<models::ZReport>("generate_z_report", on_day());
  read<models::ZReport>("close_z_report", on_day() + R"(,"input":{"declaredCash":)" +
                                              std::to_string(z.expected_cash) + "}");
  check(read<models::SalesReport>("get_sales_report", over_day()).by_payment_method, "kept sales report");
}

TEST_F(HandDayReportsTest, TaxComesByRateAndTheNotesTaxIsOneFigure) {
  ring_up_hand_day();
  ASSERT_FALSE(HasFatalFailure());
  const auto z = read<models::ZReport>("generate_z_report", on_day());
  const auto tax = read<models::TaxReportExtended>("get_tax_report_extended", over_day());
  // 5 %: B 240 and C 320 (after both its discounts) = 560, tax 12 + 16 = 28;
  // 12 %: D 380, tax 45.60. A is cancelled and in neither.
  EXPECT_NEAR(tax.total_taxable_amount, 560 + 380, kPaisa);
  EXPECT_NEAR(tax.total_tax, 73.60, kPaisa);
  ASSERT_EQ(tax.by_tax_rate.size(), 2u);
  EXPECT_NEAR(tax.by_tax_rate[0].taxable_amount, 560, kPaisa);
  EXPECT_NEAR(tax.by_tax_rate[1].taxable_amount, 380, kPaisa);
  struct Component {
    std::string code;
    double rate, taxable, tax;
  };
  const std::vector<Component> components = {
      {"CGST", 2.5, 560, 14}, {"CGST", 6, 380, 22.80}, {"SGST", 2.5, 560, 14}, {"SGST", 6, 380, 22.80}};
  ASSERT_EQ(tax.tax_components.size(), components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto& c = tax.tax_components[i];
    EXPECT_EQ(c.component_code, components[i].code) << i;
    EXPECT_EQ(c.rate, components[i].rate) << i;
    EXPECT_NEAR(c.total_taxable, components[i].taxable, kPaisa) << i;
    EXPECT_NEAR(c.total_amount, components[i].tax, kPaisa) << i;
  }
  // The notes' tax that comes off the day's: the Roti's 2, on the Z and in
  // the tax reports alike. A's 9 left with its cancelled order.
  EXPECT_NEAR(z.refund_tax_total, 2, kPaisa);
  EXPECT_NEAR(tax.cn_tax, z.refund_tax_total, kPaisa);
  EXPECT_NEAR(read<models::TaxSummary>("get_tax_summary", on_day()).cn_tax, z.refund_tax_total, kPaisa);
  // The refund report lists both notes as issued: 189 + 42, tax 9 + 2.
  const auto notes = read<models::CreditNoteReport>("get_credit_note_report", over_day());
  EXPECT_EQ(notes.total_credit_notes, z.refund_count);
  EXPECT_NEAR(notes.total_amount, z.refund_amount, kPaisa);
  EXPECT_NEAR(notes.total_amount, 231, kPaisa);
  EXPECT_NEAR(notes.total_tax_reversed, 11, kPaisa);
}

}  // namespace
}  // namespace tavolyn::testing
