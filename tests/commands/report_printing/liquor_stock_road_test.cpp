// The liquor stock register through the host: the register itself, and the
// liquor stock report's preview and print made from it, over bar history
// seeded beside the sample stock.

#include "report_road_fixture.hpp"

namespace tavolyn::print_commands {
namespace {

using road::has;

constexpr const char* kRange = R"(,"startDate":"2025-03-10","endDate":"2025-03-20")";

class LiquorStockRoad : public road::ReportRoadTest {
 protected:
  void SetUp() override {
    start_reports(
        "UPDATE settings SET restaurant_name = 'Cafe Ruby' WHERE id = 1;"
        "INSERT INTO stock_items (id, name, unit, current_stock, is_active, is_liquor, bottle_size_ml, "
        "current_sealed_bottles) VALUES "
        "('stk-x1', 'Retired Rum', 'bottle', 5, 0, 1, 750, 5),"
        "('stk-x2', 'Tonic', 'bottle', 5, 1, 0, 300, 5),"
        "('stk-x3', 'Syrup', 'l', 5, 1, NULL, 1000, 5);"
        "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date) VALUES "
        "('m-1', 'stk-lq-001', 'bar_transfer', 1, '2025-03-15'),"
        "('m-2', 'stk-lq-001', 'stock_in', 2, '2025-03-21'),"
        "('m-3', 'stk-x1', 'stock_in', 4, '2025-03-15'),"
        "('m-4', 'stk-x2', 'stock_in', 4, '2025-03-15');"
        "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, opened_by, "
        "initial_ml, current_ml, status) VALUES "
        "('ob-1', 'stk-lq-001', 'loc_bar', 750, '2025-03-01 10:00:00', 'u', 750, 300, 'open'),"
        "('ob-2', 'stk-lq-003', 'loc_bar', 330, '2025-03-01 10:00:00', 'u', 330, 0, 'empty');"
        "INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES "
        "('p-1', 'ob-1', 600, 'sale', 0, '2025-03-10 12:00:00'),"
        "('p-2', 'ob-1', 300, 'sale', 0, '2025-03-20 23:00:00'),"
        "('p-3', 'ob-1', 150, 'sale', 0, '2025-03-21 00:30:00'),"
        "('p-4', 'ob-2', 330, 'sale', 0, '2025-03-12 12:00:00');"
        "INSERT INTO bar_wastage_records (id, stock_item_id, open_bottle_id, location_id, wastage_type, "
        "quantity_ml, quantity_bottles, estimated_value, reason, status, recorded_by, business_date) VALUES "
        "('w-1', 'stk-lq-001', 'ob-1', 'loc_bar', 'spill', 60, 0, 1, 'r', 'approved', 'u', '2025-03-20'),"
        "('w-2', 'stk-lq-001', 'ob-1', 'loc_bar', 'spill', 90, 0, 1, 'r', 'pending', 'u', '2025-03-20');");
  }
};

TEST_F(LiquorStockRoad, RegisterAnswersEveryKeyInOrder) {
  auto [status, body] = call("get_liquor_stock_report", std::string(kRange) + R"(,"locationId":"loc_bar")");
  ASSERT_EQ(status, 200u) << body;
  // The sample's beers and rum with nothing but the range's one sale; the
  // whisky with a transfer, sales and approved wastage within and a stock-in
  // and a pour (dated the next day) after. Pending wastage, the inactive rum
  // and the items that are not liquor count nowhere.
  const std::string untouched =
      R"("stockInBottles":0.0,"stockInMl":0.0,"salesMl":0.0,"wastageMl":0.0,)";
  EXPECT_EQ(body,
            R"({"items":[)"
            R"({"stockItemId":"stk-lq-003","stockItemName":"Bira White 330ml","bottleSizeMl":330,"sku":"BW-330",)"
            R"("supplierName":null,"openingSealedBottles":25.0,"openingOpenMl":0.0,"openingTotalMl":8250.0,)"
            R"("stockInBottles":0.0,"stockInMl":0.0,"salesMl":330.0,"wastageMl":0.0,)"
            R"("closingSealedBottles":24.0,"closingOpenMl":0.0,"closingTotalMl":7920.0},)"
            R"({"stockItemId":"stk-lq-004","stockItemName":"Bira White 500ml","bottleSizeMl":500,"sku":"BW-500",)"
            R"("supplierName":null,"openingSealedBottles":12.0,"openingOpenMl":0.0,"openingTotalMl":6000.0,)" +
                untouched +
                R"("closingSealedBottles":12.0,"closingOpenMl":0.0,"closingTotalMl":6000.0},)"
                R"({"stockItemId":"stk-lq-005","stockItemName":"Bira White 650ml","bottleSizeMl":650,"sku":"BW-650",)"
                R"("supplierName":null,"openingSealedBottles":12.0,"openingOpenMl":0.0,"openingTotalMl":7800.0,)" +
                untouched +
                R"("closingSealedBottles":12.0,"closingOpenMl":0.0,"closingTotalMl":7800.0},)"
                R"({"stockItemId":"stk-lq-002","stockItemName":"Old Monk Rum 650ml","bottleSizeMl":650,)"
                R"("sku":"OMR-650","supplierName":null,"openingSealedBottles":10.0,"openingOpenMl":0.0,)"
                R"("openingTotalMl":6500.0,)" +
                untouched +
                R"("closingSealedBottles":10.0,"closingOpenMl":0.0,"closingTotalMl":6500.0},)"
                R"({"stockItemId":"stk-lq-001","stockItemName":"Royal Stag Whisky 750ml","bottleSizeMl":750,)"
                R"("sku":"RSW-750","supplierName":null,"openingSealedBottles":8.0,"openingOpenMl":660.0,)"
                R"("openingTotalMl":6660.0,"stockInBottles":1.0,"stockInMl":750.0,"salesMl":900.0,)"
                R"("wastageMl":60.0,"closingSealedBottles":8.0,"closingOpenMl":450.0,"closingTotalMl":6450.0}],)"
                R"("summary":{"totalItems":5,"totalOpeningMl":35210.0,"totalStockInMl":750.0,"totalSalesMl":1230.0,)"
                R"("totalWastageMl":60.0,"totalClosingMl":34670.0},)"
                R"("locations":[{"id":"loc_bar","name":"Bar"}],"suppliers":[]})");
}

TEST_F(LiquorStockRoad, RegisterChecksDatesBeforeTheSession) {
  EXPECT_EQ(call("get_liquor_stock_report", R"(,"startDate":"2025-3-10","endDate":"2025-03-20")", "nobody"),
            std::make_pair(400u, std::string(R"("Invalid date format. Use YYYY-MM-DD")")));
  EXPECT_EQ(call("get_liquor_stock_report", kRange, token_),
            std::make_pair(400u, std::string(R"("Permission denied: report:inventory permission required")")));
}

TEST_F(LiquorStockRoad, PreviewInLitresPreviewsExactly) {
  const auto lines = preview("preview_liquor_stock_report", std::string(kRange) + R"(,"paperWidth":"width58mm")");
  const std::string r(32, '-');
  const std::vector<std::string> expected{
      "           Cafe Ruby",
      "      LIQUOR STOCK REPORT",
      "    10-03-2025 to 20-03-2025",
      r,
      "SUMMARY",
      "Total Items                    5",
      "Opening Stock            35.210L",
      "Stock In                  0.750L",
      "Sales                    -1.230L",
      "Wastage                  -0.060L",
      "*** Closing Stock ***    34.670L",
      r,
      "STOCK DETAILS",
      r,
      "Bira White 330ml",
      "  Opening                 8.250L",
      "  Sales                  -0.330L",
      "  Closing                 7.920L",
      r,
      "Bira White 500ml",
      "  Opening                 6.000L",
      "  Closing                 6.000L",
      r,
      "Bira White 650ml",
      "  Opening                 7.800L",
      "  Closing                 7.800L",
      r,
      "Old Monk Rum 650ml",
      "  Opening                 6.500L",
      "  Closing                 6.500L",
      r,
      "Royal Stag Whisky 750ml",
      "  Opening                 6.660L",
      "  Stock In                0.750L",
      "  Sales                  -0.900L",
      "  Wastage                -0.060L",
      "  Closing                 6.450L",
      r,
  };
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
  expect_printed_line(lines, 32);
}

TEST_F(LiquorStockRoad, PrintAndItsRefusals) {
  const std::string job = print_to_loopback("print_liquor_stock_report", kRange, "width58mm");
  expect_paper(job, 30);
  const auto lines = printing::testing::paper_lines(printing::Document(job.begin(), job.end()));
  EXPECT_TRUE(has(lines, "Royal Stag Whisky 750ml"));
  EXPECT_FALSE(has(lines, "Retired Rum"));
  expect_paper(print_to_loopback("print_liquor_stock_report", kRange, ""), 46);
  expect_unreachable("print_liquor_stock_report", kRange, "Liquor stock report print failed: ");
  expect_frame_refusals("print_liquor_stock_report", kRange, "report:export");
  // A preview needs no printer; only "width58mm" narrows it, and its dates
  // go to the register in any form.
  const auto wide = preview("preview_liquor_stock_report", R"(,"startDate":"x","endDate":"y","paperWidth":"58mm")");
  EXPECT_TRUE(has(wide, std::string(48, '-')));
  EXPECT_TRUE(has(wide, "                     x to y"));
}

}  // namespace
}  // namespace tavolyn::print_commands
