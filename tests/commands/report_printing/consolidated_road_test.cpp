// The consolidated Z report's print and preview through the host, on the
// primary and elsewhere.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class ConsolidatedRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');"
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, "
        "terminal_id, created_at, updated_at) VALUES "
        "('o-1', 'B-1', 'takeaway', 'completed', 400, 400, '2025-03-05', 'T1', '2025-03-05 10:00:00', "
        "'2025-03-05 10:00:00'),"
        "('o-2', 'B-2', 'takeaway', 'completed', 200, 200, '2025-03-05', 'T2', '2025-03-05 11:00:00', "
        "'2025-03-05 11:00:00');"
        "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
        "('p-1', 'o-1', 400, 'cash', 'completed', '2025-03-05 10:05:00'),"
        "('p-2', 'o-2', 200, 'upi', 'completed', '2025-03-05 11:05:00');"
        "INSERT INTO z_reports (id, report_date, terminal_id, status, total_orders, completed_orders, gross_sales, "
        "net_sales, payment_breakdown, opening_cash, expected_cash, declared_cash, cash_variance, closed_by_name, "
        "created_at) VALUES ('z-1', '2025-03-05', 'T1', 'closed', 1, 1, 400, 400, '{\"cash\":400}', 0, 400, 390, "
        "-10, 'Asha', '2025-03-05 23:00:00');");
  }
};

TEST_F(ConsolidatedRoad, PreviewShowsEveryTerminal) {
  const auto lines = preview("preview_consolidated_z_report", R"(,"date":"2025-03-05")");
  for (const char* line : {"             CONSOLIDATED Z-REPORT", "            Terminals: 2 (1 closed)",
                           "--- T1 [CLOSED] ---", "--- T2 [NOT SETTLED] ---", "Closed by: Asha"}) {
    EXPECT_TRUE(has(lines, line)) << line;
  }
  expect_printed_line(lines, 48);
  const auto narrow = preview("preview_consolidated_z_report", R"(,"date":"2025-03-05","paperWidth":"width58mm")");
  EXPECT_TRUE(has(narrow, std::string(32, '-')));
  expect_printed_line(narrow, 32);
}

// T1's Z worked out and closed through the host, T2's open: the drawer lines
// of the consolidated print are the stored Zs' and reach the expected cash by
// their signs, and the count is set against the drawers that were counted.
// By hand: T1 100 of float, 450 handed over for the 400 bill (50 change), 25
// paid in and 30 paid out: 495, of which 490 counted; T2's day is still open,
// and its line is its drawer as it stands (not its stale open Z): a float of
// 50 and the 200 bill paid in cash, 250.
TEST_F(ConsolidatedRoad, TheDrawersAddUpFromTheStoredZs) {
  exec("DELETE FROM z_reports;"
       "UPDATE payments SET received_amount = 450, change_amount = 50 WHERE id = 'p-1';"
       "INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, business_date) "
       "VALUES ('s-1', 'user-mgr-1', 'Asha', '2025-03-05 09:00:00', 100, 'closed', 'T1', '2025-03-05');"
       "INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, business_date, "
       "created_at) VALUES ('ce-1', 'cash_in', 25, 'Change', 'user-mgr-1', 'Asha', 'T1', '2025-03-05', "
       "'2025-03-05 12:00:00'), ('ce-2', 'cash_out', 30, 'Milk', 'user-mgr-1', 'Asha', 'T1', '2025-03-05', "
       "'2025-03-05 13:00:00');"
       "INSERT INTO z_reports (id, report_date, terminal_id, status, opening_cash, cash_sales_total, expected_cash, "
       "declared_cash, cash_variance, created_at) VALUES ('z-2', '2025-03-05', 'T2', 'open', 0, 0, 0, 0, 0, "
       "'2025-03-05 10:00:00');"
       "UPDATE payments SET payment_method = 'cash' WHERE id = 'p-2';"
       "INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, business_date) "
       "VALUES ('s-2', 'user-mgr-2', 'Ravi', '2025-03-05 09:30:00', 50, 'open', 'T2', '2025-03-05');");
  ASSERT_EQ(call("generate_z_report", R"(,"date":"2025-03-05")").first, 200u);
  const auto closed = call("close_z_report", R"(,"date":"2025-03-05","input":{"declaredCash":490})");
  ASSERT_EQ(closed.first, 200u) << closed.second;
  std::string text;
  for (const auto& line : preview("preview_consolidated_z_report", R"(,"date":"2025-03-05")")) text += line + "\n";
  const auto drawer = printing::testing::adds_up(text, "CASH DRAWER SUMMARY", "Total Expected");
  EXPECT_NEAR(drawer.lines, drawer.closing, 0.005) << text;
  EXPECT_NEAR(drawer.closing, 745, 0.005) << text;
  const auto at = [&](const std::string& start) {
    return printing::testing::amount_at_end(printing::testing::line_starting(text, start)).value_or(std::nan(""));
  };
  EXPECT_NEAR(at("Not Declared (T2)"), -250, 0.005) << text;
  EXPECT_NEAR(at("Total Declared") - (drawer.closing + at("Not Declared (T2)")), at("*** VARIANCE ***"), 0.005);
  EXPECT_NEAR(at("*** VARIANCE ***"), -5, 0.005) << text;
}

TEST_F(ConsolidatedRoad, RefusalsInOrder) {
  // The waiter lacks the permission; that comes before the terminal's role.
  exec("UPDATE terminal_config SET role = 'client'");
  EXPECT_EQ(call("print_consolidated_z_report", R"(,"date":"2025-03-05")", token_),
            std::make_pair(400u, std::string(R"("Permission denied: manage:billing permission required")")));
  for (const char* command : {"print_consolidated_z_report", "preview_consolidated_z_report"}) {
    EXPECT_EQ(call(command, R"(,"date":"2025-03-05")"),
              std::make_pair(400u, std::string(R"("This feature is only available on the Primary terminal")")));
  }
  exec("UPDATE terminal_config SET role = 'primary'");
  EXPECT_EQ(call("print_consolidated_z_report", R"(,"date":"2025-03-05")"),
            std::make_pair(400u, std::string(R"("Printer not configured: Bill printer not configured")")));
  exec("UPDATE settings SET printer_bill = '127.0.0.1:9'");
  EXPECT_EQ(call("print_consolidated_z_report", R"(,"date":"05-03-2025")"),
            std::make_pair(400u, std::string(R"("Invalid date format. Use YYYY-MM-DD")")));
  EXPECT_EQ(call("preview_consolidated_z_report", R"(,"date":"2999-01-01")"),
            std::make_pair(400u, std::string(R"("Cannot generate reports for future dates")")));
  EXPECT_TRUE(printers_->calls().empty());
}

TEST_F(ConsolidatedRoad, PrintsAtThePapersColumns) {
  for (const auto& [paper, columns] : {std::pair{"width58mm", 30u}, {"width80mm", 46u}}) {
    SCOPED_TRACE(paper);
    const auto job = print_to_loopback("print_consolidated_z_report", R"(,"date":"2025-03-05")", paper);
    expect_paper(job, columns);
    EXPECT_NE(job.find("--- T2 [NOT SETTLED] ---\n"), std::string::npos);
    // No print styles: only the opening bytes, text and the cut.
    EXPECT_EQ(job.find("\x1B\x45"), std::string::npos);
  }
  expect_unreachable("print_consolidated_z_report", R"(,"date":"2025-03-05")",
                     "Consolidated Z-report print failed: ");
}

}  // namespace
}  // namespace tavolyn::print_commands
