// The cash declaration and the shift close report through the host.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class DrawerReportsRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby' WHERE id = 1;"
        "INSERT INTO cash_declarations (id, declaration_date, terminal_id, denominations, declared_total, "
        "expected_cash, variance, notes, created_by) VALUES "
        "('cd-1', '2025-03-05', 'T1', '{\"100\":3,\"2000\":1,\"500\":4}', 4300, 9999, 9999, 'short', 'Asha'),"
        "('cd-2', '2025-03-05', 'T2', '{\"10\":1}', 10, 0, 0, NULL, 'Ravi'),"
        "('cd-3', '2025-03-06', 'T1', '[{\"label\":\"Coins\",\"count\":7,\"subtotal\":35},"
        "{\"label\":\"500\",\"count\":2.5,\"subtotal\":1250}]', 35, 0, 0, NULL, NULL);"
        "INSERT INTO shifts (id, user_id, user_name, start_at, end_at, opening_cash, closing_cash, expected_cash, "
        "cash_variance, status, terminal_id, business_date) VALUES "
        "('s-1', 'user-mgr-1', 'Asha', '2025-03-05 09:00:12', '2025-03-05 17:30:45', 100, 4790, 4780, 10, 'closed', "
        "'T1', '2025-03-05'),"
        "('s-open', 'user-mgr-1', 'Asha', '2025-03-06 09:00:00', NULL, 50, NULL, NULL, NULL, 'open', NULL, "
        "'2025-03-06');"
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
        "discount_amount, grand_total, business_date, terminal_id, shift_id, created_at, updated_at) VALUES "
        "('o-1', 'B-1', 'takeaway', 'completed', 5000, 250, 125, 125, 40, 5210, '2025-03-05', 'T1', 's-1', "
        "'2025-03-05 10:00:00', '2025-03-05 10:00:00'),"
        "('o-2', 'B-2', 'takeaway', 'cancelled', 100, 0, 0, 0, 0, 100, '2025-03-05', 'T1', 's-1', "
        "'2025-03-05 11:00:00', '2025-03-05 11:00:00'),"
        "('o-3', 'B-3', 'takeaway', 'completed', 300, 0, 0, 0, 0, 300, '2025-03-04', 'T1', NULL, "
        "'2025-03-04 11:00:00', '2025-03-04 11:00:00');"
        // A line's own discount of 15 on o-1, which the shift's discounts hold beside the bill's 40.
        "INSERT INTO categories (id, name) VALUES ('cat-d1', 'Mains');"
        "INSERT INTO menu_items (id, category_id, name, price) VALUES ('mi-d1', 'cat-d1', 'Thali', 5015);"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
        "discount_amount, status, created_at) VALUES ('oi-1', 'o-1', 'mi-d1', 'Thali', 1, 5015, 5, 5000, 15, "
        "'served', '2025-03-05 10:00:00');"
        "INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, "
        "created_at) VALUES "
        "('p-1', 'o-1', 5000, 'cash', 'completed', 5000, 120, '2025-03-05 10:05:00'),"
        "('p-2', 'o-1', 210, 'upi', 'completed', NULL, NULL, '2025-03-05 10:05:00'),"
        "('p-3', 'o-1', 100, 'cash', 'cancelled', NULL, NULL, '2025-03-05 10:04:00'),"
        // Another day's bill, paid before the shift opened: none of its drawer's.
        "('p-4', 'o-3', 300, 'cash', 'completed', NULL, NULL, '2025-03-04 12:00:00');"
        "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
        "created_at) VALUES ('r-1', 'p-1', 'o-1', 200, 'spilt', 'cash', 'completed', '2025-03-05 10:30:00'),"
        "('r-2', 'p-2', 'o-1', 10, 'spilt', 'upi', 'completed', '2025-03-05 10:30:00'),"
        "('r-3', 'p-1', 'o-1', 70, 'spilt', 'card', 'pending', '2025-03-05 10:30:00');");
  }
};

TEST_F(DrawerReportsRoad, CashDeclarationPreviewReadsThisTerminalsCount) {
  exec("UPDATE settings SET bill_paper_width = 'width58mm'");
  const auto lines = preview("preview_cash_declaration", R"(,"date":"2025-03-05")");
  const std::string r(32, '-');
  // The screen's face-value form, one line a face value, highest first. The
  // count is of the whole drawer, set against the Z's expected cash: the
  // float of 100, 5,000 taken less 120 of change, less the 200 refunded.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 1),
            (std::vector<std::string>{r, "DENOMINATIONS", "2000 x 1              Rs.2000.00",
                                      "500 x 4               Rs.2000.00", "100 x 3                Rs.300.00", r,
                                      "*** DECLARED ***      Rs.4300.00", "Expected Cash         Rs.4780.00",
                                      "*** VARIANCE ***      -Rs.480.00", r, "Notes: short", r,
                                      "Declared by: Asha", r}));
  EXPECT_EQ(lines[0], "           Cafe Ruby");
  expect_printed_line(lines, 32);

  // The stored array form stays readable; a fractional count gives no line.
  exec("UPDATE settings SET bill_paper_width = 'width80mm'");
  const auto stored = preview("preview_cash_declaration", R"(,"date":"2025-03-06")");
  EXPECT_TRUE(has(stored, "Coins x 7" + std::string(31, ' ') + "Rs.35.00"));
  EXPECT_FALSE(has(stored, "Notes: "));
  expect_printed_line(stored, 48);
  // No declaration: nothing declared against the day's expected cash.
  const auto none = preview("preview_cash_declaration", R"(,"date":"2025-03-07")");
  EXPECT_FALSE(has(none, "DENOMINATIONS"));
  EXPECT_TRUE(has(none, "*** DECLARED ***                         Rs.0.00"));
}

TEST_F(DrawerReportsRoad, CashDeclarationPrint) {
  expect_frame_refusals("print_cash_declaration", R"(,"date":"2025-03-05")", "report:export");
  const auto job = print_to_loopback("print_cash_declaration", R"(,"date":"2025-03-05")", "width58mm");
  expect_paper(job, 30);
  EXPECT_NE(job.find("2000 x 1            Rs.2000.00\n500 x 4"), std::string::npos) << job;
  expect_unreachable("print_cash_declaration", R"(,"date":"2025-03-05")", "Cash declaration print failed: ");
}

TEST_F(DrawerReportsRoad, ShiftClosePreviewOfAClosedShift) {
  const auto lines = preview("preview_shift_close_report", R"(,"shiftId":"s-1","paperWidth":"width58mm")");
  const std::string r(32, '-');
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
            (std::vector<std::string>{"           Cafe Ruby", "       SHIFT CLOSE REPORT", "          Staff: Asha",
                                      "05-03-2025 09:00 to 05-03-2025 17:30", "          Terminal: T1", r,
                                      "ORDER SUMMARY", "Total Orders                   2",
                                      "Completed                      1", "Cancelled/Full Refunds         1",
                                      // The pending refund has given nothing back yet.
                                      "Refund Amount          Rs.210.00", r, "SALES SUMMARY",
                                      "Gross Sales           Rs.5265.00", "Less Tax              -Rs.250.00",
                                      "  CGST                -Rs.125.00", "  SGST                -Rs.125.00",
                                      "Discounts              -Rs.55.00", r, "*** NET SALES ***     Rs.4960.00", r,
                                      // Each method beside what its refunds paid back by it.
                                      "PAYMENT BREAKDOWN", "Cash                  Rs.5000.00",
                                      "  Refunded            -Rs.200.00", "  Net                 Rs.4800.00",
                                      "UPI                    Rs.210.00", "  Refunded             -Rs.10.00",
                                      "  Net                  Rs.200.00", "Total Taken           Rs.5210.00",
                                      "Total Refunded        -Rs.210.00", "Net Received          Rs.5000.00", r,
                                      "CASH RECONCILIATION",
                                      "Opening Cash           Rs.100.00", "Cash Sales            Rs.4880.00",
                                      "Cash Refunds          -Rs.200.00", "Expected Cash         Rs.4780.00",
                                      "Actual Cash           Rs.4790.00", "*** VARIANCE ***        Rs.10.00", r}));
  expect_printed_line(lines, 32);
}

// The shift closed through the host, its expected cash worked out by the
// close: the print's drawer lines reach it by their signs, and the count's
// variance is the count less it. By hand: 50 of float, 700 handed over for a
// 650 bill (50 change), 40 of it refunded in cash, 25 paid in and 60 paid out
// leave 625; 630 counted is 5 over.
TEST_F(DrawerReportsRoad, AShiftClosedByTheHostPrintsADrawerThatAddsUp) {
  exec("INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, "
       "discount_amount, grand_total, business_date, terminal_id, shift_id, created_at, updated_at) VALUES "
       "('o-9', 'B-9', 'takeaway', 'completed', 640, 30, 15, 15, 20, 650, '2025-03-06', 'T1', 's-open', "
       "'2025-03-06 10:00:00', '2025-03-06 10:00:00');"
       "INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, "
       "created_at) VALUES ('p-9', 'o-9', 650, 'cash', 'completed', 700, 50, '2025-03-06 10:05:00');"
       "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
       "created_at) VALUES ('r-9', 'p-9', 'o-9', 40, 'cold', 'cash', 'completed', '2025-03-06 10:30:00');"
       "INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, created_at, business_date) "
       "VALUES ('ce-in', 'cash_in', 25, 'Float', 'user-mgr-1', 'Asha', '2025-03-06 11:00:00', '2025-03-06'),"
       "('ce-out', 'cash_out', 60, 'Milk', 'user-mgr-1', 'Asha', '2025-03-06 12:00:00', '2025-03-06')");
  const auto [status, body] = call("close_shift", R"(,"shiftId":"s-open","input":{"closingCash":630})");
  ASSERT_EQ(status, 200u) << body;
  std::string text;
  for (const auto& line : preview("preview_shift_close_report", R"(,"shiftId":"s-open","paperWidth":"width80mm")")) {
    text += line + "\n";
  }
  const auto drawer = printing::testing::adds_up(text, "CASH RECONCILIATION", "Expected Cash");
  EXPECT_NEAR(drawer.lines, drawer.closing, 0.005) << text;
  EXPECT_NEAR(drawer.closing, 625, 0.005) << text;
  const auto at = [&](const std::string& start) {
    return printing::testing::amount_at_end(printing::testing::line_starting(text, start)).value_or(std::nan(""));
  };
  EXPECT_NEAR(at("Actual Cash") - drawer.closing, at("*** VARIANCE ***"), 0.005) << text;
  EXPECT_NEAR(at("*** VARIANCE ***"), 5, 0.005);
  const auto sales = printing::testing::adds_up(text, "SALES SUMMARY", "*** NET SALES ***");
  EXPECT_NEAR(sales.lines, sales.closing, 0.005) << text;
  EXPECT_NEAR(sales.closing, 620, 0.005) << text;
}

TEST_F(DrawerReportsRoad, ShiftCloseNeedsOnlyASession) {
  // The waiter has no report permission, and needs none.
  auto [status, body] = call("preview_shift_close_report", R"(,"shiftId":"s-open")", token_);
  ASSERT_EQ(status, 200u) << body;
  const auto lines = road::text_lines(road::json_text(body));
  ASSERT_GT(lines.size(), 4u);
  // Still open: it ends now.
  EXPECT_EQ(lines[3].substr(0, 26), "      06-03-2025 09:00 to ");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Total Orders                                   0"), 1);
  EXPECT_EQ(call("preview_shift_close_report", R"(,"shiftId":"s-404")"),
            std::make_pair(400u, std::string(R"("Shift not found: s-404")")));
  EXPECT_EQ(call("print_shift_close_report", R"(,"shiftId":"s-404")", token_),
            std::make_pair(400u, std::string(R"("Printer not configured: Bill printer not configured")")));
  EXPECT_EQ(call("print_shift_close_report", R"(,"shiftId":"s-1")", "no-such-token"),
            std::make_pair(400u, std::string(R"("Invalid or expired session")")));
  const auto job = print_to_loopback("print_shift_close_report", R"(,"shiftId":"s-1")", "width80mm");
  expect_paper(job, 46);
  exec("UPDATE settings SET printer_bill = '127.0.0.1:9'");
  EXPECT_EQ(call("print_shift_close_report", R"(,"shiftId":"s-404")", token_),
            std::make_pair(400u, std::string(R"("Shift not found: s-404")")));
  expect_unreachable("print_shift_close_report", R"(,"shiftId":"s-1")", "Shift close report print failed: ");
}

}  // namespace
}  // namespace tavolyn::print_commands
