// The day-end report on paper and on screen.

#include "printing/report/day_end_report.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::render;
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
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}DAY END REPORT\nDate: 2025-03-05\n{A0}" + rule +
                "{B1}ORDER SUMMARY\n{B0}Total Orders                 4\nCompleted                    3\n"
                "Cancelled                    1\nHeld                         2\n"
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
                                "Less Tax                                -Rs.0.00",
                                "Discounts                               -Rs.0.00",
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
                                "Discounts                               -Rs.0.00",
                            }));
}

TEST(DayEndLayout, PreviewOfAnEmptyDay) {
  ZoneFor zone("Asia/Kolkata");
  DayEndReportPrintData d;
  d.date = "2025-03-09";
  const std::string r(32, '-');
  EXPECT_EQ(build_day_end_report_preview(d, 32, kAt),
            "           Restaurant\n" "         DAY END REPORT\n" "        Date: 2025-03-09\n" + r +
                "\nORDER SUMMARY\n"
                "Total Orders                   0\n"
                "Completed                      0\n"
                "Cancelled                      0\n"
                "Held                           0\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales              Rs.0.00\n"
                "  Subtotal               Rs.0.00\n"
                "  Tax                    Rs.0.00\n"
                "    CGST                 Rs.0.00\n"
                "    SGST                 Rs.0.00\n"
                "Less Tax                -Rs.0.00\n"
                "Discounts               -Rs.0.00\n" +
                r + "\n*** NET SALES ***        Rs.0.00\n" + r + "\nPAYMENT BREAKDOWN\n" + r +
                "\n   Printed: 05-03-2025 14:07\n");
}

}  // namespace
}  // namespace tavolyn::printing::report
