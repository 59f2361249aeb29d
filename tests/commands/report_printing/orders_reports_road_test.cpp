// The delivery platforms' report, purchase orders and customer credit
// through the host.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class AggregatorReportRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, "
        "created_at, updated_at) VALUES "
        "('o-a1', 'B-1', 'delivery', 'completed', 500, 525, '2025-03-02', '2025-03-02 10:00:00', "
        "'2025-03-02 10:00:00'),"
        "('o-a2', 'B-2', 'dine_in', 'completed', 200, 210, '2025-03-03', '2025-03-03 10:00:00', "
        "'2025-03-03 10:00:00'),"
        "('o-a3', 'B-3', 'delivery', 'cancelled', 300, 315, '2025-03-03', '2025-03-03 11:00:00', "
        "'2025-03-03 11:00:00'),"
        "('o-a4', 'B-4', 'takeaway', 'cancelled', 100, 105, '2025-03-04', '2025-03-04 11:00:00', "
        "'2025-03-04 11:00:00'),"
        "('o-a5', 'B-5', 'delivery', 'completed', 900, 945, '2025-03-09', '2025-03-09 11:00:00', "
        "'2025-03-09 11:00:00'),"
        "('o-a6', 'B-6', 'delivery', 'cancelled', 50, 50, '2025-03-05', '2025-03-05 11:00:00', "
        "'2025-03-05 11:00:00'),"
        "('o-a7', 'B-7', 'delivery', 'completed', 70, 70, '2025-03-05', '2025-03-05 11:00:00', "
        "'2025-03-05 11:00:00');"
        "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission) "
        "VALUES ('ag-1', 'o-a1', 'zomato', 'z1', 'delivered', 75), ('ag-2', 'o-a2', 'zomato', 'z2', 'delivered', "
        "NULL), ('ag-3', 'o-a3', 'zomato', 'z3', 'cancelled', 45), ('ag-4', 'o-a4', 'swiggy', 's4', 'cancelled', "
        "10), ('ag-5', 'o-a5', 'swiggy', 's5', 'delivered', 90), ('ag-6', 'o-a6', 'swiggy', 's6', 'cancelled', 5);"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
        "status, created_at) VALUES "
        "('oi-a1', 'o-a1', 'item-5', 'Butter Chicken', 2, 350, 5, 700, 'served', '2025-03-02 10:00:00'),"
        "('oi-a2', 'o-a1', 'item-22', 'Butter Naan', 4, 60, 5, 240, 'cancelled', '2025-03-02 10:00:00'),"
        "('oi-a3', 'o-a2', 'item-5', 'Butter Chicken', 1, 350, 5, 350, 'served', '2025-03-03 10:00:00'),"
        "('oi-a4', 'o-a3', 'item-22', 'Butter Naan', 10, 60, 5, 600, 'served', '2025-03-03 11:00:00'),"
        "('oi-a5', 'o-a7', 'item-22', 'Butter Naan', 9, 60, 5, 540, 'served', '2025-03-05 11:00:00');");
  }
};

TEST_F(AggregatorReportRoad, PreviewPerPlatformWithTheNineFiveSplit) {
  const auto lines = preview("preview_aggregator_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05")");
  const std::string r(48, '-');
  const std::vector<std::string> expected{
      "SUMMARY",
      "Total Orders                                   5",
      "Total Revenue                          Rs.735.00",
      "Cancelled                                      3",
      "Avg Order Value                        Rs.367.50",
      r,
      "PLATFORM BREAKDOWN",
      "zomato",
      "  Orders                                       3",
      "  Revenue                              Rs.735.00",
      "  Commission                           -Rs.75.00",
      "  Net                                  Rs.660.00",
      "  Cancelled                                    1",
      "swiggy",
      "  Orders                                       2",
      "  Revenue                                Rs.0.00",
      "  Commission                             Rs.0.00",
      "  Net                                    Rs.0.00",
      "  Cancelled                                    2",
      r,
      "GST SECTION 9(5)",
      "swiggy",
      "zomato",
      "  Exempt                           1 / Rs.500.00",
      "  Collected                        1 / Rs.200.00",
      r,
      "CANCELLATIONS",
      "swiggy                             2 / Rs.155.00",
      "zomato                             1 / Rs.315.00",
      r,
      "TOP ITEMS",
      "Butter Naan (zomato)                           4",
      "Butter Chicken (zomato)                        3",
      r,
  };
  ASSERT_GT(lines.size(), 4 + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 4 + expected.size()), expected);
  EXPECT_EQ(lines.size(), 5 + expected.size());
  // An order without its platform row is none of the platforms'.
  EXPECT_FALSE(has(lines, "Butter Naan (zomato)                           13"));
}

TEST_F(AggregatorReportRoad, TopItemsStopAtTenOverAllPlatforms) {
  std::string sql =
      "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
      "status, created_at) VALUES ";
  for (int i = 1; i <= 11; ++i) {
    sql += std::string(i > 1 ? "," : "") + "('oi-t" + std::to_string(i) + "', '" + (i % 2 ? "o-a1" : "o-a2") +
           "', 'item-" + std::to_string(10 + i) + "', 'x', " + std::to_string(20 + i) +
           ", 1, 5, 1, 'served', '2025-03-02 10:00:00')";
  }
  exec(sql + ",('oi-t99', 'o-a3', 'item-30', 'x', 99, 1, 5, 1, 'served', '2025-03-03 10:00:00')");
  const auto lines = preview("preview_aggregator_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05")");
  const auto top = std::find(lines.begin(), lines.end(), "TOP ITEMS");
  ASSERT_NE(top, lines.end());
  const auto end = std::find(top, lines.end(), std::string(48, '-'));
  // Thirteen item rows; the cancelled order's 99 count nowhere.
  EXPECT_EQ(end - top - 1, 10);
  EXPECT_EQ(*(top + 1), "Shahi Paneer (zomato)                         31");
  EXPECT_EQ(*(end - 1), "Mutton Seekh Kebab (zomato)                   22");
  EXPECT_FALSE(has(lines, "Butter Chicken (zomato)                        3"));
  for (auto it = top; it != end; ++it) EXPECT_EQ(it->find("Veg Pulao"), std::string::npos);
}

TEST_F(AggregatorReportRoad, PrintAndItsRefusals) {
  const std::string range = R"(,"startDate":"2025-03-01","endDate":"2025-03-05")";
  expect_paper(print_to_loopback("print_aggregator_report", range, "width58mm"), 30);
  expect_unreachable("print_aggregator_report", range, "Aggregator report print failed: ");
  expect_frame_refusals("print_aggregator_report", range, "report:export");
  const auto none = preview("preview_aggregator_report", R"(,"startDate":"2025-03-05","endDate":"2025-03-01","paperWidth":"width58mm")");
  EXPECT_EQ(none.size(), 11u);
  EXPECT_TRUE(has(none, "Avg Order Value          Rs.0.00"));
}

class PurchaseOrderRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET address = '12 MG Road, Pune', phone = NULL WHERE id = 1;"
        "INSERT INTO suppliers (id, name, contact_person, phone, gst_number, is_active) VALUES "
        "('sup-p1', 'Agro Foods', 'Mr Shah', NULL, '27AAACA1234A1Z5', 0);"
        "INSERT INTO stock_items (id, name, unit, cost_per_unit) VALUES ('stk-rice', 'Basmati Rice', 'kg', 42.5);"
        "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, subtotal, "
        "tax_amount, discount_amount, total, notes) VALUES "
        "('po-1', 'PO-0007', 'sup-p1', 'draft', '2025-03-04', NULL, 485, 0, 9.25, 475.75, 'Before noon'),"
        "('po-2', 'PO-0008', 'sup-p1', 'cancelled', '2025-03-04', '2025-03-08', 10, 0, 0, 10, NULL),"
        "('po-4', 'PO-0010', 'sup-p1', 'Cancelled', '2025-03-04', NULL, 10, 0, 0, 10, '');"
        "INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, unit_cost, "
        "total_cost) VALUES ('poi-9', 'po-1', 'stk-rice', 10, 42.5, 425),"
        "('poi-2', 'po-2', 'stk-rice', 1, 10, 10);"
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, unit_cost, "
        "total_cost) VALUES ('poi-10', 'po-1', 'stk-gone', 2, 30, 60);"
        "INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, total) VALUES "
        "('po-3', 'PO-0009', 'sup-gone', 'submitted', '2025-03-05', 0);"
        "PRAGMA foreign_keys = ON;");
  }
};

TEST_F(PurchaseOrderRoad, PreviewWithUnknownItemAndTheSuppliersRows) {
  const auto lines = preview("preview_purchase_order", R"(,"poId":"po-1")");
  const std::string r(48, '-');
  const std::vector<std::string> expected{
      "                 My Restaurant",
      "                12 MG Road, Pune",
      r,
      "                 PURCHASE ORDER",
      "                  ** DRAFT **",
      r,
      "PO #:                                    PO-0007",
      "Date:                                 04-03-2025",
      "Status:                                    DRAFT",
      r,
      "Supplier:                             Agro Foods",
      "Contact:                                 Mr Shah",
      "GST:                             27AAACA1234A1Z5",
      r,
      "ITEMS",
      r,
      // Lines by id as text: "poi-10" before "poi-9".
      "Unknown Item",
      "  2.00  x Rs.30.00                    = Rs.60.00",
      "Basmati Rice",
      "  10.00 kg x Rs.42.50                = Rs.425.00",
      r,
      "Subtotal:                              Rs.485.00",
      "Discount:                               -Rs.9.25",
      r,
      "*** TOTAL ***                          Rs.475.75",
      r,
      "Notes: Before noon",
      r,
  };
  ASSERT_EQ(lines.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
  const auto unknown = preview("preview_purchase_order", R"(,"poId":"po-3","paperWidth":"width58mm")");
  EXPECT_TRUE(has(unknown, "Supplier:       Unknown Supplier"));
  EXPECT_TRUE(has(unknown, "Status:                SUBMITTED"));
  EXPECT_FALSE(has(unknown, "** DRAFT **"));
}

TEST_F(PurchaseOrderRoad, CancelledOrdersPreviewButNeverPrint) {
  exec("UPDATE settings SET printer_bill = NULL");
  EXPECT_EQ(call("print_purchase_order", R"(,"poId":"po-2")"),
            std::make_pair(400u, std::string(R"("Cannot print a cancelled purchase order")")));
  EXPECT_TRUE(has(preview("preview_purchase_order", R"(,"poId":"po-2")"), "Status:                                CANCELLED"));
  // Only the exact stored text refuses; the printer is looked at next.
  EXPECT_EQ(call("print_purchase_order", R"(,"poId":"po-4")"),
            std::make_pair(400u, std::string(R"("Printer not configured: Bill printer not configured")")));
  for (const char* command : {"print_purchase_order", "preview_purchase_order"}) {
    EXPECT_EQ(call(command, R"(,"poId":"po-404")"), std::make_pair(400u, std::string(R"("Purchase order not found")")));
    EXPECT_EQ(call(command, R"(,"poId":"po-1")", token_),
              std::make_pair(400u, std::string(R"("Permission denied: purchase_order:manage permission required")")));
  }
}

TEST_F(PurchaseOrderRoad, PrintsToTheBillPrinter) {
  const std::string job = print_to_loopback("print_purchase_order", R"(,"poId":"po-1")", "width58mm");
  expect_paper(job, 30, {"Notes: Before noon"});
  const auto lines = printing::testing::paper_lines(printing::Document(job.begin(), job.end()));
  EXPECT_TRUE(has(lines, "** DRAFT **"));
  EXPECT_TRUE(has(lines, "TOTAL:               Rs.475.75"));
  expect_unreachable("print_purchase_order", R"(,"poId":"po-1")", "Purchase order print failed: ");
}

class CreditPrintRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET default_credit_limit = NULL WHERE id = 1;"
        "INSERT INTO customers (id, phone, name, credit_balance, credit_limit) VALUES "
        "('c-1', '9800000001', 'Asha Rao', 800, 550), ('c-2', '9800000002', 'Vikram', 0, NULL);"
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, "
        "created_at, updated_at) VALUES ('o-c1', 'B-42', 'dine_in', 'completed', 1200, 1200, '2025-03-02', "
        "'2025-03-02 13:05:00', '2025-03-02 13:05:00');"
        "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
        "payment_method, notes, created_at) VALUES "
        "('t-0', 'c-1', 'charge', 100, 100, NULL, NULL, NULL, '2025-02-01 10:00:00'),"
        "('t-1', 'c-1', 'charge', 1200, 1300, 'o-c1', NULL, NULL, '2025-03-02 13:05:00'),"
        "('t-2', 'c-1', 'payment', -500, 800, NULL, 'cash', 'cash', '2025-03-10 18:40:00');");
  }
};

TEST_F(CreditPrintRoad, StatementPrintsToALoopbackPrinterWithASessionAlone) {
  printing::testing::ZoneFor zone("UTC");
  road::LoopbackPrinter printer;
  exec("UPDATE settings SET printer_bill = '" + printer.address() + "'");
  EXPECT_EQ(call("print_credit_statement", R"(,"customerId":"c-1","startDate":"2025-03-01","endDate":"2025-03-31")",
                 token_),
            std::make_pair(200u, std::string(R"({"success":true,"error":null,"queuedForRetry":false})")));
  auto jobs = printer.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  expect_paper(jobs[0], 46, {"Customer: Asha Rao (9800000001)"});
  const auto lines = printing::testing::paper_lines(printing::Document(jobs[0].begin(), jobs[0].end()));
  for (const char* line : {"ACCOUNT STATEMENT", "Period: 01-03-2025 to 31-03-2025",
                           "Opening Balance                      Rs.100.00",
                           "02-Mar-2025 13:05 Order B-42       +Rs.1200.00",
                           "10-Mar-2025 18:40 Payment (cash)    -Rs.500.00",
                           "Closing Balance                      Rs.800.00",
                           "Credit Limit                         Rs.550.00",
                           "Over Limit By                        Rs.250.00"}) {
    EXPECT_TRUE(has(lines, line)) << line;
  }
  // The limit of a customer without one: the default, else 5000.
  EXPECT_EQ(call("print_credit_statement", R"(,"customerId":"c-2","startDate":"2025-03-01","endDate":"2025-03-31")",
                 token_).first,
            200u);
  jobs = printer.jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  const auto second = printing::testing::paper_lines(printing::Document(jobs[1].begin(), jobs[1].end()));
  EXPECT_TRUE(has(second, "Available Credit                    Rs.5000.00"));
}

TEST_F(CreditPrintRoad, FailuresOfTheCreditPrints) {
  const std::string statement = R"(,"customerId":"c-1","startDate":"2025-03-01","endDate":"2025-03-31")";
  const std::string range = R"(,"startDate":"2025-03-01","endDate":"2025-03-31")";
  exec("UPDATE settings SET printer_bill = NULL");
  for (const char* command : {"print_credit_statement", "print_credit_report", "preview_credit_report"}) {
    const std::string& rest = std::string(command) == "print_credit_statement" ? statement : range;
    EXPECT_EQ(call(command, rest, token_),
              std::make_pair(400u, std::string(R"("Printer not configured: Bill printer not configured")")))
        << command;
    EXPECT_EQ(call(command, rest, "no-such-token"),
              std::make_pair(400u, std::string(R"("Invalid or expired session")")));
  }
  const std::string gone = "127.0.0.1:" + std::to_string(road::closed_port());
  exec("UPDATE settings SET printer_bill = '" + gone + "'");
  EXPECT_EQ(call("print_credit_statement", R"(,"customerId":"c-404","startDate":"2025-03-01","endDate":"2025-03-31")"),
            std::make_pair(400u, std::string(R"("Customer not found: Query returned no rows")")));
  road::LogCapture log("tavolyn_lib::commands::printing");
  const std::string error = "Print failed: Printer connection failed: Failed to connect to " + gone +
                            ": Connection refused";
  for (const char* command : {"print_credit_statement", "print_credit_report"}) {
    EXPECT_EQ(call(command, std::string(command) == "print_credit_statement" ? statement : range, token_),
              std::make_pair(200u, R"({"success":false,"error":")" + error + R"(","queuedForRetry":false})"))
        << command;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(CreditPrintRoad, ReportPreviewTakesTheBillPrintersPaper) {
  exec("UPDATE settings SET printer_bill = '127.0.0.1:9100', bill_paper_width = 'width58mm'");
  const auto narrow = preview("preview_credit_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-31")");
  ASSERT_GT(narrow.size(), 6u);
  EXPECT_EQ(narrow[3], std::string(32, '-'));
  EXPECT_TRUE(has(narrow, "Credit Sales         +Rs.1200.00"));
  EXPECT_TRUE(has(narrow, "Credit Payments       -Rs.500.00"));
  EXPECT_TRUE(has(narrow, "Asha Rao (9800000001)  Rs.800.00"));
  exec("UPDATE settings SET bill_paper_width = 'width80mm'");
  EXPECT_EQ(preview("preview_credit_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-31")")[3],
            std::string(48, '-'));
}

}  // namespace
}  // namespace tavolyn::print_commands
