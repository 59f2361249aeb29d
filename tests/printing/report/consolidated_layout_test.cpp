// The consolidated Z report's text and its print.

#include "printing/report/consolidated_z_report.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::render;
using testing::ZoneFor;

// 2025-03-05 08:37:00 UTC, 14:07 in Kolkata.
using testing::kAt;

models::ConsolidatedZReport two_terminals() {
  models::ConsolidatedZReport r;
  r.report_date = "2025-03-05";
  r.currency_symbol = "Rs.";
  r.total_orders = 3;
  r.completed_orders = 3;
  r.gross_sales = 630;
  r.subtotal = 600;
  r.tax_total = 20;
  r.vat_total = 10;
  r.packaging_charge_total = 0;
  r.service_charge_total = 12;
  r.net_sales = 600;
  r.payment_breakdown = R"({"upi":130,"cash":500,"card":0})";
  r.total_opening_cash = 100;
  r.total_expected_cash = 600;
  r.total_declared_cash = 450;
  r.total_cash_variance = -150;
  r.terminals_count = 2;
  r.closed_terminals_count = 1;
  models::TerminalDaySummary t1;
  t1.terminal_id = "T1";
  t1.status = "closed";
  t1.total_orders = 2;
  t1.gross_sales = 420;
  t1.net_sales = 400;
  t1.expected_cash = 600;
  t1.declared_cash = 450;
  t1.cash_variance = -150;
  t1.closed_by_name = "Asha";
  models::TerminalDaySummary t2;
  t2.terminal_id = "T2";
  t2.total_orders = 1;
  t2.gross_sales = 210;
  t2.net_sales = 200;
  r.terminal_summaries = {t1, t2};
  return r;
}

TEST(ConsolidatedLayout, TwoTerminalsAtThirtyTwo) {
  ZoneFor zone("Asia/Kolkata");
  const std::string r(32, '-');
  EXPECT_EQ(build_consolidated_z_report("Cafe Ruby", two_terminals(), 32, kAt),
            "           Cafe Ruby\n" "     CONSOLIDATED Z-REPORT\n" "        Date: 05-03-2025\n"
            "    Terminals: 2 (1 closed)\n" + r +
                "\nORDER SUMMARY (ALL TERMINALS)\n"
                "Total Orders                   3\n"
                "Completed                      3\n"
                "Cancelled/Full Refunds         0\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales            Rs.630.00\n"
                "  Subtotal             Rs.600.00\n"
                "  Tax                   Rs.30.00\n"
                "  Service Charge        Rs.12.00\n"
                "Less Tax               -Rs.30.00\n"
                "Discounts                Rs.0.00\n"
                "*** NET SALES ***      Rs.600.00\n" +
                r +
                "\nPAYMENT BREAKDOWN\n"
                "Cash                   Rs.500.00\n"
                "UPI                    Rs.130.00\n" +
                r +
                "\nCASH DRAWER SUMMARY\n"
                "Total Opening          Rs.100.00\n"
                "Total Expected         Rs.600.00\n"
                "Total Declared         Rs.450.00\n"
                "*** VARIANCE ***      -Rs.150.00\n" +
                r +
                "\nPER-TERMINAL BREAKDOWN\n\n"
                "--- T1 [CLOSED] ---\n"
                "Orders                         2\n"
                "Gross Sales            Rs.420.00\n"
                "Net Sales              Rs.400.00\n"
                "Expected Cash          Rs.600.00\n"
                "Declared Cash          Rs.450.00\n"
                "Variance              -Rs.150.00\n"
                "Closed by: Asha\n\n"
                "--- T2 [NOT SETTLED] ---\n"
                "Orders                         1\n"
                "Gross Sales            Rs.210.00\n"
                "Net Sales              Rs.200.00\n\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
}

TEST(ConsolidatedLayout, OptionalSectionsAndThePrint) {
  ZoneFor zone("Asia/Kolkata");
  auto report = two_terminals();
  report.terminal_summaries.clear();
  for (const char* stored : {"{}", "not json", "[1]", R"({"cash":"500"})"}) {
    report.payment_breakdown = stored;
    const auto text = build_consolidated_z_report("Cafe Ruby", report, 48, kAt);
    EXPECT_EQ(text.find("PAYMENT BREAKDOWN"), std::string::npos) << stored;
    EXPECT_EQ(text.find("PER-TERMINAL"), std::string::npos);
  }
  report.payment_breakdown = R"({"cash":0})";
  const auto text = build_consolidated_z_report("Cafe Ruby", report, 48, kAt);
  EXPECT_NE(text.find("PAYMENT BREAKDOWN\n" + std::string(48, '-') + "\nCASH DRAWER"), std::string::npos);
  models::TerminalDaySummary odd;
  odd.terminal_id = "T3";
  odd.status = "Closed";
  report.terminal_summaries = {odd};
  EXPECT_NE(build_consolidated_z_report("Cafe Ruby", report, 48, kAt)
                .find("--- T3 [NOT SETTLED] ---\nOrders" + std::string(41, ' ') + "0\nGross Sales"),
            std::string::npos);
  EXPECT_NE(build_consolidated_z_report("Cafe Ruby", report, 48, kAt).find("\nExpected Cash "), std::string::npos);

  EXPECT_EQ(render(consolidated_z_report_print("Cafe\r\n  Ruby\n\n", 0)), "{INIT}Cafe\n  Ruby\n\n\n\n\n\n\n\n{CUT}");
}

}  // namespace
}  // namespace tavolyn::printing::report
