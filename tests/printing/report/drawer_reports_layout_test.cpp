// The cash declaration and the shift close report on paper and on screen.

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"
#include "printing/report/cash_declaration.hpp"
#include "printing/report/shift_close.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::render;
using testing::ZoneFor;

// 2025-03-05 08:37:00 UTC, 14:07 in Kolkata.
using testing::kAt;
const std::string kRule30 = "{B1}------------------------------\n{B0}";

CashDeclarationPrintData counted_drawer() {
  CashDeclarationPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.date = "2025-03-05";
  d.denominations = {{"500", 2, 1000}, {"100", 3, 300}};
  d.declared_by = "Asha";
  d.declared_total = 1300;
  d.expected_cash = 1340;
  d.variance = -40;
  return d;
}

TEST(CashDeclarationLayout, CountedDrawerOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_cash_declaration_print(counted_drawer(), 0, kAt)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}CASH DECLARATION\nDate: 05-03-2025\n{A0}" + kRule30 +
                "{B1}DENOMINATIONS\n{B0}500 x 2             Rs.1000.00\n100 x 3              Rs.300.00\n" + kRule30 +
                "{B1}{M10}DECLARED            Rs.1300.00\n{M00}{B0}Expected Cash       Rs.1340.00\n"
                "{B1}VARIANCE             -Rs.40.00\n{B0}" +
                kRule30 + "Declared by: Asha\n" + kRule30 + "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

TEST(CashDeclarationLayout, Preview) {
  ZoneFor zone("Asia/Kolkata");
  auto d = counted_drawer();
  d.notes = "";
  const std::string r(32, '-');
  EXPECT_EQ(build_cash_declaration_preview(d, 32, kAt),
            "           Cafe Ruby\n        CASH DECLARATION\n        Date: 05-03-2025\n" + r +
                "\nDENOMINATIONS\n"
                "500 x 2               Rs.1000.00\n"
                "100 x 3                Rs.300.00\n" +
                r +
                "\n*** DECLARED ***      Rs.1300.00\n"
                "Expected Cash         Rs.1340.00\n"
                "*** VARIANCE ***       -Rs.40.00\n" +
                r + "\nNotes: \n" + r + "\nDeclared by: Asha\n" + r + "\n   Printed: 05-03-2025 14:07\n");
  CashDeclarationPrintData none;
  none.date = "2025-03-06";
  none.expected_cash = 250;
  none.variance = -250;
  EXPECT_EQ(build_cash_declaration_preview(none, 32, kAt),
            "           Restaurant\n        CASH DECLARATION\n        Date: 06-03-2025\n" + r +
                "\n*** DECLARED ***         Rs.0.00\n"
                "Expected Cash          Rs.250.00\n"
                "*** VARIANCE ***      -Rs.250.00\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
}

// By hand: 2 x 500 and 3 x 100 make the 1,300 declared, 40 short of 1,340.
TEST(CashDeclarationLayout, TheCountAddsUpToTheDeclaredAndItsVariance) {
  ZoneFor zone("Asia/Kolkata");
  for (std::size_t width : {32u, 48u}) {
    SCOPED_TRACE(width);
    const std::string p = build_cash_declaration_preview(counted_drawer(), width, kAt);
    const auto counted = testing::adds_up(p, "DENOMINATIONS", "");
    const auto declared = testing::amount_at_end(testing::line_starting(p, "*** DECLARED ***"));
    ASSERT_TRUE(declared) << p;
    EXPECT_NEAR(counted.lines, *declared, 0.005) << p;
    EXPECT_NEAR(*declared, 1300, 0.005);
    EXPECT_NEAR(*declared - *testing::amount_at_end(testing::line_starting(p, "Expected Cash")),
                *testing::amount_at_end(testing::line_starting(p, "*** VARIANCE ***")), 0.005);
  }
}

ShiftClosePrintData busy_shift() {
  ShiftClosePrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.terminal_id = "T1";
  d.user_name = "Asha";
  d.start_at = "2025-03-05 09:00";
  d.end_at = "2025-03-05 17:30";
  d.total_orders = 4;
  d.completed_orders = 3;
  d.cancelled_orders = 1;
  // 1,090.00 charged with 50.00 of tax in it and 40.00 off: 1,000.00 net.
  d.gross_sales = 1090;
  d.net_sales = 1000;
  d.tax_collected = 50;
  d.cgst = 25;
  d.sgst = 25;
  d.discounts = 40;
  d.refund_total = 30;
  d.payments_taken = {{"upi", 150}, {"cash", 500}, {"wallet", 20}};
  // Its refund was paid back in cash: beside the cash it took.
  d.payments_refunded = {{"cash", 30}};
  // 100 + 380 - 30 - 50 = 400 expected; 403 counted.
  d.opening_cash = 100;
  d.cash_received = 380;
  d.cash_refunds = 30;
  d.cash_out = 50;
  d.expected_cash = 400;
  d.closing_cash = 403;
  d.cash_variance = 3;
  return d;
}

TEST(ShiftCloseLayout, BusyShiftOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  EXPECT_EQ(render(build_shift_close_report_print(busy_shift(), 0, kAt)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}SHIFT CLOSE REPORT\nStaff: Asha\n"
            "05-03-2025 09:00 to 05-03-2025 17:30\nTerminal: T1\n{A0}" +
                kRule30 +
                "{B1}ORDER SUMMARY\n{B0}Total Orders                 4\nCompleted                    3\n"
                "Cancelled/Full Refunds       1\nRefund Amount         Rs.30.00\n" +
                kRule30 +
                "{B1}SALES SUMMARY\n{B0}Gross Sales         Rs.1090.00\nLess Tax             -Rs.50.00\n"
                "  CGST               -Rs.25.00\n  SGST               -Rs.25.00\nDiscounts            -Rs.40.00\n" +
                kRule30 + "{B1}{M10}NET SALES           Rs.1000.00\n{M00}{B0}" + kRule30 +
                "{B1}PAYMENT BREAKDOWN\n{B0}Cash                 Rs.500.00\n  Refunded           -Rs.30.00\n"
                "  Net                Rs.470.00\nUPI                  Rs.150.00\nWallet                Rs.20.00\n"
                "Total Taken          Rs.670.00\nTotal Refunded       -Rs.30.00\nNet Received         Rs.640.00\n" +
                kRule30 +
                "{B1}CASH RECONCILIATION\n{B0}Opening Cash         Rs.100.00\nCash Sales           Rs.380.00\n"
                "Cash Refunds         -Rs.30.00\nCash Out             -Rs.50.00\nExpected Cash        Rs.400.00\n"
                "Actual Cash          Rs.403.00\n{B1}*** VARIANCE ***       Rs.3.00\n{B0}" +
                kRule30 + "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

// By hand: 1,090 less 50 of tax and 40 off is 1,000; 100 of float, 380 taken,
// 30 refunded and 50 paid out leave 400, and 403 counted is 3 over. With VAT
// the tax's parts still make the tax.
TEST(ShiftCloseLayout, EverySectionAddsUpByItsSigns) {
  ZoneFor zone("Asia/Kolkata");
  auto bar = busy_shift();
  bar.gross_sales += 60;
  bar.vat_collected = 60;
  bar.cash_in = 25;
  bar.expected_cash = 425;
  bar.closing_cash = 420;
  bar.cash_variance = -5;
  for (const auto& [name, d] : {std::pair{"food", busy_shift()}, std::pair{"with liquor", bar}}) {
    for (std::size_t width : {32u, 48u}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(width));
      const std::string p = build_shift_close_report_preview(d, width, kAt);
      const auto sales = testing::adds_up(p, "SALES SUMMARY", "*** NET SALES ***");
      EXPECT_NEAR(sales.lines, sales.closing, 0.005) << p;
      EXPECT_NEAR(sales.closing, 1000, 0.005);
      // The tax's parts, which carry its sign, make it.
      double parts = 0;
      for (const auto& line : testing::section(p, "SALES SUMMARY")) {
        if (line.rfind("  ", 0) == 0) parts += testing::amount_at_end(line).value_or(0);
      }
      EXPECT_NEAR(parts, *testing::amount_at_end(testing::line_starting(p, "Less Tax")), 0.005) << p;
      const auto drawer = testing::adds_up(p, "CASH RECONCILIATION", "Expected Cash");
      EXPECT_NEAR(drawer.lines, drawer.closing, 0.005) << p;
      EXPECT_NEAR(*testing::amount_at_end(testing::line_starting(p, "Actual Cash")) - drawer.closing,
                  *testing::amount_at_end(testing::line_starting(p, "*** VARIANCE ***")), 0.005);
    }
  }
  // The paper holds the same lines.
  const auto paper = testing::paper_lines(build_shift_close_report_print(busy_shift(), 1, kAt));
  std::string text;
  for (const auto& line : paper) text += line + "\n";
  const auto drawer = testing::adds_up(text, "CASH RECONCILIATION", "Expected Cash");
  EXPECT_NEAR(drawer.lines, drawer.closing, 0.005) << text;
  EXPECT_NEAR(drawer.closing, 400, 0.005);
}

// Points paid 5.00 of the bills: the bills' sales are the gross less the
// discounts less the points, 1,045.00, and the slip names the points under
// the net, which holds them, as the Z does, on both forms.
TEST(ShiftCloseLayout, PointsPaidForPartOfTheBillsStandUnderTheNet) {
  ZoneFor zone("Asia/Kolkata");
  auto d = busy_shift();
  d.loyalty_redemption = 5;
  const std::string p = build_shift_close_report_preview(d, 32, kAt);
  const auto net = p.find("*** NET SALES ***");
  ASSERT_NE(net, std::string::npos) << p;
  EXPECT_EQ(p.substr(p.find('\n', net) + 1, 33), "  Paid with Points       Rs.5.00\n") << p;
  const double gross = *testing::amount_at_end(testing::line_starting(p, "Gross Sales"));
  const double discounts = *testing::amount_at_end(testing::line_starting(p, "Discounts"));
  const double points = *testing::amount_at_end(testing::line_starting(p, "  Paid with Points"));
  EXPECT_NEAR(gross + discounts - points, 1045, 0.005);
  EXPECT_NE(render(build_shift_close_report_print(d, 0, kAt)).find("NET SALES           Rs.1000.00\n{M00}{B0}  Paid with Points     Rs.5.00\n"),
            std::string::npos);
  // None paid, no line.
  EXPECT_EQ(build_shift_close_report_preview(busy_shift(), 32, kAt).find("Paid with Points"), std::string::npos);
}

TEST(ShiftCloseLayout, PreviewOfAnEmptyShift) {
  ZoneFor zone("Asia/Kolkata");
  ShiftClosePrintData d;
  d.user_name = "A very long staff member name";
  d.start_at = "2025-03-05 09:00";
  d.end_at = "2025-03-05 09:05";
  const std::string r(32, '-');
  EXPECT_EQ(build_shift_close_report_preview(d, 32, kAt),
            "           Restaurant\n"
            "       SHIFT CLOSE REPORT\n"
            "Staff: A very long staff member name\n"
            "05-03-2025 09:00 to 05-03-2025 09:05\n" +
                r +
                "\nORDER SUMMARY\n"
                "Total Orders                   0\n"
                "Completed                      0\n"
                "Cancelled/Full Refunds         0\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales              Rs.0.00\n"
                "Less Tax                 Rs.0.00\n"
                "  CGST                   Rs.0.00\n"
                "  SGST                   Rs.0.00\n"
                "Discounts                Rs.0.00\n" +
                r + "\n*** NET SALES ***        Rs.0.00\n" + r + "\nPAYMENT BREAKDOWN\n" + r +
                "\nCASH RECONCILIATION\n"
                "Opening Cash             Rs.0.00\n"
                "Expected Cash            Rs.0.00\n"
                "Actual Cash              Rs.0.00\n"
                "*** VARIANCE ***         Rs.0.00\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
}

}  // namespace
}  // namespace tavolyn::printing::report
