// The range reports through the browser host answer the same whether their
// days' figures are kept, all stale (the first read after an upgrade), or
// kept under the settings before a change of the tax-inclusive setting.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/browser_host_fixture.hpp"
#include "commands/reports/report_figures.hpp"

namespace tavolyn::testing {
namespace {

class StaleFiguresRoadTest : public BrowserHostTest {
 protected:
  void SetUp() override {
    BrowserHostTest::SetUp();
    // Three days of bills, each with two lines at two rates, one of them a
    // registered customer's, and one cancelled bill.
    sql("INSERT INTO categories (id, name) VALUES ('cat-road', 'Mains');"
        "INSERT INTO menu_items (id, category_id, name, price, tax_rate, hsn_code) VALUES "
        "('mi-road-1', 'cat-road', 'Paneer', 200, 5, '996331'), ('mi-road-2', 'cat-road', 'Naan', 50, 18, '2106');"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11) "
        "INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, service_charge, "
        "grand_total, business_date, terminal_id, payment_mode, customer_gstin, created_at, updated_at) "
        "SELECT 'o' || i, 'INV-' || i, CASE i % 2 WHEN 0 THEN 'dine_in' ELSE 'takeaway' END, "
        "CASE i WHEN 7 THEN 'cancelled' ELSE 'completed' END, 300, 19, 10, 329, "
        "'2025-04-0' || (i / 4 + 1), 'T1', 'cash', CASE i % 5 WHEN 0 THEN '29ABCDE1234F1Z5' END, "
        "'2025-04-0' || (i / 4 + 1) || 'T13:00:00+05:30', '2025-04-0' || (i / 4 + 1) || 'T13:00:00+05:30' FROM n;"
        "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) "
        "SELECT 'l' || id || 'a', id, 'mi-road-1', 'Paneer', 1, 200, 5, 200 FROM orders UNION ALL "
        "SELECT 'l' || id || 'b', id, 'mi-road-2', 'Naan', 2, 50, 18, 100 FROM orders;");
    token_ = sign_in("owner", kOwnerPassword);
  }

  // The replies of the range reports over the three days.
  std::vector<std::string> reports() {
    std::vector<std::string> out;
    const std::string range = R"({"token":")" + token_ + R"(","startDate":"2025-04-01","endDate":"2025-04-03"})";
    for (const char* command : {"get_sales_report", "get_sales_comparison", "get_item_sales_report",
                                "get_gstr1_data", "get_hsn_summary", "get_tax_report_extended", "get_table_report",
                                "get_discount_report", "get_hourly_distribution"}) {
      auto [status, body] = invoke(command, range);
      EXPECT_EQ(status, 200u) << command << ": " << body;
      out.push_back(std::string(command) + " " + body);
    }
    return out;
  }

  void keep_the_days() {
    auto c = test_db_->db->lock();
    ASSERT_TRUE(c.ok());
    auto kept = reports::refresh_report_days(**c, {"2025-04-01", "2025-04-02", "2025-04-03"});
    ASSERT_TRUE(kept.ok()) << kept.error().text();
  }

  std::string token_;
};

TEST_F(StaleFiguresRoadTest, EveryRangeReportAnswersAlikeKeptAllStaleAndAfterASettingsChange) {
  const auto raw = reports();
  ASSERT_NE(raw.front().find(R"("completedOrders":11)"), std::string::npos) << raw.front();
  keep_the_days();
  EXPECT_EQ(reports(), raw) << "on kept figures";
  sql("DELETE FROM report_fresh_days");
  EXPECT_EQ(reports(), raw) << "with every day stale";

  sql("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  const auto inclusive_raw = reports();
  EXPECT_NE(inclusive_raw, raw) << "the setting changed no tax figure";
  keep_the_days();
  sql("UPDATE settings SET tax_inclusive = 0 WHERE id = 1");
  EXPECT_EQ(reports(), raw) << "on figures kept under the former setting";
  keep_the_days();
  sql("UPDATE settings SET tax_inclusive = 1 WHERE id = 1");
  EXPECT_EQ(reports(), inclusive_raw) << "after the change, before any day is kept again";
}

}  // namespace
}  // namespace tavolyn::testing
