// The stock overview, wastage report and bar sync history through the host,
// over stock rows seeded beside the sample stock.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

class StockReportsRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby' WHERE id = 1;"
        // A supplier row that has gone, as an older installation may hold.
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO suppliers (id, name, is_active) VALUES ('sup-1', 'Agro Foods', 0);"
        "INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, "
        "is_active, is_liquor) VALUES "
        "('stk-x1', 'Atta Whole Wheat Chakki Fresh Premium', 'kg', 3, 5, 200, NULL, 1, 0),"
        "('stk-x2', 'Paneer', 'kg', 10, 2, 100, 'sup-1', 1, NULL),"
        "('stk-x3', 'Retired Rum', 'bottle', 50, 1, 900, NULL, 0, 1),"
        "('stk-x4', 'Syrup', 'l', 0, 0, 0, 'sup-gone', 1, 2);"
        "PRAGMA foreign_keys = ON;"
        "UPDATE stock_items SET current_open_bottles = 2 WHERE id = 'stk-lq-001';"
        "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, "
        "current_ml, status) VALUES "
        "('ob-1', 'stk-lq-001', 'loc_bar', 750, '2026-06-20 10:00:00', 750, 300, 'open'),"
        "('ob-2', 'stk-lq-001', 'loc_bar', 750, '2026-06-20 11:00:00', 750, 150.9, 'open'),"
        "('ob-3', 'stk-lq-001', 'loc_bar', 750, '2026-06-19 11:00:00', 750, 0, 'empty');");
  }
};

TEST_F(StockReportsRoad, OverviewOfTheSampleStockPreviewsExactly) {
  const auto text = road::json_text(
      call("preview_stock_overview", R"(,"paperWidth":"width58mm")").second);
  const std::string r(32, '-');
  const auto lines = road::text_lines(text);
  ASSERT_GE(lines.size(), 2u);
  // The whisky's two open bottles count by what they hold: 450.9 ml of 750.
  std::vector<std::string> expected{
      "           Cafe Ruby",
      "         STOCK OVERVIEW",
      "           All Items",
      r,
      "SUMMARY",
      "Total Items                    8",
      "Low Stock                      1",
      "Total Value          Rs.21680.96",
      r,
      "NON-LIQUOR ITEMS (3)",
      "Atta Whole Wheat Chakk Rs.600.00",
      "  Stock: 3 / min 5 kg",
      "  [LOW]",
      "Paneer                Rs.1000.00",
      "  Stock: 10 / min 2 kg",
      "  Supplier: Agro Foods",
      "Syrup                    Rs.0.00",
      "  Stock: 0 / min 0 l",
      r,
      "LIQUOR ITEMS (5)",
      "Bira White 330ml      Rs.2160.00",
      "  Sealed: 24, Open: 0 (0ml)",
      "  Bottle: 330ml",
      "Bira White 500ml      Rs.1440.00",
      "  Sealed: 12, Open: 0 (0ml)",
      "  Bottle: 500ml",
      "Bira White 650ml      Rs.1800.00",
      "  Sealed: 12, Open: 0 (0ml)",
      "  Bottle: 650ml",
      "Old Monk Rum 650ml    Rs.6200.00",
      "  Sealed: 10, Open: 0 (0ml)",
      "  Bottle: 650ml",
      "Royal Stag Whisky 750 Rs.8480.96",
      "  Sealed: 10, Open: 2 (450ml)",
      "  Bottle: 750ml",
      r,
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
  expect_printed_line(lines, 32);
}

TEST_F(StockReportsRoad, ItemTypesChooseTheRowsAndTheLabel) {
  struct Case {
    std::string item_type;  // JSON text of the argument, empty for none
    std::string label;
    bool lists_liquor, lists_paneer, lists_syrup;
  } cases[] = {
      {R"("liquor")", "Liquor Items", true, false, false},
      {R"("non_liquor")", "Non-Liquor Items", false, true, false},
      {R"("Liquor")", "All Items", true, true, true},
      {"null", "All Items", true, true, true},
      {"", "All Items", true, true, true},
  };
  for (const auto& c : cases) {
    const auto lines = preview("preview_stock_overview", c.item_type.empty() ? "" : ",\"itemType\":" + c.item_type);
    ASSERT_GE(lines.size(), 3u) << c.item_type;
    EXPECT_EQ(lines[2].substr(lines[2].find_first_not_of(' ')), c.label) << c.item_type;
    EXPECT_EQ(has(lines, "  Sealed: 10, Open: 2 (450ml)"), c.lists_liquor) << c.item_type;
    EXPECT_EQ(has(lines, "  Stock: 10 / min 2 kg"), c.lists_paneer) << c.item_type;
    EXPECT_EQ(has(lines, "  Stock: 0 / min 0 l"), c.lists_syrup) << c.item_type;
    for (const auto& line : lines) EXPECT_EQ(line.find("Retired"), std::string::npos) << c.item_type;
  }
}

TEST_F(StockReportsRoad, OverviewPrintsOnTheBillPrintersPaper) {
  const std::string job = print_to_loopback("print_stock_overview", R"(,"itemType":"liquor")", "width58mm");
  expect_paper(job, 30);
  const auto lines = printing::testing::paper_lines(printing::Document(job.begin(), job.end()));
  EXPECT_TRUE(has(lines, "Liquor Items"));
  EXPECT_TRUE(has(lines, "Total Value        Rs.20080.96"));
  // Cut at 32 on 30 columns: the rest of the cut name wraps.
  EXPECT_TRUE(has(lines, "Royal Stag Whisky   Rs.8480.96"));
  EXPECT_TRUE(has(lines, "  750"));
  expect_paper(print_to_loopback("print_stock_overview", "", ""), 46);
  expect_unreachable("print_stock_overview", "", "Stock overview report print failed: ");
  expect_frame_refusals("print_stock_overview", "", "report:export");
  // A preview needs no printer.
  EXPECT_EQ(call("preview_stock_overview", "").first, 200u);
}

class WastageRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "INSERT INTO food_waste_categories (id, name) VALUES ('fwc-t', 'Test waste');"
        "INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_liquor) VALUES "
        "('stk-oil', 'Oil', 'l', 10, 1, 120, 0), ('stk-pan', 'Paneer', 'kg', 5, 1, 300, NULL);"
        // Wastage goes out of stock, so it is stored below 0; the paneer's
        // approval booked one too, which the food record already counts.
        "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reason, business_date, "
        "reference_type) VALUES "
        "('w-1', 'stk-lq-001', 'wastage', -1, NULL, 'Broken bottle', '2025-03-01', 'bar_wastage'),"
        "('w-2', 'stk-lq-002', 'wastage', -0.5, 600, NULL, '2025-03-05', NULL),"
        "('w-3', 'stk-oil', 'wastage', -0.35, NULL, 'Spoiled', '2025-03-02', NULL),"
        "('w-4', 'stk-oil', 'wastage', -9, NULL, 'Spoiled', '2025-03-06', NULL),"
        "('w-5', 'stk-oil', 'stock_in', 9, NULL, 'Spoiled', '2025-03-02', NULL),"
        "('w-6', 'stk-oil', 'wastage', -2, NULL, NULL, NULL, NULL),"
        "('w-7', 'stk-pan', 'wastage', -0.25, NULL, 'Spoiled', '2025-03-03', 'food_wastage');"
        "INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, "
        "estimated_value, reason, status, recorded_by, business_date) VALUES "
        "('f-1', 'stk-pan', 'loc_main_kitchen', 'fwc-t', 0.25, 'g', 60, 'Spoiled', 'approved', 'u', '2025-03-03'),"
        "('f-2', 'stk-pan', 'loc_main_kitchen', 'fwc-t', 0.125, 'g', 30, 'Unspecified', 'pending', 'u', "
        "'2025-03-04'),"
        "('f-3', 'stk-pan', 'loc_main_kitchen', 'fwc-t', 5, 'g', 1500, 'Spoiled', 'rejected', 'u', "
        "'2025-03-04');");
  }
};

TEST_F(WastageRoad, PreviewMergesBothSourcesByReasonAndItem) {
  const auto lines =
      preview("preview_wastage_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05","paperWidth":"x")");
  const std::string r(48, '-');
  // 800 (the whisky's own cost) + 300 + 42 + 60 + 30.
  const std::vector<std::string> expected{
      "SUMMARY",
      "Total Wastage                         Rs.1232.00",
      "Incidents                                      5",
      "Avg/Incident                           Rs.246.40",
      "Pending                             1 (Rs.30.00)",
      r,
      "BY SOURCE",
      "Bar/Liquor                        3 / Rs.1142.00",
      "Food                                2 / Rs.90.00",
      r,
      "BY REASON",
      "Broken bottle                      1 / Rs.800.00",
      "Unspecified                        2 / Rs.330.00",
      "Spoiled                            2 / Rs.102.00",
      r,
      "LIQUOR ITEMS (2)",
      "Royal Stag Whisky 750ml                Rs.800.00",
      "  1 bottle / 1 incident",
      "Old Monk Rum 650ml                     Rs.300.00",
      "  0.5 bottle / 1 incident",
      r,
      "NON-LIQUOR ITEMS (2)",
      "Paneer                                  Rs.90.00",
      "  0.375 kg / 2 incidents",
      "Oil                                     Rs.42.00",
      "  0.35 l / 1 incident",
      r,
  };
  ASSERT_GT(lines.size(), 4 + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 4 + expected.size()), expected);
  expect_printed_line(lines, 48);
}

TEST_F(WastageRoad, PrintAndItsRefusals) {
  expect_paper(print_to_loopback("print_wastage_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05")",
                                 "width58mm"),
               30);
  expect_unreachable("print_wastage_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05")",
                     "Wastage report print failed: ");
  expect_frame_refusals("print_wastage_report", R"(,"startDate":"2025-03-01","endDate":"2025-03-05")",
                        "report:export");
  const auto none = preview("preview_wastage_report", R"(,"startDate":"2025-03-05","endDate":"2025-03-01")");
  EXPECT_TRUE(has(none, "Incidents                                      0"));
  EXPECT_FALSE(has(none, "BY SOURCE"));
}

class BarSyncRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "INSERT INTO stock_items (id, name, unit, cost_per_unit) VALUES ('stk-soda', 'Soda', 'l', 20);"
        "INSERT INTO bar_transfer_sync_log (id, php_transfer_id, transfer_date, items_processed, items_skipped, "
        "status, error_message, synced_at) VALUES "
        "('l-1', 907, '2026-06-20', 2, 1, 'completed', NULL, '2026-06-21 09:00:00'),"
        "('l-2', 906, NULL, 0, 0, 'completed', NULL, '2026-06-20T23:59:00'),"
        "('l-3', 905, '2026-06-19', 0, 3, 'failed', 'Timeout', '2026-06-20 08:00:00'),"
        "('l-4', 904, '2026-06-18', 1, 0, 'completed', NULL, '2026-06-22 08:00:00'),"
        "('l-5', 903, '2026-06-18', 0, 0, 'completed', NULL, '2026-06-22T07:30:00');"
        "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, "
        "reference_id) VALUES "
        "('m-1', 'stk-soda', 'stock_in', 1.5, NULL, 'bar_transfer', 'PHP-T907'),"
        "('m-2', 'stk-lq-002', 'stock_in', 2, 620, 'bar_transfer', 'PHP-T907'),"
        "('m-3', 'stk-lq-002', 'stock_in', 5, 620, 'bar_transfer', 'PHP-T906'),"
        "('m-4', 'stk-lq-002', 'stock_in', 5, 620, 'purchase', 'PHP-T907');");
  }
};

TEST_F(BarSyncRoad, PreviewOfThreeRunsNewestFirst) {
  const auto lines =
      preview("preview_bar_sync_history", R"(,"startDate":"2026-06-20","endDate":"2026-06-21")");
  const std::string r(48, '-');
  const std::vector<std::string> expected{
      "SUMMARY",
      "Total Syncs                                    3",
      "Completed                                      2",
      "Failed                                         1",
      "Items Processed                                2",
      "Success Rate                                 66%",
      r,
      "Transfer #907",
      "  Synced At                     21-06-2026 09:00",
      "  Date                                20-06-2026",
      "  Status                               completed",
      "  Processed                                    2",
      "  Skipped                                      1",
      r,
      "  Old Monk Rum 650ml",
      "    Qty                                 2 bottle",
      "    Value                             Rs.1240.00",
      "  Soda",
      "    Qty                                    1.5 l",
      "    Value                                Rs.0.00",
      "  *** TOTAL ***                       Rs.1240.00",
      r,
      "Transfer #906",
      "  Synced At                     20-06-2026 23:59",
      "  Date                                         -",
      "  Status                               completed",
      "  Processed                                    0",
      r,
      "Transfer #905",
      "  Synced At                     20-06-2026 08:00",
      "  Date                                19-06-2026",
      "  Status                                  failed",
      "  Processed                                    0",
      "  Skipped                                      3",
      "  Error                                  Timeout",
      r,
  };
  ASSERT_GT(lines.size(), 4 + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 4 + expected.size()), expected);
  EXPECT_EQ(lines.size(), 5 + expected.size());
}

TEST_F(BarSyncRoad, RunsAreOrderedByTimeNotByTheirText) {
  const auto lines = preview("preview_bar_sync_history", R"(,"startDate":"2026-06-22","endDate":"2026-06-22")");
  const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  EXPECT_LT(at("Transfer #904"), at("Transfer #903"));
  EXPECT_LT(at("Transfer #903"), static_cast<long>(lines.size()));
}

TEST_F(BarSyncRoad, PrintAndItsRefusals) {
  const std::string range = R"(,"startDate":"2026-06-20","endDate":"2026-06-22")";
  expect_paper(print_to_loopback("print_bar_sync_history", range, "width80mm"), 46);
  expect_unreachable("print_bar_sync_history", range, "Bar sync history report print failed: ");
  expect_frame_refusals("print_bar_sync_history", range, "report:export");
  const auto none = preview("preview_bar_sync_history", R"(,"startDate":"2020-01-01","endDate":"2020-01-02")");
  EXPECT_TRUE(has(none, "Success Rate                                  0%"));
}

}  // namespace
}  // namespace tavolyn::print_commands
