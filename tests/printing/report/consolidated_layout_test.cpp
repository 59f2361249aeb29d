// The consolidated Z report's text and its print.

#include "printing/report/consolidated_z_report.hpp"

#include <gtest/gtest.h>

#include "printing/print_testing.hpp"

namespace tavolyn::printing::report {
namespace {

using testing::amount_at_end;
using testing::line_starting;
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
  r.subtotal = 588;
  r.tax_total = 20;
  r.vat_total = 10;
  r.packaging_charge_total = 0;
  r.service_charge_total = 12;
  r.net_sales = 600;
  r.payment_breakdown = R"({"upi":130,"cash":500,"card":0})";
  r.total_opening_cash = 100;
  r.total_cash_sales = 530;
  r.total_cash_refunds = 30;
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
  t1.tax_total = 20;
  t1.net_sales = 400;
  t1.opening_cash = 100;
  t1.cash_sales_total = 530;
  t1.cash_refund_total = 30;
  t1.expected_cash = 600;
  t1.declared_cash = 450;
  t1.cash_variance = -150;
  t1.closed_by_name = "Asha";
  models::TerminalDaySummary t2;
  t2.terminal_id = "T2";
  t2.total_orders = 1;
  t2.gross_sales = 210;
  t2.vat_total = 10;
  t2.net_sales = 200;
  r.terminal_summaries = {t1, t2};
  return r;
}

TEST(ConsolidatedLayout, TwoTerminalsAtThirtyTwo) {
  ZoneFor zone("Asia/Kolkata");
  const std::string r(32, '-');
  EXPECT_EQ(build_consolidated_z_report("Cafe Ruby", two_terminals(), 32, kAt),
            "           Cafe Ruby\n" "     CONSOLIDATED Z-REPORT\n" "    Business Day: 05-03-2025\n"
            "    Terminals: 2 (1 closed)\n" + r +
                "\nORDER SUMMARY (ALL TERMINALS)\n"
                "Total Orders                   3\n"
                "Completed                      3\n"
                "Cancelled/Full Refunds         0\n" +
                r +
                "\nSALES SUMMARY\n"
                "Gross Sales            Rs.630.00\n"
                "  Subtotal             Rs.588.00\n"
                "  Tax                   Rs.30.00\n"
                "  Service Charge        Rs.12.00\n"
                "Less Tax               -Rs.30.00\n"
                "Discounts                Rs.0.00\n"
                "*** NET SALES ***      Rs.600.00\n" +
                r +
                "\nPAYMENT BREAKDOWN\n"
                "Cash                   Rs.500.00\n"
                "UPI                    Rs.130.00\n"
                "Net Received           Rs.630.00\n" +
                r +
                "\nCASH DRAWER SUMMARY\n"
                "Total Opening          Rs.100.00\n"
                "Cash Sales             Rs.530.00\n"
                "Cash Refunds           -Rs.30.00\n"
                "Total Expected         Rs.600.00\n"
                "Total Declared         Rs.450.00\n"
                "*** VARIANCE ***      -Rs.150.00\n" +
                r +
                "\nPER-TERMINAL BREAKDOWN\n\n"
                "--- T1 [CLOSED] ---\n"
                "Orders                         2\n"
                "Gross Sales            Rs.420.00\n"
                "Less Tax               -Rs.20.00\n"
                "Discounts                Rs.0.00\n"
                "Net Sales              Rs.400.00\n"
                "Expected Cash          Rs.600.00\n"
                "Declared Cash          Rs.450.00\n"
                "Variance              -Rs.150.00\n"
                "Closed by: Asha\n\n"
                "--- T2 [NOT SETTLED] ---\n"
                "Orders                         1\n"
                "Gross Sales            Rs.210.00\n"
                "Less Tax               -Rs.10.00\n"
                "Discounts                Rs.0.00\n"
                "Net Sales              Rs.200.00\n\n" +
                r + "\n   Printed: 05-03-2025 14:07\n");
}

// Three drawers: T1 closed and counted, T2 with an open Z and no count, T3
// with sales and no Z. By hand: each terminal's gross less its tax and
// discounts is its net (1,000 + 500 + 100 = 1,600, the restaurant's); the
// floats and cash movements make 1,580 expected (T1 1,100, T2 480); T1
// counted 1,090, so against T1's 1,100 the variance is -10, and T2's 480 is
// named as not declared.
models::ConsolidatedZReport three_drawers() {
  models::ConsolidatedZReport r;
  r.report_date = "2025-03-05";
  r.currency_symbol = "Rs.";
  r.total_orders = r.completed_orders = 9;
  r.gross_sales = 1888;
  r.subtotal = 1750;
  r.tax_total = 93;
  r.vat_total = 45;
  r.discount_total = 150;
  r.net_sales = 1600;
  // Two methods gave money back: 40 in cash and 60 by card, notes of 100
  // (tax 5) that came off the sales, one of them a bill's whole 20.40 with its
  // round-off of 0.40.
  r.payment_breakdown = R"({"cash":1300,"card":438})";
  r.payment_refund_breakdown = R"({"cash":40,"card":60})";
  r.refunds_off_sales_count = 2;
  r.refunds_off_sales_amount = 100;
  r.refund_tax_total = 5;
  r.refunds_off_sales_round_off = 0.4;
  r.net_after_refunds = 1505;
  r.tax_after_refunds = 133;
  r.total_opening_cash = 300;
  r.total_cash_sales = 1300;
  r.total_cash_refunds = 40;
  r.total_cash_in = 100;
  r.total_cash_out = 80;
  r.total_expected_cash = 1580;
  r.total_declared_cash = 1090;
  r.total_cash_variance = -10;
  r.terminals_count = 3;
  r.closed_terminals_count = 1;
  models::TerminalDaySummary t1;
  t1.terminal_id = "T1";
  t1.status = "closed";
  t1.total_orders = 5;
  t1.gross_sales = 1180;
  t1.tax_total = 50;
  t1.vat_total = 30;
  t1.discount_total = 100;
  t1.net_sales = 1000;
  t1.opening_cash = 200;
  t1.cash_sales_total = 900;
  t1.cash_refund_total = 40;
  t1.cash_in_total = 100;
  t1.cash_out_total = 60;
  t1.expected_cash = 1100;
  t1.declared_cash = 1090;
  t1.cash_variance = -10;
  models::TerminalDaySummary t2;
  t2.terminal_id = "T2";
  t2.status = "open";
  t2.total_orders = 3;
  t2.gross_sales = 590;
  t2.tax_total = 25;
  t2.vat_total = 15;
  t2.discount_total = 50;
  t2.net_sales = 500;
  t2.opening_cash = 100;
  t2.cash_sales_total = 400;
  t2.cash_out_total = 20;
  t2.expected_cash = 480;
  models::TerminalDaySummary t3;
  t3.terminal_id = "T3";
  t3.total_orders = 1;
  t3.gross_sales = 118;
  t3.tax_total = 18;
  t3.net_sales = 100;
  r.terminal_summaries = {t1, t2, t3};
  return r;
}

// The lines of one terminal's block, its heading to the empty line after it.
std::string terminal_block(const std::string& preview, const std::string& heading) {
  const auto from = preview.find(heading + "\n");
  if (from == std::string::npos) return "";
  return preview.substr(from, preview.find("\n\n", from) - from + 1);
}

TEST(ConsolidatedLayout, EverySectionAddsUpByItsSigns) {
  ZoneFor zone("Asia/Kolkata");
  for (std::size_t width : {32u, 48u}) {
    SCOPED_TRACE(width);
    const std::string p = build_consolidated_z_report("Cafe Ruby", three_drawers(), width, kAt);
    const auto sales = testing::adds_up(p, "SALES SUMMARY", "*** NET SALES ***");
    EXPECT_NEAR(sales.lines, sales.closing, 0.005) << p;
    EXPECT_NEAR(sales.closing, 1600, 0.005);
    // The notes come off the net before their tax and off the tax as tax.
    const auto notes = testing::adds_up(p, "CREDIT NOTES", "Net After Refunds");
    EXPECT_NEAR(notes.lines, notes.closing, 0.005) << p;
    EXPECT_NEAR(notes.closing, 1505, 0.005);
    EXPECT_NEAR(*amount_at_end(line_starting(p, "Tax  ")) + *amount_at_end(line_starting(p, "Tax Reversed")),
                *amount_at_end(line_starting(p, "Tax After Refunds")), 0.005)
        << p;
    // Each method less its refunds is its net, and the methods' nets are what
    // they kept between them.
    const auto paid = testing::section(p, "PAYMENT BREAKDOWN");
    const auto amount_of = [&](std::size_t i) { return amount_at_end(paid.at(i)).value_or(std::nan("")); };
    ASSERT_EQ(paid.size(), 9u) << p;
    EXPECT_EQ(paid[0].substr(0, 4), "Card");
    EXPECT_NEAR(amount_of(0) + amount_of(1), amount_of(2), 0.005) << p;
    EXPECT_EQ(paid[3].substr(0, 4), "Cash");
    EXPECT_NEAR(amount_of(3) + amount_of(4), amount_of(5), 0.005) << p;
    EXPECT_NEAR(amount_of(0) + amount_of(3), amount_of(6), 0.005) << p;  // Total Taken
    EXPECT_NEAR(amount_of(6) + amount_of(7), amount_of(8), 0.005) << p;  // less Total Refunded
    EXPECT_NEAR(amount_of(2) + amount_of(5), amount_of(8), 0.005) << p;
    EXPECT_NEAR(amount_of(8), 1638, 0.005);
    // The float and the cash movements reach the expected cash.
    const auto drawer = testing::adds_up(p, "CASH DRAWER SUMMARY", "Total Expected");
    EXPECT_NEAR(drawer.lines, drawer.closing, 0.005) << p;
    EXPECT_NEAR(drawer.closing, 1580, 0.005);
    // The count is set against the expected cash of the tills that counted.
    const auto declared = amount_at_end(line_starting(p, "Total Declared"));
    const auto undeclared = amount_at_end(line_starting(p, "Not Declared (T2)"));
    const auto variance = amount_at_end(line_starting(p, "*** VARIANCE ***"));
    ASSERT_TRUE(declared && undeclared && variance) << p;
    EXPECT_NEAR(*undeclared, -480, 0.005);
    EXPECT_NEAR(*declared - (drawer.closing + *undeclared), *variance, 0.005);
    EXPECT_NEAR(*variance, -10, 0.005);
    // Each terminal's gross reaches its net; a counted drawer its variance.
    double nets = 0;
    for (const char* heading : {"--- T1 [CLOSED] ---", "--- T2 [OPEN] ---", "--- T3 [NOT SETTLED] ---"}) {
      const std::string block = terminal_block(p, heading);
      const auto net = testing::adds_up(block, heading, "Net Sales");
      EXPECT_NEAR(net.lines, net.closing, 0.005) << heading << "\n" << block;
      nets += net.closing;
    }
    EXPECT_NEAR(nets, sales.closing, 0.005);
    const std::string t1 = terminal_block(p, "--- T1 [CLOSED] ---");
    EXPECT_NEAR(*amount_at_end(line_starting(t1, "Declared Cash")) - *amount_at_end(line_starting(t1, "Expected Cash")),
                *amount_at_end(line_starting(t1, "Variance")), 0.005);
  }
  // Every till counted: no line of what is not declared, and the count is set
  // against the whole expected cash.
  auto all = three_drawers();
  all.terminal_summaries[1].status = "closed";
  all.terminal_summaries[1].declared_cash = 480;
  all.terminal_summaries[1].cash_variance = 0;
  EXPECT_EQ(build_consolidated_z_report("Cafe Ruby", all, 48, kAt).find("Not Declared"), std::string::npos);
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
