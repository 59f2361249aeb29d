// The Z report's print and preview through the host.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class ZReportRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby' WHERE id = 1;"
        "INSERT INTO z_reports (id, report_date, terminal_id, status, total_orders, completed_orders, "
        "cancelled_orders, gross_sales, subtotal, tax_total, cgst_total, sgst_total, net_sales, discount_total, "
        "exempt_order_count, exempt_order_amount, payment_breakdown, opening_cash, expected_cash, declared_cash, "
        "cash_variance, amendment_count, closed_by_name, closed_at, created_at, no_shift_opened) VALUES "
        "('z-1', '2025-03-05', 'T1', 'closed', 1, 1, 0, 315, 300, 15, 7.5, 7.5, 300, 0, 1, 300, "
        "'{\"cash\":315,\"card\":0}', 100, 415, 410, -5, 2, 'Asha', '2025-03-05 23:10:00', '2025-03-05 23:00:00', "
        "1),"
        "('z-2', '2025-03-06', 'T1', 'open', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'not json', 0, 0, NULL, NULL, "
        "NULL, NULL, NULL, '2025-03-06 23:00:00', 1),"
        "('z-3', '2025-03-07', 'T2', 'open', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '{}', 0, 0, 0, 0, 0, NULL, NULL, "
        "'2025-03-07 23:00:00', 1);"
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, "
        "terminal_id, created_at, updated_at) VALUES "
        "('ord-1', 'B-1', 'takeaway', 'completed', 100, 100, '2025-03-01', 'T1', '2025-03-01 10:00:00', "
        "'2025-03-01 10:00:00'),"
        "('ord-3', 'B-3', 'takeaway', 'completed', 60, 60, '2025-03-05', 'T1', '2025-03-05 10:00:00', "
        "'2025-03-05 10:00:00');"
        "INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, "
        "total_amount, terminal_id, business_date, original_invoice_date, created_at) VALUES "
        "('cn-1', 'CN-000001', 'ord-1', 'B-1', 'damaged', 120, 'T1', '2025-03-05', '2025-03-01', "
        "'2025-03-05 12:00:00'),"
        "('cn-2', 'CN-T2-000001', 'ord-1', 'B-1', 'damaged', 80, 'T2', '2025-03-05', '2025-03-01', "
        "'2025-03-05 12:30:00'),"
        "('cn-3', 'CN-000002', 'ord-3', 'B-3', 'damaged', 50, 'T1', '2025-03-05', '2025-03-05', "
        "'2025-03-05 13:00:00');");
  }
};

TEST_F(ZReportRoad, PreviewOfAStoredDayAtBothWidths) {
  const auto wide = preview("preview_z_report", R"(,"date":"2025-03-05")");
  for (const char* line : {"                   Cafe Ruby", "             Z-REPORT / SETTLEMENT",
                           "                  Terminal: T1", "Note: No shift opened for this day",
                           "  9(5) Exempt                1 order (Rs.300.00)",
                           "Cash                                   Rs.315.00", "(Amended 2x)",
                           "CN-000001 B-1                         -Rs.120.00",
                           "Total: 1 adj.                         -Rs.120.00", "Closed by: Asha",
                           "Closed at: 05-03-2025 23:10", "*** VARIANCE ***                        -Rs.5.00"}) {
    EXPECT_TRUE(has(wide, line)) << line;
  }
  // Another terminal's credit note and a same-day one are not this report's.
  for (const auto& line : wide) {
    EXPECT_EQ(line.find("CN-T2"), std::string::npos);
    EXPECT_EQ(line.find("CN-000002"), std::string::npos);
    EXPECT_EQ(line.find("Card"), std::string::npos);
  }
  expect_printed_line(wide, 48);

  const auto narrow = preview("preview_z_report", R"(,"date":"2025-03-05","paperWidth":"width58mm")");
  EXPECT_TRUE(has(narrow, "  9(5) Exempt1 order (Rs.300.00)"));
  EXPECT_TRUE(has(narrow, std::string(32, '-')));
  expect_printed_line(narrow, 32);
  EXPECT_EQ(preview("preview_z_report", R"(,"date":"2025-03-05","paperWidth":"width80mm")"), wide);
}

TEST_F(ZReportRoad, AnOpenDayWithoutBusiness) {
  const auto lines = preview("preview_z_report", R"(,"date":"2025-03-06","paperWidth":"width58mm")");
  const std::string r(32, '-');
  const auto nil = std::find(lines.begin(), lines.end(), " *** NIL BUSINESS ACTIVITY ***");
  ASSERT_NE(nil, lines.end());
  EXPECT_EQ(std::vector<std::string>(nil - 1, nil + 4),
            (std::vector<std::string>{r, " *** NIL BUSINESS ACTIVITY ***", r, "Note: No shift opened for this day",
                                      "ORDER SUMMARY"}));
  EXPECT_TRUE(has(lines, "Declared Cash            Rs.0.00"));
  EXPECT_FALSE(has(lines, "PAYMENT BREAKDOWN"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Closed", 0) == 0; }), 0);
}

TEST_F(ZReportRoad, ErrorsInTheFramesOrder) {
  expect_frame_refusals("print_z_report", R"(,"date":"2025-03-05")", "report:export");
  EXPECT_EQ(call("preview_z_report", R"(,"date":"2025-03-05")", token_),
            std::make_pair(400u, std::string(R"("Permission denied: report:export permission required")")));
  // Previews need no printer; a day only another terminal reported is none of ours.
  EXPECT_EQ(call("preview_z_report", R"(,"date":"2025-03-07")"),
            std::make_pair(400u, std::string(R"("No Z-report found for date 2025-03-07")")));
  exec("UPDATE settings SET printer_bill = '127.0.0.1:9'");
  EXPECT_EQ(call("print_z_report", R"(,"date":"2025-03-09")"),
            std::make_pair(400u, std::string(R"("No Z-report found for date 2025-03-09")")));
  EXPECT_TRUE(printers_->calls().empty());
}

TEST_F(ZReportRoad, PrintsOnEitherPaper) {
  for (const auto& [paper, columns] : {std::pair{"width58mm", 30u}, {"width80mm", 46u}, {"other", 46u}, {"", 46u}}) {
    SCOPED_TRACE(paper);
    const auto job = print_to_loopback("print_z_report", R"(,"date":"2025-03-05")", paper);
    expect_paper(job, columns, {"Note: No shift opened for this day"});
    EXPECT_NE(job.find("(Amended 2x)\n"), std::string::npos);
  }
}

TEST_F(ZReportRoad, AnUnreachablePrinterIsAnAnswer) {
  expect_unreachable("print_z_report", R"(,"date":"2025-03-05")", "Z-report print failed: ");
  // A name without a port is a raw print queue.
  exec("UPDATE settings SET printer_bill = 'no-such-queue'");
  auto [status, body] = call("print_z_report", R"(,"date":"2025-03-05")");
  EXPECT_EQ(status, 200u);
  EXPECT_NE(body.find(R"("success":false,"error":"Printer error: Cannot open printer 'no-such-queue')"),
            std::string::npos)
      << body;
}

// Outside GST the tax lines are those of this terminal's own orders: of a
// closed day, as its Z kept them; of an open one, as its orders hold them.
TEST_F(ZReportRoad, OtherRegimesTaxLinesAreThisTerminals) {
  exec("UPDATE settings SET tax_regime = 'simple_vat';"
       "UPDATE z_reports SET tax_total = 9, vat_total = 0 WHERE id = 'z-1';"
       "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, terminal_id, "
       "created_at, updated_at) VALUES "
       "('ord-5', 'B-5', 'takeaway', 'completed', 90, 99, '2025-03-05', 'T1', '2025-03-05 10:00:00', "
       "'2025-03-05 10:00:00'),"
       "('ord-6', 'B-6', 'takeaway', 'completed', 500, 550, '2025-03-05', 'T2', '2025-03-05 10:00:00', "
       "'2025-03-05 10:00:00');"
       "INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('t-1', 'ord-5', 'VAT', 'VAT 10%', 10, 90, 9, 1),"
       "('t-2', 'ord-6', 'VAT', 'VAT 10%', 10, 500, 50, 1), ('t-3', 'ord-6', 'LEVY', 'Levy', 1, 500, 5, 2);"
       "INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount, display_order) VALUES ('zt-1', 'z-1', 'VAT', 'VAT 10%', 10, 90, 9, 1);");
  const auto lines = preview("preview_z_report", R"(,"date":"2025-03-05","paperWidth":"width58mm")");
  EXPECT_TRUE(has(lines, "  Tax                    Rs.9.00"));
  EXPECT_TRUE(has(lines, "    VAT 10%" + std::string(14, ' ') + "Rs.9.00"));
  for (const auto& line : lines) EXPECT_EQ(line.find("Levy"), std::string::npos);
  // The order's rows changed after the close do not change the closed day's slip.
  exec("UPDATE order_tax_breakdown SET tax_amount = 90 WHERE id = 't-1'");
  const auto unprinted = [](std::vector<std::string> slip) {
    std::erase_if(slip, [](const std::string& line) { return line.find("Printed: ") != std::string::npos; });
    return slip;
  };
  EXPECT_EQ(unprinted(preview("preview_z_report", R"(,"date":"2025-03-05","paperWidth":"width58mm")")),
            unprinted(lines));
}

}  // namespace
}  // namespace tavolyn::print_commands
