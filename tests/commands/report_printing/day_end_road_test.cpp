// The day-end report's print and preview through the host.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class DayEndRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    // Two terminals' orders of the date, one of another date, a held and a
    // cancelled one; liquor on T2.
    start_reports(
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, food_subtotal, liquor_subtotal, "
        "tax_amount, cgst_amount, sgst_amount, vat_amount, service_charge, round_off, discount_amount, "
        "grand_total, business_date, terminal_id, created_at, updated_at) VALUES "
        "('o-1', 'B-1', 'dine_in', 'completed', 200, 200, 0, 10, 5, 5, 0, 0, 0, 10, 200, '2025-03-05', 'T1', "
        "'2025-03-05 10:00:00', '2025-03-05 10:00:00'),"
        "('o-2', 'B-2', 'dine_in', 'paid', 300, 0, 300, 0, 0, 0, 30, 15, -0.5, 0, 344.5, '2025-03-05', 'T2', "
        "'2025-03-05 11:00:00', '2025-03-05 11:00:00'),"
        "('o-3', 'B-3', 'takeaway', 'cancelled', 80, 80, 0, 4, 2, 2, 0, 0, 0, 0, 84, '2025-03-05', 'T1', "
        "'2025-03-05 12:00:00', '2025-03-05 12:00:00'),"
        "('o-4', 'B-4', 'takeaway', 'held', 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 50, '2025-03-05', 'T1', "
        "'2025-03-05 12:30:00', '2025-03-05 12:30:00'),"
        "('o-5', 'B-5', 'takeaway', 'completed', 999, 999, 0, 0, 0, 0, 0, 0, 0, 0, 999, '2025-03-04', 'T1', "
        "'2025-03-05 01:00:00', '2025-03-05 01:00:00');"
        "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
        "('p-1', 'o-1', 200, 'cash', 'completed', '2025-03-05 10:05:00'),"
        "('p-2', 'o-2', 344.5, 'wallet', 'completed', '2025-03-05 11:05:00'),"
        "('p-3', 'o-2', 10, 'card', 'cancelled', '2025-03-05 11:04:00');"
        "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
        "tax_amount, display_order) VALUES "
        "('t-1', 'o-1', 'ST', 'State Tax', 5, 200, 10, 1), ('t-2', 'o-2', 'LV', 'Liquor Levy', 10, 300, 30, 2);");
  }
};

TEST_F(DayEndRoad, PreviewCountsEveryTerminalOfTheDate) {
  const auto lines = preview("preview_day_end_report", R"(,"date":"2025-03-05","paperWidth":"width58mm")");
  const std::string r(32, '-');
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
            (std::vector<std::string>{"         My Restaurant", "         DAY END REPORT", "    Business Day: 05-03-2025", r,
                                      "ORDER SUMMARY", "Total Orders                   3",
                                      "Completed                      2", "Cancelled/Full Refunds         1",
                                      "Held                           1", "Open (not in total)            1", r,
                                      "SALES SUMMARY",
                                      "Gross Sales            Rs.554.50", "  Food & Beverages     Rs.210.00",
                                      "    Subtotal           Rs.200.00", "    CGST                 Rs.5.00",
                                      "    SGST                 Rs.5.00", "  Alcoholic Drinks     Rs.330.00",
                                      "    Subtotal           Rs.300.00", "    VAT                 Rs.30.00",
                                      "  Service Charge        Rs.15.00", "  Round Off             -Rs.0.50", "Less Tax               -Rs.40.00",
                                      "Discounts              -Rs.10.00", "  Staff/Manual         -Rs.10.00", r,
                                      "*** NET SALES ***      Rs.504.50", r, "PAYMENT BREAKDOWN",
                                      "Cash                   Rs.200.00", "Wallet                 Rs.344.50",
                                      "Net Received           Rs.544.50", r}));
  expect_printed_line(lines, 32);

  // Outside GST the order tax breakdown gives the lines.
  exec("UPDATE settings SET tax_regime = 'simple_vat'");
  const auto vat = preview("preview_day_end_report", R"(,"date":"2025-03-05")");
  EXPECT_TRUE(has(vat, "  Tax                                   Rs.40.00"));
  EXPECT_TRUE(has(vat, "    State Tax" + std::string(27, ' ') + "Rs.10.00"));
  EXPECT_TRUE(has(vat, "    Liquor Levy" + std::string(25, ' ') + "Rs.30.00"));
  expect_printed_line(vat, 48);

  // A date without orders is a report of zeros, never an error.
  const auto empty = preview("preview_day_end_report", R"(,"date":"2025-03-09")");
  EXPECT_TRUE(has(empty, "Total Orders                                   0"));
}

TEST_F(DayEndRoad, Print) {
  expect_frame_refusals("print_day_end_report", R"(,"date":"2025-03-05")", "report:export");
  EXPECT_EQ(call("preview_day_end_report", R"(,"date":"2025-03-05")", token_),
            std::make_pair(400u, std::string(R"("Permission denied: report:export permission required")")));
  expect_paper(print_to_loopback("print_day_end_report", R"(,"date":"2025-03-05")", "width58mm"), 30);
  expect_unreachable("print_day_end_report", R"(,"date":"2025-03-05")", "Day-end report print failed: ");
}

}  // namespace
}  // namespace tavolyn::print_commands
