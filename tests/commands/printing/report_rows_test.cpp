// The report print row readers and the stored cash denominations.

#include "commands/printing/report_rows.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "print_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

// Feeds literal SELECT statements to the report row readers and raw JSON text to the denomination
// reader, then checks values, defaults and refusals. In the fixture, rows() prepares the SQL on a
// test connection and passes the statement and a reader to collect_report_rows, which gives back
// the whole list or one error. The SELECTs name no table, so a test states its complete input
// beside its expectations. The denomination checks need no database and run outside the fixture.
class ReportRowsTest : public testing::PrintTest {
 protected:
  // The rows of `sql` through `read`, or the error text.
  template <class Read>
  auto rows(const std::string& sql, Read read) {
    // The list is collected before the lambda returns, while the connection and its cached
    // statement are still in scope.
    return with_conn([&](db::Connection& c) {
      auto stmt = c.prepare_cached(sql);
      // EXPECT rather than ASSERT: ASSERT_TRUE expands to a bare return, which does not compile in
      // a lambda that returns a value.
      EXPECT_TRUE(stmt.ok());
      return collect_report_rows(*stmt, read);
    });
  }
};

TEST_F(ReportRowsTest, ListsAreWholeOrFailWithTheFirstBadRow) {
  auto good = rows("SELECT 'Spillage' AS label, 3 AS count, 45 AS amount UNION ALL SELECT 'Breakage', 1, 12.5",
                   read_label_count_amount_row);
  ASSERT_TRUE(good.ok());
  ASSERT_EQ(good->size(), 2u);
  EXPECT_EQ((*good)[0].label, "Spillage");
  EXPECT_DOUBLE_EQ((*good)[0].amount, 45.0);  // an integer read as a real
  // The first row is good and the second is not, yet the result is an error and not a list of one.
  auto bad = rows("SELECT 'Spillage' AS label, 3 AS count, 45 AS amount UNION ALL SELECT NULL, 1, 12.5",
                  read_label_count_amount_row);
  ASSERT_FALSE(bad.ok());
  // rfind with position 0 tests for a prefix, so the message may go on after the index. Index 0 is
  // label, counted from zero.
  EXPECT_EQ(bad.error().message.rfind("Invalid column type Null at index: 0", 0), 0u) << bad.error().message;
  // The conversion works one way: an integer amount becomes a real, but a real count is refused
  // instead of cut to 1.
  auto real_count = rows("SELECT 'x' AS label, 1.5 AS count, 0 AS amount", read_label_count_amount_row);
  EXPECT_FALSE(real_count.ok());
  // 4294967296 is 2^32, one more than 32 bits can hold; the row fails instead of wrapping to 0.
  auto too_big = rows("SELECT 'x' AS label, 4294967296 AS count, 0 AS amount", read_label_count_amount_row);
  EXPECT_FALSE(too_big.ok());
  // WHERE 0 leaves no rows, which is an empty list and not an error.
  auto none = rows("SELECT 'x' AS label, 1 AS count, 0 AS amount WHERE 0", read_label_count_amount_row);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(ReportRowsTest, ComputedAndDefaultedFields) {
  // Whisky has 9 sealed bottles and 450 of 750 ml in an open one: 9 + 450/750 = 9.6 bottles, worth
  // 9.6 * 900 = 8640. Its current_stock of 10 would give 9000.
  auto stock = rows("SELECT 'Rum' AS name, 'SKU-1' AS sku, 'ml' AS unit, 4.9 AS current_stock, 5 AS minimum_stock, "
                    "2.0 AS cost_per_unit, NULL AS supplier_name, 2 AS is_liquor, 3 AS current_sealed_bottles, "
                    "1 AS current_open_bottles, NULL AS open_bottles_total_ml, NULL AS bottle_size_ml "
                    "UNION ALL SELECT 'Gin', 'SKU-2', 'ml', 5, 5, 1.5, 'Acme', 1, 0, 0, 250.0, 750 "
                    "UNION ALL SELECT 'Whisky', 'SKU-3', 'bottle', 10, 0, 900, NULL, 1, 9, 1, 450.0, 750",
                    read_stock_overview_row);
  ASSERT_TRUE(stock.ok()) << stock.error().message;
  EXPECT_TRUE((*stock)[0].is_low_stock);
  EXPECT_FALSE((*stock)[0].is_liquor);  // 2 is not 1
  // Without a bottle size the value is plain stock times cost: 4.9 * 2.0 = 9.8.
  EXPECT_DOUBLE_EQ((*stock)[0].stock_value, 9.8);
  EXPECT_FALSE((*stock)[0].open_bottles_total_ml);
  EXPECT_FALSE((*stock)[0].bottle_size_ml);
  EXPECT_FALSE((*stock)[1].is_low_stock);  // equal is not low
  EXPECT_EQ((*stock)[1].bottle_size_ml, 750);
  // Ten full bottles, then 300 ml poured: an open bottle is worth what it holds.
  EXPECT_DOUBLE_EQ((*stock)[2].stock_value, 9.6 * 900);

  auto lines = rows("SELECT 'Rum' AS name, 2.5 AS quantity, 'btl' AS unit, 0 AS unit_cost",
                    read_bar_transfer_line_row);
  ASSERT_TRUE(lines.ok());
  EXPECT_DOUBLE_EQ((*lines)[0].value, 0);
  auto po = rows("SELECT NULL AS item_name, NULL AS unit, 4 AS ordered_quantity, 10 AS unit_cost, 40 AS total_cost",
                 read_purchase_order_line_row);
  ASSERT_TRUE(po.ok());
  // A NULL name gets a placeholder, while a NULL unit stays empty.
  EXPECT_EQ((*po)[0].item_name, "Unknown Item");
  EXPECT_FALSE((*po)[0].unit);
  auto log = rows("SELECT 'l1' AS id, 42 AS php_transfer_id, NULL AS transfer_date, 0 AS items_processed, "
                  "1 AS items_skipped, 'ok' AS status, NULL AS error_message, '2025-03-05 10:00:00' AS synced_at",
                  read_bar_sync_log_row);
  ASSERT_TRUE(log.ok());
  EXPECT_EQ((*log)[0].php_transfer_id, 42);
  auto wastage = rows("SELECT 'Rum' AS item_name, 1.5 AS total_quantity, 'ml' AS unit, 30 AS total_value, "
                      "2 AS incident_count, 1 AS is_liquor", read_wastage_item_row);
  ASSERT_TRUE(wastage.ok());
  EXPECT_TRUE((*wastage)[0].is_liquor);
}

TEST(DenominationLines, ArrayElementsAndTheStoredObjectForm) {
  // A bad element is skipped, unlike a bad report row, which fails its list. Of the six elements,
  // 500 and 50 remain: 200 has a real count, even if a whole one, 100 lacks a subtotal, "x" is no
  // object, and the last label is a number.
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
  // "coins" is not a number and 1.5 is not a whole count, so both drop out. The subtotals are
  // computed, 500 * 3 = 1500 and 100 * 2 = 200.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].label, "500");
  EXPECT_EQ(stored[0].count, 3);
  EXPECT_DOUBLE_EQ(stored[0].subtotal, 1500.0);
  EXPECT_DOUBLE_EQ(stored[1].subtotal, 200.0);

  // A bare number, an unclosed array, text after the array and a JSON string give no lines and no
  // error, as does an absent value.
  for (const char* unusable : {"42", "[1, 2", "[] x", "\"text\""}) {
    EXPECT_TRUE(denomination_lines(std::string(unusable)).empty()) << unusable;
  }
  EXPECT_TRUE(denomination_lines(std::nullopt).empty());
}

}  // namespace
}  // namespace tavolyn::print_commands
