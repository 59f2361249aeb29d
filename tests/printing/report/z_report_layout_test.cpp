// The Z report on paper and on screen.

#include "printing/report/z_report.hpp"

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::render;
using testing::split_lines;
using testing::ZoneFor;

// 2025-03-05 08:37:00 UTC, 14:07 in Kolkata.
using testing::kAt;

ZReportPrintData closed_day() {
  ZReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.date = "2025-03-05";
  d.terminal_id = "T1";
  d.total_orders = 5;
  d.completed_orders = 4;
  d.cancelled_orders = 1;
  // A whole refund of the day (362.00, its order among the cancelled) and a
  // part of a bill (105.00 with its 5.00 of tax) that comes off the sales.
  d.refund_count = 2;
  d.refund_amount = 467;
  d.refunds_off_sales_count = 1;
  d.refunds_off_sales_amount = 105;
  d.refund_tax_total = 5;
  d.gross_sales = 1050;
  d.subtotal = 1000;
  d.tax_total = 50;
  d.cgst_total = 25;
  d.sgst_total = 25;
  d.discount_total = 20;
  d.manual_discount_total = 20;
  d.net_sales = 980;
  d.net_after_refunds = 880;
  d.tax_after_refunds = 45;
  d.exempt_order_count = 1;
  d.exempt_order_amount = 300;
  d.direct_order_tax = 50;
  d.payment_breakdown = {{"cash", 600}, {"upi", 380}, {"card", 0}};
  d.opening_cash = 100;
  d.cash_sales_total = 600;
  d.expected_cash = 700;
  d.declared_cash = 690;
  d.cash_variance = -10;
  d.amendment_count = 2;
  d.prior_period_adjustments = {{"CN-000001", "B-3", 120}};
  d.prior_period_count = 1;
  d.prior_period_total = 120;
  d.closed_by_name = "Asha";
  d.closed_at = "2025-03-05T23:10:00+05:30";
  return d;
}

TEST(ZReportLayout, ClosedDayOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  const std::string rule = "{B1}------------------------------\n{B0}";
  EXPECT_EQ(render(build_z_report_print(closed_day(), 0, kAt)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}Z-REPORT / SETTLEMENT\nBusiness Day: 05-03-2025\nTerminal: T1\n{A0}" + rule +
                "{B1}ORDER SUMMARY\n{B0}"
                "Total Orders                 5\nCompleted                    4\nCancelled/Full Refunds       1\n"
                "Refunds                      2\nRefund Amount        Rs.467.00\n"
                "  In Full Refunds    Rs.362.00\n  (1)\n  Off Sales (1)      Rs.105.00\n" +
                rule +
                "{B1}SALES SUMMARY\n{B0}"
                "Gross Sales         Rs.1050.00\n  Subtotal          Rs.1000.00\n  Tax                 Rs.50.00\n"
                "    CGST              Rs.25.00\n    SGST              Rs.25.00\n"
                "    Direct Orders     Rs.50.00\n    Aggregator         Rs.0.00\n"
                "  9(5)     1 order (Rs.300.00)\n  Exempt\n"
                "Less Tax             -Rs.50.00\nDiscounts            -Rs.20.00\n  Staff/Manual       -Rs.20.00\n" +
                rule + "{B1}{M10}NET SALES            Rs.980.00\n{M00}{B0}" + rule +
                "{B1}CREDIT NOTES\n{B0}Net Sales            Rs.980.00\nNotes Before Tax    -Rs.100.00\n  (1)\n"
                "Net After Refunds    Rs.880.00\nTax                   Rs.50.00\nTax Reversed          -Rs.5.00\n"
                "Tax After Refunds     Rs.45.00\n" +
                rule +
                "{B1}PAYMENT BREAKDOWN\n{B0}Cash                 Rs.600.00\nUPI                  Rs.380.00\n"
      "Net Received         Rs.980.00\n" + rule +
                "{B1}CASH RECONCILIATION\n{B0}Opening Cash         Rs.100.00\nCash Sales           Rs.600.00\nExpected Cash        Rs.700.00\n"
                "Declared Cash        Rs.690.00\n{B1}VARIANCE             -Rs.10.00\n{B0}(Amended 2x)\n" +
                rule +
                "{B1}PRIOR PERIOD ADJUSTMENTS\n{B0}CN-000001 B-3       -Rs.120.00\n"
                "{B1}Total: 1 adj.       -Rs.120.00\n{B0}" +
                rule +
                "Closed by: Asha\nClosed at: 05-03-2025 23:10\n"
                "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

TEST(ZReportLayout, PreviewOfTheSameDay) {
  ZoneFor zone("Asia/Kolkata");
  const std::string r(48, '-');
  EXPECT_EQ(build_z_report_preview(closed_day(), 48, kAt),
            "                   Cafe Ruby\n"
            "             Z-REPORT / SETTLEMENT\n"
            "            Business Day: 05-03-2025\n"
            "                  Terminal: T1\n" +
                r +
                "\nORDER SUMMARY\n"
                "Total Orders                                   5\n"
                "Completed                                      4\n"
                "Cancelled/Full Refunds                         1\n"
                "Refunds                                        2\n"
                "Refund Amount                          Rs.467.00\n"
                "  In Full Refunds (1)" + std::string(18, ' ') + "Rs.362.00\n"
                "  Off Sales (1)                        Rs.105.00\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales                           Rs.1050.00\n"
                "  Subtotal                            Rs.1000.00\n"
                "  Tax                                   Rs.50.00\n"
                "    CGST                                Rs.25.00\n"
                "    SGST                                Rs.25.00\n"
                "    Direct Orders                       Rs.50.00\n"
                "    Aggregator                           Rs.0.00\n"
                "  9(5) Exempt                1 order (Rs.300.00)\n"
                "Less Tax                               -Rs.50.00\n"
                "Discounts                              -Rs.20.00\n"
                "  Staff/Manual                         -Rs.20.00\n" +
                r + "\n*** NET SALES ***                      Rs.980.00\n" + r +
                "\nCREDIT NOTES\n"
                "Net Sales                              Rs.980.00\n"
                "Notes Before Tax (1)                  -Rs.100.00\n"
                "Net After Refunds                      Rs.880.00\n"
                "Tax                                     Rs.50.00\n"
                "Tax Reversed                            -Rs.5.00\n"
                "Tax After Refunds                       Rs.45.00\n" +
                r +
                "\nPAYMENT BREAKDOWN\n"
                "Cash                                   Rs.600.00\n"
                "UPI                                    Rs.380.00\n"
                "Net Received                           Rs.980.00\n" +
                r +
                "\nCASH RECONCILIATION\n"
                "Opening Cash                           Rs.100.00\n"
                "Cash Sales                             Rs.600.00\n"
                "Expected Cash                          Rs.700.00\n"
                "Declared Cash                          Rs.690.00\n"
                "*** VARIANCE ***                       -Rs.10.00\n"
                "(Amended 2x)\n" +
                r +
                "\nPRIOR PERIOD ADJUSTMENTS\n"
                "CN-000001 B-3                         -Rs.120.00\n"
                "Total: 1 adj.                         -Rs.120.00\n" +
                r +
                "\nClosed by: Asha\nClosed at: 05-03-2025 23:10\n"
                "           Printed: 05-03-2025 14:07\n");
}

std::vector<std::string> preview_lines(const ZReportPrintData& d, std::size_t w = 32) {
  return split_lines(build_z_report_preview(d, w, kAt));
}
std::vector<std::string> paper(const ZReportPrintData& d) {
  return testing::paper_lines(build_z_report_print(d, 1, kAt));
}
// The lines that follow `first`, `n` of them.
std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& first, std::size_t n) {
  auto it = std::find(lines.begin(), lines.end(), first);
  if (it == lines.end()) return {"<no " + first + ">"};
  return std::vector<std::string>(it, std::min(lines.end(), it + static_cast<std::ptrdiff_t>(n) + 1));
}

// The closed day by hand: 1,050 less 50 of tax and 20 off is 980; the note
// takes 100 before tax to 880 and its 5 of tax to 45; cash 600 and UPI 380
// make the 980 received; a drawer of 100 with 600 taken, 40 refunded, 25 in
// and 60 out holds 625, and 620 counted is 5 short.
TEST(ZReportLayout, EverySectionAddsUpByItsSigns) {
  ZoneFor zone("Asia/Kolkata");
  auto d = closed_day();
  d.cash_refund_total = 40;
  d.cash_in_total = 25;
  d.cash_out_total = 60;
  d.expected_cash = 625;
  d.declared_cash = 620;
  d.cash_variance = -5;
  for (std::size_t width : {32u, 48u}) {
    SCOPED_TRACE(width);
    const std::string p = build_z_report_preview(d, width, kAt);
    for (const auto& [heading, closing, total] : {std::tuple{"SALES SUMMARY", "*** NET SALES ***", 980.0},
                                                  std::tuple{"PAYMENT BREAKDOWN", "Net Received", 980.0},
                                                  std::tuple{"CASH RECONCILIATION", "Expected Cash", 625.0}}) {
      const auto sum = testing::adds_up(p, heading, closing);
      EXPECT_NEAR(sum.lines, sum.closing, 0.005) << heading << "\n" << p;
      EXPECT_NEAR(sum.closing, total, 0.005) << heading;
    }
    const auto at = [&](const std::string& start) { return *testing::amount_at_end(testing::line_starting(p, start)); };
    EXPECT_NEAR(at("Declared Cash") - at("Expected Cash"), at("*** VARIANCE ***"), 0.005);
    EXPECT_NEAR(at("Net Sales") + at("Notes Before Tax"), at("Net After Refunds"), 0.005);
    EXPECT_NEAR(at("Tax  ") + at("Tax Reversed"), at("Tax After Refunds"), 0.005);
  }
}

TEST(ZReportLayout, NilDayPutsItsRulesAsEachFormSays) {
  ZoneFor zone("Asia/Kolkata");
  ZReportPrintData d;
  d.date = "2025-03-06";
  d.no_shift_opened = true;
  const std::string r32(32, '-'), r46(46, '-');
  const std::string nil32 = " *** NIL BUSINESS ACTIVITY ***";
  EXPECT_EQ(after(preview_lines(d), r32, 4),
            (std::vector<std::string>{r32, nil32, r32, "Note: No shift opened for this day", "ORDER SUMMARY"}));
  EXPECT_EQ(after(paper(d), r46, 4), (std::vector<std::string>{r46, "*** NIL BUSINESS ACTIVITY ***",
                                                               "Note: No shift opened for this day", r46,
                                                               "ORDER SUMMARY"}));
  EXPECT_NE(render(build_z_report_print(d, 1, kAt)).find("{A1}{B1}*** NIL BUSINESS ACTIVITY ***\n{B0}{A0}"),
            std::string::npos);
  d.total_orders = 3;
  EXPECT_EQ(after(preview_lines(d), r32, 3),
            (std::vector<std::string>{r32, "Note: No shift opened for this day", r32, "ORDER SUMMARY"}));
  EXPECT_EQ(after(paper(d), r46, 3),
            (std::vector<std::string>{r46, "Note: No shift opened for this day", r46, "ORDER SUMMARY"}));
  // No terminal: a three-line header.
  EXPECT_EQ(preview_lines(d)[3], r32);
}

TEST(ZReportLayout, TaxBlocksByRegime) {
  ZoneFor zone("Asia/Kolkata");
  struct Case {
    const char* name;
    void (*shape)(ZReportPrintData&);
    std::vector<std::pair<std::string, std::string>> expected;  // the rows after "Gross Sales"; "" for a free line
  };
  const std::vector<Case> cases = {
      {"vat without components", [](ZReportPrintData& d) { d.tax_regime = "simple_vat"; d.subtotal = 90; },
       {{"  Subtotal", "Rs.90.00"}, {"Less Tax", "Rs.0.00"}, {"Discounts", "Rs.0.00"}}},
      {"vat with components",
       [](ZReportPrintData& d) {
         d.tax_regime = "simple_vat";
         d.subtotal = 90;
         d.tax_total = 8;
         d.vat_total = 2;
         d.tax_components = {{"VAT 10%", 8}, {"Zero", 0}, {"Levy", 2}};
       },
       {{"  Subtotal", "Rs.90.00"}, {"  Tax", "Rs.10.00"}, {"    VAT 10%", "Rs.8.00"},
        {"    Levy", "Rs.2.00"}, {"Less Tax", "-Rs.10.00"}, {"Discounts", "Rs.0.00"}}},
      {"gst with liquor",
       [](ZReportPrintData& d) {
         d.food_subtotal = 200;
         d.liquor_subtotal = 300;
         d.cgst_total = 5;
         d.sgst_total = 5;
         d.vat_total = 30;
         d.exempt_order_count = 3;
         d.exempt_order_amount = 450;
         d.service_charge_total = 10;
         d.packaging_charge_total = 4;
         d.discount_total = -1;
         d.offer_discount_total = 6;
         d.loyalty_redemption_total = 7;
       },
       {{"  Food & Beverages", ""}, {"    Subtotal", "Rs.200.00"}, {"    CGST", "Rs.5.00"},
        {"    SGST", "Rs.5.00"}, {"    Direct Orders", "Rs.0.00"}, {"    Aggregator", "Rs.0.00"},
        {"  Alcoholic Drinks", ""}, {"    Subtotal", "Rs.300.00"}, {"    VAT", "Rs.30.00"},
        {"  9(5) Exempt", "3 orders (Rs.450.00)"}, {"  Service Charge", "Rs.10.00"}, {"  Packaging Charge", "Rs.4.00"},
        // The tax comes off the gross on a line of its own; points paid for
        // part of the bills, no discount: they stand under the net.
        {"Less Tax", "-Rs.30.00"}, {"Discounts", "--Rs.1.00"}, {"  Offers/Promo", "-Rs.6.00"}}},
      {"gst without liquor at zero",
       [](ZReportPrintData&) {},
       {{"  Subtotal", "Rs.0.00"}, {"  Tax", "Rs.0.00"}, {"    CGST", "Rs.0.00"},
        {"    SGST", "Rs.0.00"}, {"Less Tax", "Rs.0.00"}, {"Discounts", "Rs.0.00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZReportPrintData d;
    c.shape(d);
    auto lines = preview_lines(d, 34);
    auto got = after(lines, pad_two_columns_text("Gross Sales", "Rs.0.00", 34), c.expected.size());
    got.erase(got.begin());
    std::vector<std::string> want;
    for (const auto& [label, value] : c.expected) {
      want.push_back(value.empty() ? label : pad_two_columns_text(label, value, 34));
    }
    EXPECT_EQ(got, want);
  }
}

TEST(ZReportLayout, ShiftBreakdownAndPaymentsOfZero) {
  ZoneFor zone("Asia/Kolkata");
  ZReportPrintData d;
  d.total_orders = 2;
  d.payment_breakdown = {{"cash", 0}};
  d.shift_breakdown = {{"Asha", "09:00", "17:00", 2, 300, -5, {{"cash", 200}, {"upi", 100}, {"card", 0}}, {}},
                       {"Ravi", "17:00", "23:00", 0, 0, 0, {}, {{"cash", 45}, {"card", 0}}},
                       {"Unattributed", "--", "--", 1, 50, 0, {}, {}}};
  const auto lines = preview_lines(d);
  const std::string r(32, '-');
  EXPECT_EQ(after(lines, "PAYMENT BREAKDOWN", 1), (std::vector<std::string>{"PAYMENT BREAKDOWN", r}));
  // The refund is the line of the shift that paid it back.
  EXPECT_EQ(after(lines, "SHIFT BREAKDOWN", 15),
            (std::vector<std::string>{"SHIFT BREAKDOWN", "Asha", "  09:00 - 17:00", "  2 orders | Sales: Rs.300.00",
                                      "  Variance: -Rs.5.00", "  Cash: Rs.200.00", "  UPI: Rs.100.00", "Ravi",
                                      "  17:00 - 23:00", "  0 orders | Sales: Rs.0.00", "  Variance: Rs.0.00",
                                      "  Refunded Cash: -Rs.45.00", "Unattributed", "  -- - --",
                                      "  1 order | Sales: Rs.50.00", "  Variance: Rs.0.00"}));
  EXPECT_NE(render(build_z_report_print(d, 0, kAt)).find("{B0}{B1}Asha\n{B0}  09:00 - 17:00\n"), std::string::npos);
  // An open report names no closer.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Closed", 0) == 0; }), 0);
  EXPECT_EQ(lines.back(), "   Printed: 05-03-2025 14:07");
}

// A business day's bills invoiced on other calendar days: three after
// midnight, before the next day's start hour, in the same month's return;
// one after the close of 31 March, in the year before. Each date on a line
// of its own with its bills, their value and tax and their serials, and only
// a return other than the day's said so; on both forms and both papers.
TEST(ZReportLayout, BillsInvoicedOnAnotherDateAreListedByTheirDate) {
  ZoneFor zone("Asia/Kolkata");
  ZReportPrintData d = closed_day();
  d.date = "2025-04-01";
  d.invoices_dated_apart = {
      {"2025-03-31", 1, 210, 10, "T1-250331-019", "T1-250331-019", "03-2025", "2024-25", true, true},
      {"2025-04-02", 3, 630, 30, "T1-250402-001", "T1-250402-003", "04-2025", "2025-26", false, false}};
  const std::vector<std::string> listed = {"INVOICED ON ANOTHER DATE",
                                           "In the sales above; GST by date:",
                                           "31-03-2025 (1 bill)    Rs.210.00",
                                           "  Tax                   Rs.10.00",
                                           "  T1-250331-019",
                                           "  Another financial year:",
                                           "  return 03-2025, FY 2024-25",
                                           "02-04-2025 (3 bills)   Rs.630.00",
                                           "  Tax                   Rs.30.00",
                                           "  T1-250402-001 to T1-250402-003"};
  const auto lines = split_lines(build_z_report_preview(d, 32, kAt));
  EXPECT_EQ(after(lines, "INVOICED ON ANOTHER DATE", listed.size() - 1), listed);
  for (const auto& line : lines) EXPECT_LE(line.size(), 32u) << line;
  // It stands after the notes and before the payments, on paper too.
  const std::string printed = render(build_z_report_print(d, 0, kAt));
  const auto at = printed.find("{B1}INVOICED ON ANOTHER DATE\n{B0}In the sales above; GST by date:\n31-03-2025 (1 bill)");
  EXPECT_NE(at, std::string::npos) << printed;
  EXPECT_LT(printed.find("CREDIT NOTES"), at);
  EXPECT_GT(printed.find("PAYMENT BREAKDOWN"), at);
  // Another month of the same year names its return alone; none, no section.
  d.invoices_dated_apart = {{"2025-03-31", 1, 210, 10, "T1-250331-019", "T1-250331-019", "03-2025", "2024-25", true,
                             false}};
  d.date = "2025-03-01";
  EXPECT_EQ(after(split_lines(build_z_report_preview(d, 48, kAt)), "  T1-250331-019", 1),
            (std::vector<std::string>{"  T1-250331-019", "  Another month: return 03-2025"}));
  d.invoices_dated_apart.clear();
  EXPECT_EQ(build_z_report_preview(d, 48, kAt).find("INVOICED"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::printing::report
