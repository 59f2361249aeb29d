// The report print row readers and the stored cash denominations.

#include "commands/printing/report_rows.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "print_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

class ReportRowsTest : public testing::PrintTest {
 protected:
  // The rows of `sql` through `read`, or the error text.
  template <class Read>
  auto rows(const std::string& sql, Read read) {
    return with_conn([&](db::Connection& c) {
      auto stmt = c.prepare_cached(sql);
      EXPECT_TRUE(stmt.ok());
      return collect_report_rows(*stmt, read);
    });
  }
};

TEST_F(ReportRowsTest, ListsAreWholeOrFailWithTheFirstBadRow) {
  auto good = rows("SELECT 'Spillage', 3, 45 UNION ALL SELECT 'Breakage', 1, 12.5", read_label_count_amount_row);
  ASSERT_TRUE(good.ok());
  ASSERT_EQ(good->size(), 2u);
  EXPECT_EQ((*good)[0].label, "Spillage");
  EXPECT_DOUBLE_EQ((*good)[0].amount, 45.0);  // an integer read as a real
  auto bad = rows("SELECT 'Spillage', 3, 45 UNION ALL SELECT NULL, 1, 12.5", read_label_count_amount_row);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("Invalid column type Null at index: 0", 0), 0u) << bad.error().message;
  auto real_count = rows("SELECT 'x', 1.5, 0", read_label_count_amount_row);
  EXPECT_FALSE(real_count.ok());
  auto too_big = rows("SELECT 'x', 4294967296, 0", read_label_count_amount_row);
  EXPECT_FALSE(too_big.ok());
  auto none = rows("SELECT 'x', 1, 0 WHERE 0", read_label_count_amount_row);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(ReportRowsTest, ComputedAndDefaultedFields) {
  auto stock = rows("SELECT 'Rum', 'SKU-1', 'ml', 4.9, 5, 2.0, NULL, 2, 3, 1, NULL, NULL "
                    "UNION ALL SELECT 'Gin', 'SKU-2', 'ml', 5, 5, 1.5, 'Acme', 1, 0, 0, 250.0, 750",
                    read_stock_overview_row);
  ASSERT_TRUE(stock.ok()) << stock.error().message;
  EXPECT_TRUE((*stock)[0].is_low_stock);
  EXPECT_FALSE((*stock)[0].is_liquor);  // 2 is not 1
  EXPECT_DOUBLE_EQ((*stock)[0].stock_value, 9.8);
  EXPECT_FALSE((*stock)[0].open_bottles_total_ml);
  EXPECT_FALSE((*stock)[0].bottle_size_ml);
  EXPECT_FALSE((*stock)[1].is_low_stock);  // equal is not low
  EXPECT_EQ((*stock)[1].bottle_size_ml, 750);

  auto lines = rows("SELECT 'Rum', 2.5, 'btl', 0", read_bar_transfer_line_row);
  ASSERT_TRUE(lines.ok());
  EXPECT_DOUBLE_EQ((*lines)[0].value, 0);
  auto po = rows("SELECT NULL, NULL, 4, 10, 40", read_purchase_order_line_row);
  ASSERT_TRUE(po.ok());
  EXPECT_EQ((*po)[0].item_name, "Unknown Item");
  EXPECT_FALSE((*po)[0].unit);
  auto log = rows("SELECT 'l1', 42, NULL, 0, 1, 'ok', NULL, '2025-03-05 10:00:00'", read_bar_sync_log_row);
  ASSERT_TRUE(log.ok());
  EXPECT_EQ((*log)[0].php_transfer_id, 42);
  auto wastage = rows("SELECT 'Rum', 1.5, 'ml', 30, 2, 1", read_wastage_item_row);
  ASSERT_TRUE(wastage.ok());
  EXPECT_TRUE((*wastage)[0].is_liquor);
}

TEST(DenominationLines, ArrayElementsAndTheStoredObjectForm) {
  const auto lines = denomination_lines(
      std::string(R"([{"label":"500","count":3,"subtotal":1500},{"label":"200","count":3.0,"subtotal":600},)"
                  R"({"label":"100","count":2},{"label":"50","count":4294967297,"subtotal":50},"x",)"
                  R"({"label":10,"count":1,"subtotal":10}])"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].label, "500");
  EXPECT_EQ(lines[0].count, 3);
  EXPECT_DOUBLE_EQ(lines[0].subtotal, 1500.0);
  EXPECT_EQ(lines[1].count, 1);  // the low 32 bits of 4294967297

  // What the cash declaration screen stores: value -> count.
  const auto stored = denomination_lines(std::string(R"({"500": 3, "100": 2, "coins": 4, "20": 1.5})"));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].label, "500");
  EXPECT_EQ(stored[0].count, 3);
  EXPECT_DOUBLE_EQ(stored[0].subtotal, 1500.0);
  EXPECT_DOUBLE_EQ(stored[1].subtotal, 200.0);

  for (const char* unusable : {"42", "[1, 2", "[] x", "\"text\""}) {
    EXPECT_TRUE(denomination_lines(std::string(unusable)).empty()) << unusable;
  }
  EXPECT_TRUE(denomination_lines(std::nullopt).empty());
}

}  // namespace
}  // namespace tavolyn::print_commands
