// The sales and items reports' print and preview through the host.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class RangeReportsRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby' WHERE id = 1;"
        "INSERT INTO categories (id, name) VALUES ('cat-r1', 'Mains'), ('cat-r2', 'Drinks');"
        "INSERT INTO menu_items (id, category_id, name, price) VALUES "
        "('mi-r1', 'cat-r1', 'Paneer Butter Masala Special Thali', 250), ('mi-r2', 'cat-r2', 'Lassi', 60);"
        "INSERT INTO orders (id, order_number, order_type, status, payment_mode, subtotal, tax_amount, "
        "service_charge, discount_amount, grand_total, business_date, created_at, updated_at) VALUES "
        "('o-1', 'B-1', 'dine_in', 'completed', 'cash', 310, 15.5, 10, 0, 335.5, '2025-03-01', "
        "'2025-03-01 10:00:00', '2025-03-01 10:00:00'),"
        "('o-2', 'B-2', 'takeaway', 'paid', NULL, 120, 6, 0, 20, 106, '2025-03-05', '2025-03-05 10:00:00', "
        "'2025-03-05 10:00:00'),"
        "('o-3', 'B-3', 'takeaway', 'cancelled', 'cash', 60, 3, 0, 0, 63, '2025-03-05', '2025-03-05 11:00:00', "
        "'2025-03-05 11:00:00'),"
        "('o-4', 'B-4', 'dine_in', 'active', NULL, 60, 3, 0, 0, 63, '2025-03-05', '2025-03-05 12:00:00', "
        "'2025-03-05 12:00:00'),"
        "('o-5', 'B-5', 'dine_in', 'held', NULL, 60, 3, 0, 0, 63, '2025-03-05', '2025-03-05 12:00:00', "
        "'2025-03-05 12:00:00'),"
        "('o-6', 'B-6', 'dine_in', 'completed', 'upi', 999, 0, 0, 0, 999, '2025-03-06', '2025-03-06 12:00:00', "
        "'2025-03-06 12:00:00');"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, "
        "created_at) VALUES "
        "('oi-1', 'o-1', 'mi-r1', 'Thali', 1, 250, 5, 250, 'served', '2025-03-01 10:00:00'),"
        "('oi-2', 'o-1', 'mi-r2', 'Lassi', 1, 60, 5, 60, 'served', '2025-03-01 10:00:00'),"
        "('oi-3', 'o-2', 'mi-r2', 'Sweet Lassi', 2, 60, 5, 120, 'served', '2025-03-05 10:00:00'),"
        "('oi-4', 'o-3', 'mi-r1', 'Thali', 5, 250, 5, 1250, 'served', '2025-03-05 11:00:00');"
        "UPDATE orders SET created_by = 'user-mgr-1' WHERE id IN ('o-1', 'o-3');"
        "INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) VALUES "
        "('p-1', 'o-1', 335.5, 'cash', 'completed', '2025-03-01 10:05:00'),"
        "('p-2', 'o-2', 106, 'card', 'completed', '2025-03-05 10:05:00');"
        "INSERT INTO kots (id, kot_number, order_id, station, status, business_date, created_at) VALUES "
        "('k-1', 'K-T1-001', 'o-1', 'kitchen', 'served', '2025-03-01', '2025-03-01 10:01:00'),"
        "('k-2', 'K-T1-002', 'o-2', 'kitchen', 'served', NULL, '2025-03-05 10:01:00'),"
        "('k-3', 'K-T1-003', 'o-6', 'kitchen', 'served', '2025-03-06', '2025-03-06 10:01:00');");
  }
};

TEST_F(RangeReportsRoad, SalesPreviewCountsEveryStatus) {
  const auto lines =
      preview("preview_sales_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05","paperWidth":"width58mm")");
  const std::string r(32, '-');
  // 430 + 10 + 21.50 = 461.50 less the tax and the 20 off: 420.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 20),
            (std::vector<std::string>{"           Cafe Ruby", "          SALES REPORT", "    01-03-2025 to 05-03-2025",
                                      r, "SUMMARY", "Total Orders                   5",
                                      "Completed                      2", "Cancelled/Full Refunds         1",
                                      "Gross Sales            Rs.461.50", "  Subtotal             Rs.430.00",
                                      "  Service Charge        Rs.10.00", "  Tax                   Rs.21.50",
                                      "Less Tax               -Rs.21.50", "Discounts              -Rs.20.00",
                                      "  Staff/Manual         -Rs.20.00", r,
                                      "*** NET SALES ***      Rs.420.00", "Avg Order              Rs.210.00", r,
                                      "BY PAYMENT METHOD"}));
  // Each method's payments, as the Z counts them: the card payment of an
  // order that names no payment mode counts under card.
  EXPECT_TRUE(has(lines, "card (1)               Rs.106.00"));
  EXPECT_TRUE(has(lines, "cash (1)               Rs.335.50"));
  EXPECT_TRUE(has(lines, "BY ORDER TYPE"));
  EXPECT_TRUE(has(lines, "takeaway (1)           Rs.106.00"));
  expect_printed_line(lines, 32);
  // A reversed range is empty, not an error.
  const auto none = preview("preview_sales_report", R"(,"startDate":"2025-03-05","endDate":"2025-03-01")");
  EXPECT_TRUE(has(none, "Total Orders                                   0"));
  EXPECT_FALSE(has(none, "BY PAYMENT METHOD"));
}

TEST_F(RangeReportsRoad, ItemsPreviewCutsNamesAtThirtyTwo) {
  const auto lines =
      preview("preview_items_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05","paperWidth":"width58mm")");
  for (const char* line : {"Items Sold                     4", "Revenue                Rs.430.00",
                           "Top Category               Mains", "1. Lassi                  3 sold",
                           "2. Paneer Butter Masala S 1 sold", "1. Paneer Butter Masal Rs.250.00", "2. Lassi               Rs.180.00",
                           "Paneer Butter Mas   1  Rs.250.00"}) {
    EXPECT_TRUE(has(lines, line)) << line;
  }
  expect_printed_line(lines, 32);
  const auto wide = preview("preview_items_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05")");
  EXPECT_TRUE(has(wide, "2. Paneer Butter Masala Special Thali     1 sold"));
  const auto none = preview("preview_items_report", R"(,"startDate":"2024-01-01","endDate":"2024-01-31")");
  EXPECT_TRUE(has(none, "Top Category" + std::string(33, ' ') + "N/A"));
  EXPECT_FALSE(has(none, "ALL ITEMS"));
}

TEST_F(RangeReportsRoad, ShiftReportByStaff) {
  const std::string range = R"(,"startDate":"2025-03-01","endDate":"2025-03-05")";
  exec("UPDATE settings SET bill_paper_width = 'width58mm'");
  const auto all = preview("preview_shift_report", range);
  for (const char* line : {"        Staff: All Staff", "Total Orders                   5",
                           "Cash                   Rs.335.50", "Card                   Rs.106.00",
                           "KOTs Generated                 2"}) {
    EXPECT_TRUE(has(all, line)) << line;
  }
  expect_printed_line(all, 32);
  const auto mine = preview("preview_shift_report", range + R"(,"staffId":"user-mgr-1")");
  for (const char* line : {"Total Orders                   2", "Completed                      1",
                           "Cancelled/Full Refunds         1", "Gross Sales            Rs.335.50",
                           "Cash                   Rs.335.50", "KOTs Generated                 1"}) {
    EXPECT_TRUE(has(mine, line)) << line;
  }
  EXPECT_FALSE(has(mine, "Card                   Rs.106.00"));
  // An unknown user reads as all staff by name, yet the figures stay theirs.
  const auto nobody = preview("preview_shift_report", range + R"(,"staffId":"user-404")");
  EXPECT_TRUE(has(nobody, "        Staff: All Staff"));
  EXPECT_TRUE(has(nobody, "Total Orders                   0"));
  exec("UPDATE settings SET bill_paper_width = NULL");
  expect_printed_line(preview("preview_shift_report", range), 48);
  expect_frame_refusals("print_shift_report", range, "report:export");
  expect_paper(print_to_loopback("print_shift_report", range, "width58mm"), 30);
  expect_unreachable("print_shift_report", range, "Shift report print failed: ");
}

TEST_F(RangeReportsRoad, Prints) {
  const std::string range = R"(,"startDate":"2025-03-01","endDate":"2025-03-05")";
  for (const char* command : {"print_sales_report", "print_items_report"}) {
    SCOPED_TRACE(command);
    expect_frame_refusals(command, range, "report:export");
    expect_paper(print_to_loopback(command, range, "width58mm"), 30);
    expect_paper(print_to_loopback(command, range, "width80mm"), 46);
  }
  expect_unreachable("print_sales_report", range, "Sales report print failed: ");
  expect_unreachable("print_items_report", range, "Items report print failed: ");
}

}  // namespace
}  // namespace tavolyn::print_commands
