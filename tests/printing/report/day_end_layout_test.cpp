// The day-end report on paper and on screen.

#include "printing/report/day_end_report.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::amount_at_end;
using testing::line_starting;
using testing::render;
using testing::section;
using testing::signed_sum;
using testing::split_lines;
using testing::ZoneFor;

// 2025-03-05 08:37:00 UTC, 14:07 in Kolkata.
using testing::kAt;

DayEndReportPrintData bar_night() {
  DayEndReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.date = "2025-03-05";
  d.total_orders = 4;
  d.completed_orders = 3;
  d.cancelled_orders = 1;
  d.held_orders = 2;
  d.food_subtotal = 200;
  d.liquor_subtotal = 300;
  d.subtotal = 500;
  d.tax_collected = 10;
  d.cgst = 5;
  d.sgst = 5;
  d.vat_collected = 30;
  d.service_charge_collected = 25;
  d.round_off_total = -0.4;
  d.gross_sales = 564.6;
  d.discounts = 20;
  d.offer_discounts = 20;
  d.net_sales = 504.6;
  d.payments_taken = {{"cash", 400}, {"card", -5}, {"wallet", 144.6}};
  return d;
}

TEST(DayEndLayout, GstWithLiquorOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  const std::string rule = "{B1}------------------------------\n{B0}";
  EXPECT_EQ(render(build_day_end_report_print(bar_night(), 0, kAt)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}DAY END REPORT\nBusiness Day: 05-03-2025\n{A0}" + rule +
                "{B1}ORDER SUMMARY\n{B0}Total Orders                 4\nCompleted                    3\n"
                "Cancelled/Full Refunds       1\nHeld                         2\n"
                "Open (not in total)          2\n" +
                rule +
                "{B1}SALES SUMMARY\n{B0}Gross Sales          Rs.564.60\n  Food & Beverages   Rs.210.00\n"
                "    Subtotal         Rs.200.00\n    CGST               Rs.5.00\n    SGST               Rs.5.00\n"
                "  Alcoholic Drinks   Rs.330.00\n    Subtotal         Rs.300.00\n    VAT               Rs.30.00\n"
                "  Service Charge      Rs.25.00\n  Round Off           -Rs.0.40\nLess Tax             -Rs.40.00\nDiscounts            -Rs.20.00\n"
                "  Offers/Promo       -Rs.20.00\n" +
                rule + "{B1}{M10}NET SALES            Rs.504.60\n{M00}{B0}" + rule +
                "{B1}PAYMENT BREAKDOWN\n{B0}Cash                 Rs.400.00\nWallet               Rs.144.60\n"
                "Net Received         Rs.544.60\n" + rule +
                "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

// The sales lines of the preview at 48, from "Gross Sales" to the rule.
std::vector<std::string> sales_lines(const DayEndReportPrintData& d) {
  const auto lines = split_lines(build_day_end_report_preview(d, 48, kAt));
  auto from = std::find(lines.begin(), lines.end(), "SALES SUMMARY");
  auto to = std::find(from, lines.end(), std::string(48, '-'));
  return std::vector<std::string>(from + 1, to);
}

TEST(DayEndLayout, TaxBlocksOfTheOtherRegimes) {
  ZoneFor zone("Asia/Kolkata");
  DayEndReportPrintData d;
  d.subtotal = 100;
  d.packaging_charge_collected = 5;
  EXPECT_EQ(sales_lines(d), (std::vector<std::string>{
                                "Gross Sales                              Rs.0.00",
                                "  Subtotal                             Rs.100.00",
                                "  Packaging Charge                       Rs.5.00",
                                "  Tax                                    Rs.0.00",
                                "    CGST                                 Rs.0.00",
                                "    SGST                                 Rs.0.00",
                                "Less Tax                                 Rs.0.00",
                                "Discounts                                Rs.0.00",
                            }));
  d.tax_regime = "india_gst ";
  EXPECT_EQ(sales_lines(d).size(), 5u);  // no components: no "  Tax" row
  d.tax_regime = "us_sales_tax";
  d.tax_collected = 8;
  d.vat_collected = 1;
  d.tax_components = {{"State Tax", 6}, {"Nil", 0}, {"City Tax", 2}};
  EXPECT_EQ(sales_lines(d), (std::vector<std::string>{
                                "Gross Sales                              Rs.0.00",
                                "  Subtotal                             Rs.100.00",
                                "  Packaging Charge                       Rs.5.00",
                                "  Tax                                    Rs.9.00",
                                "    State Tax                            Rs.6.00",
                                "    City Tax                             Rs.2.00",
                                "Less Tax                                -Rs.9.00",
                                "Discounts                                Rs.0.00",
                            }));
}

// A day whose notes came off its sales, as the Z of the same day has them:
// 9,574.20 gross holding 474.20 of tax, 95.70 of discounts, 9,004.30 net; one
// note of 110.50 (100.00 and 10.50 of tax) takes the net to 8,904.30 and the
// tax to 463.70. Each section reaches the line that closes it by its signs.
TEST(DayEndLayout, EverySectionAddsUpByItsSignsAndTheNotesComeOffAsOnTheZ) {
  ZoneFor zone("Asia/Kolkata");
  DayEndReportPrintData d;
  d.date = "2025-03-05";
  d.subtotal = 9100;
  d.tax_collected = 474.2;
  d.cgst = d.sgst = 237.1;
  d.gross_sales = 9574.2;
  d.discounts = 95.7;
  d.manual_discounts = 95.7;
  d.net_sales = 9004.3;
  d.credit_notes = {1, 110.5, 10.5, 9004.3, 474.2, 8904.3, 463.7};
  for (std::size_t width : {32u, 48u}) {
    SCOPED_TRACE(width);
    const std::string p = build_day_end_report_preview(d, width, kAt);
    EXPECT_NEAR(signed_sum(section(p, "SALES SUMMARY")), *amount_at_end(line_starting(p, "*** NET SALES ***")), 0.005)
        << p;
    const auto notes = section(p, "CREDIT NOTES");
    ASSERT_EQ(notes.size(), 6u) << p;
    EXPECT_EQ(notes[1], pad_two_columns_text("Notes Before Tax (1)", "-Rs.100.00", width));
    // Net Sales less the notes before tax, then the tax less theirs.
    EXPECT_NEAR(*amount_at_end(notes[0]) + *amount_at_end(notes[1]), *amount_at_end(notes[2]), 0.005);
    EXPECT_NEAR(*amount_at_end(notes[2]), 8904.3, 0.005);
    EXPECT_NEAR(*amount_at_end(notes[3]) + *amount_at_end(notes[4]), *amount_at_end(notes[5]), 0.005);
    EXPECT_NEAR(*amount_at_end(notes[5]), 463.7, 0.005);
  }
  // The paper prints the same section under its heading.
  const auto lines = testing::paper_lines(build_day_end_report_print(d, 1, kAt));
  auto at = std::find(lines.begin(), lines.end(), "CREDIT NOTES");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[3], pad_two_columns_text("Net After Refunds", "Rs.8904.30", 46));
  // A day whose notes all were whole refunds of its orders prints none.
  d.credit_notes = {};
  EXPECT_EQ(build_day_end_report_preview(d, 48, kAt).find("CREDIT NOTES"), std::string::npos);
}

TEST(DayEndLayout, PreviewOfAnEmptyDay) {
  ZoneFor zone("Asia/Kolkata");
  DayEndReportPrintData d;
  d.date = "2025-03-09";
  const std::string r(32, '-');
  EXPECT_EQ(build_day_end_report_preview(d, 32, kAt),
            "           Restaurant\n" "         DAY END REPORT\n" "    Business Day: 09-03-2025\n" + r +
                "\nORDER SUMMARY\n"
                "Total Orders                   0\n"
                "Completed                      0\n"
                "Cancelled/Full Refunds         0\n"
                "Held                           0\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales              Rs.0.00\n"
                "  Subtotal               Rs.0.00\n"
                "  Tax                    Rs.0.00\n"
                "    CGST                 Rs.0.00\n"
                "    SGST                 Rs.0.00\n"
                "Less Tax                 Rs.0.00\n"
                "Discounts                Rs.0.00\n" +
                r + "\n*** NET SALES ***        Rs.0.00\n" + r + "\nPAYMENT BREAKDOWN\n" + r +
                "\n   Printed: 05-03-2025 14:07\n");
}

}  // namespace
}  // namespace tavolyn::printing::report
