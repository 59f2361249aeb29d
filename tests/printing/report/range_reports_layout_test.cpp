// The sales and items reports on paper and on screen.

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"
#include "printing/report/items_report.hpp"
#include "printing/report/sales_report.hpp"
#include "printing/report/shift_report.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::amount_at_end;
using testing::line_starting;
using testing::paper_lines;
using testing::section;
using testing::signed_sum;
using testing::render;
using testing::split_lines;
using testing::ZoneFor;

// 2025-03-05 08:37:00 UTC, 14:07 in Kolkata.
using testing::kAt;
const std::string kRule30 = "{B1}------------------------------\n{B0}";

TEST(SalesReportLayout, RangeOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  SalesReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.total_orders = 5;
  d.completed_orders = 2;
  d.cancelled_orders = 1;
  d.gross_sales = 525;
  d.subtotal = 500;
  d.tax_collected = 25;
  d.discounts = 30;
  d.offer_discounts = 30;
  d.net_sales = 470;
  d.average_order_value = 235;
  d.by_payment_mode = {{"cash", 1, 300}, {"", 1, -5}};
  d.by_order_type = {{"a very long order type name here", 2, 295}};
  EXPECT_EQ(render(build_sales_report_print(d, 0, kAt)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}SALES REPORT\n01-03-2025 to 05-03-2025\n{A0}" + kRule30 +
                "{B1}SUMMARY\n{B0}Total Orders                 5\nCompleted                    2\n"
                "Cancelled/Full Refunds       1\nGross Sales          Rs.525.00\n  Subtotal           Rs.500.00\n"
                "  Tax                 Rs.25.00\nLess Tax             -Rs.25.00\nDiscounts            -Rs.30.00\n"
                "  Offers/Promo       -Rs.30.00\n" +
                kRule30 + "{B1}NET SALES            Rs.470.00\n{B0}Avg Order            Rs.235.00\n" + kRule30 +
                "{B1}BY PAYMENT METHOD\n{B0}cash (1)             Rs.300.00\n (1)                  -Rs.5.00\n" +
                kRule30 +
                "{B1}BY ORDER TYPE\n{B0}a very long order    Rs.295.00\n  type name here (2)\n" + kRule30 +
                "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

// A range with a service charge, VAT and bills rounded: the gross and its
// parts, then the tax and the discounts off it, add up line by line to the net.
TEST(SalesReportLayout, EveryLineAddsUpToTheNet) {
  ZoneFor zone("Asia/Kolkata");
  SalesReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-01";
  d.subtotal = 690;  // before the lines' 30 off
  d.service_charge_collected = 20;
  d.tax_collected = 34;
  d.vat_collected = 10;
  d.gross_sales = 690 + 20 + 34 + 10 + 0.2;
  d.discounts = 30;
  d.manual_discounts = 30;
  d.net_sales = d.gross_sales - 34 - 10 - 30;
  const std::string p = build_sales_report_preview(d, 32, kAt);
  for (const char* line : {"Gross Sales            Rs.754.20", "  Subtotal             Rs.690.00",
                           "  Service Charge        Rs.20.00", "  Tax                   Rs.34.00",
                           "  VAT                   Rs.10.00", "  Round Off              Rs.0.20",
                           "Less Tax               -Rs.44.00", "Discounts              -Rs.30.00",
                           "*** NET SALES ***      Rs.680.20"}) {
    EXPECT_NE(p.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << p;
  }
  EXPECT_NEAR(690 + 20 + 34 + 10 + 0.2 - 44 - 30, d.net_sales, 1e-9);
}

TEST(SalesReportLayout, EmptyRangePreview) {
  ZoneFor zone("Asia/Kolkata");
  SalesReportPrintData d;
  d.start_date = "2025-03-09";
  d.end_date = "2025-03-01";
  const std::string r(32, '-');
  EXPECT_EQ(build_sales_report_preview(d, 32, kAt),
            "           Restaurant\n" "          SALES REPORT\n" "    09-03-2025 to 01-03-2025\n" + r +
                "\nSUMMARY\n"
                "Total Orders                   0\n"
                "Completed                      0\n"
                "Cancelled/Full Refunds         0\n"
                "Gross Sales              Rs.0.00\n"
                "  Subtotal               Rs.0.00\n"
                "  Tax                    Rs.0.00\n"
                "Less Tax                 Rs.0.00\n"
                "Discounts                Rs.0.00\n" +
                r +
                "\n*** NET SALES ***        Rs.0.00\n"
                "Avg Order                Rs.0.00\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
}

ItemsReportPrintData long_names() {
  ItemsReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.total_quantity = 1001;
  d.total_revenue = 250;
  d.top_category = "Mains";
  const ItemSalesLine thali{"Paneer Butter Masala Special Thali", 1, 250};
  d.top_by_quantity = {thali};
  d.top_by_revenue = {thali};
  d.all_items = {thali, {"Crème Brûlée à la Maison", 1000, -4}};
  return d;
}

TEST(ItemsReportLayout, PreviewCutsNamesToTheRoomLeft) {
  ZoneFor zone("Asia/Kolkata");
  const std::string r(32, '-');
  EXPECT_EQ(build_items_report_preview(long_names(), 32, kAt),
            "           Cafe Ruby\n" "       ITEM SALES REPORT\n" "    01-03-2025 to 05-03-2025\n" + r +
                "\nSUMMARY\n"
                "Items Sold                  1001\n"
                "Revenue                Rs.250.00\n"
                "Top Category               Mains\n" +
                r +
                "\nTOP 10 BY QUANTITY\n"
                "1. Paneer Butter Masala S 1 sold\n" +
                r +
                "\nTOP 10 BY REVENUE\n"
                "1. Paneer Butter Masal Rs.250.00\n" +
                r +
                "\nALL ITEMS\n"
                "Name                Qty  Revenue\n" +
                r +
                "\nPaneer Butter Mas   1  Rs.250.00\n"
                // Cut by whole characters; its bytes then leave no room for a space.
                "Crème Brûlée à la1000  -Rs.4.00\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
}

TEST(ItemsReportLayout, NarrowPaperWrapsWhatTheCutLeavesTooLong) {
  ZoneFor zone("Asia/Kolkata");
  const auto lines = paper_lines(build_items_report_print(long_names(), 0, kAt));
  const auto at = std::find(lines.begin(), lines.end(), "TOP 10 BY QUANTITY");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "1. Paneer Butter        1 sold");
  EXPECT_EQ(*(at + 2), "  Masala S");
  ItemsReportPrintData none;
  const auto empty = paper_lines(build_items_report_print(none, 1, kAt));
  EXPECT_EQ(std::vector<std::string>(empty.end() - 3, empty.end()),
            (std::vector<std::string>{"Top Category" + std::string(31, ' ') + "N/A", std::string(46, '-'),
                                      "Printed: 05-03-2025 14:07"}));
}

TEST(ShiftReportLayout, OneStaffMemberOnNarrowPaper) {
  ZoneFor zone("Asia/Kolkata");
  ShiftReportPrintData d;
  d.header = {"Cafe Ruby", "Rs."};
  d.staff_name = "Asha";
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  d.total_orders = 3;
  d.completed_orders = 2;
  d.gross_sales = 525;
  d.discounts = 25;
  d.tax_collected = 25;
  d.net_sales = 475;
  d.payments_taken = {{"cash", 300}, {"card", -1}, {"wallet", 200}};
  d.kots_generated = 4;
  EXPECT_EQ(render(build_shift_report_print(d, 0, kAt)),
            "{INIT}{A1}{B1}Cafe Ruby\n{B0}SHIFT REPORT\nStaff: Asha\n01-03-2025 to 05-03-2025\n{A0}" + kRule30 +
                "{B1}ORDER SUMMARY\n{B0}Total Orders                 3\nCompleted                    2\n"
                "Cancelled/Full Refunds       0\n" +
                kRule30 +
                "{B1}SALES SUMMARY\n{B0}Gross Sales          Rs.525.00\nLess Tax             -Rs.25.00\n"
                "Discounts            -Rs.25.00\n" +
                kRule30 + "{B1}{M10}NET SALES            Rs.475.00\n{M00}{B0}" + kRule30 +
                "{B1}PAYMENT BREAKDOWN\n{B0}Cash                 Rs.300.00\nWallet               Rs.200.00\n" + kRule30 +
                "KOTs Generated               4\n" + kRule30 + "{A1}Printed: 05-03-2025 14:07\n\n\n\n\n\n\n{CUT}");
}

// A range checked with a pen: 1,102.00 gross holding 52.50 of tax and VAT,
// 100.00 of discounts, 949.50 net; a wallet among the methods.
TEST(ShiftReportLayout, TheSalesLinesAddUpByTheirSignsToTheNet) {
  ZoneFor zone("Asia/Kolkata");
  ShiftReportPrintData d;
  d.start_date = d.end_date = "2025-03-05";
  d.gross_sales = 1102;
  d.tax_collected = 42.5;
  d.vat_collected = 10;
  d.discounts = 100;
  d.net_sales = 949.5;
  d.payments_taken = {{"wallet", 50}, {"cash", 899.5}};
  for (std::size_t width : {32u, 48u}) {
    const std::string p = build_shift_report_preview(d, width, kAt);
    const auto sales = section(p, "SALES SUMMARY");
    ASSERT_EQ(sales.size(), 3u) << p;
    EXPECT_EQ(sales[1].substr(0, 8), "Less Tax");
    EXPECT_NEAR(signed_sum(sales), *amount_at_end(line_starting(p, "*** NET SALES ***")), 0.005) << p;
    EXPECT_NEAR(signed_sum(sales), 949.5, 0.005);
    // The methods are named as the day end and the Z name them.
    EXPECT_EQ(section(p, "PAYMENT BREAKDOWN"),
              (std::vector<std::string>{pad_two_columns_text("Cash", "Rs.899.50", width),
                                        pad_two_columns_text("Wallet", "Rs.50.00", width)}));
  }
}

TEST(ShiftReportLayout, EmptyRangePreviewNeverCutsTheName) {
  ZoneFor zone("Asia/Kolkata");
  ShiftReportPrintData d;
  d.staff_name = "Venkataraghavan Subramanian";
  d.start_date = "2025-03-01";
  d.end_date = "2025-03-05";
  const std::string r(32, '-');
  EXPECT_EQ(build_shift_report_preview(d, 32, kAt),
            "           Restaurant\n" "          SHIFT REPORT\n" "Staff: Venkataraghavan Subramanian\n"
            "    01-03-2025 to 05-03-2025\n" + r +
                "\nORDER SUMMARY\n"
                "Total Orders                   0\n"
                "Completed                      0\n"
                "Cancelled/Full Refunds         0\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales              Rs.0.00\n"
                "Less Tax                 Rs.0.00\n"
                "Discounts                Rs.0.00\n" +
                r + "\n*** NET SALES ***        Rs.0.00\n" + r + "\nPAYMENT BREAKDOWN\n" + r +
                "\nKOTs Generated                 0\n" + r + "\n   Printed: 05-03-2025 14:07\n");
}

}  // namespace
}  // namespace tavolyn::printing::report
