// The liquor stock report's and the excise register's records as made from
// their registers' rows.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "commands/report_printing/register_prints.hpp"

namespace tavolyn::report_printing {
namespace {

TEST(LiquorStockPrintData, MillilitresBecomeUnroundedLitresWithTotals) {
  const std::vector<LiquorRegisterItem> items{{"Old Monk Rum 650ml", 750, 1500, 450, 0, 1800},
                                              {"Vodka", 0, 0, 0, 0, 0},
                                              {"Gin", 1, 0.5, 0, 1000.4, -2}};
  const auto d = liquor_stock_print_data("Cafe Ruby", "2025-03-01", "2025-03-05", items);
  EXPECT_EQ(d.restaurant_name, "Cafe Ruby");
  EXPECT_EQ(d.start_date, "2025-03-01");
  EXPECT_EQ(d.end_date, "2025-03-05");
  ASSERT_EQ(d.rows.size(), 3u);  // an item without movement is still listed
  EXPECT_EQ(d.total_items, 3);
  EXPECT_EQ(d.rows[0].name, "Old Monk Rum 650ml");
  EXPECT_DOUBLE_EQ(d.rows[0].opening, 0.75);
  EXPECT_DOUBLE_EQ(d.rows[0].stock_in, 1.5);
  EXPECT_DOUBLE_EQ(d.rows[0].sales, 0.45);
  EXPECT_DOUBLE_EQ(d.rows[0].closing, 1.8);
  EXPECT_DOUBLE_EQ(d.rows[2].stock_in, 0.0005);
  EXPECT_DOUBLE_EQ(d.total_opening, 0.751);
  EXPECT_DOUBLE_EQ(d.total_stock_in, 1.5005);
  EXPECT_DOUBLE_EQ(d.total_wastage, 1.0004);
  EXPECT_DOUBLE_EQ(d.total_closing, 1.798);
  const auto none = liquor_stock_print_data("R", "a", "b", {});
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.total_items, 0);
  EXPECT_EQ(none.total_closing, 0);
}

TEST(ExciseRegisterPrintData, KeepsRowsWithAFigureAboveZeroAndTotalsThemAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ExciseRegisterRow row;
    bool kept;
  } cases[] = {
      {{"Opening only", 750, 7.5, 0, 0, 0, 7.5}, true},
      {{"Closing only", 750, 0, 0, 0, 0, 0.75}, true},
      {{"Wastage only", 330, 0, 0, 0, 0.33, 0}, true},
      {{"Nothing", 650, 0, 0, 0, 0, 0}, false},
      {{"Negatives", 650, -1, -2, -0.5, -3, -1}, false},
      {{"Not a number", 650, nan, nan, nan, nan, nan}, false},
  };
  std::vector<ExciseRegisterRow> rows;
  for (const auto& c : cases) rows.push_back(c.row);
  const auto d = excise_register_print_data("Cafe Ruby", "2025-03-05", rows);
  std::vector<std::string> kept;
  for (const auto& r : d.rows) kept.push_back(r.brand_name);
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (c.kept) expected.push_back(c.row.brand_name);
  }
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(d.total_items, 3);
  EXPECT_EQ(d.date, "2025-03-05");
  EXPECT_DOUBLE_EQ(d.total_opening_bl, 7.5);
  EXPECT_DOUBLE_EQ(d.total_wastage_bl, 0.33);
  EXPECT_DOUBLE_EQ(d.total_closing_bl, 8.25);
  EXPECT_EQ(d.total_receipt_bl, 0);
  EXPECT_EQ(d.rows[2].size_ml, 330);
}

}  // namespace
}  // namespace tavolyn::report_printing
