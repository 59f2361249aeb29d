// The item sales and item profitability reports, through the command table.

#include <gtest/gtest.h>

#include "reports_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::Line;
using testing::ReportsTest;
using testing::Sale;

// Checks the item sales and item profitability reports against bills small enough to add up by
// hand. SetUp lays down the same menu and four bills for each test, and a test adds what it needs
// before asking: one more bill, or stock items and recipes. Answers are compared as JSON text, in
// full or by fragments, so key order, number formatting and row order are part of what is checked.
// The row constants are shared by the sales tests, while the profitability test builds its own
// longer rows.
class ItemReportTest : public ReportsTest {
 protected:
  // Paneer Tikka 3 sold for 300 in all, Butter Naan 4, Draught Beer 6 for 360 and
  // Kadai Paneer 1; a wine under the bar's sub-category never sold; a dish
  // off the menu; a sale outside the range and a cancelled one.
  void SetUp() override {
    ReportsTest::SetUp();
    // Takes whatever the base fixture put on the menu under other ids off it, so that those unsold
    // items cannot turn up among the slow movers.
    exec("UPDATE menu_items SET is_available = 0 WHERE id NOT LIKE 'mi-%'");
    // Only the parent category is marked here; the wine inserted below hangs off it through
    // parent_id and is still expected as liquor.
    exec("UPDATE categories SET is_alcohol = 1 WHERE id = 'cat-bar'");
    exec("INSERT INTO categories (id, name, parent_id) VALUES ('cat-wine', 'Wine', 'cat-bar')");
    // The wine and the old special both sell nothing in the range, but only the wine, still
    // available, is expected as a slow mover.
    exec("INSERT INTO menu_items (id, category_id, name, price, is_available) VALUES "
         "('mi-wine', 'cat-wine', 'House Red', 450, 1), ('mi-kadai', 'cat-food', 'Kadai Paneer', 280, 1), "
         "('mi-old', 'cat-food', 'Old Special', 99, 0)");
    // The lines of this bill add up to 760, not to its 700. The expected revenue of 1,140 is 760 +
    // 380, so it follows the lines and not the bills' totals.
    sale({.id = "o1", .date = "2025-03-01", .subtotal = 700, .grand_total = 700});
    line({.id = "l1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 2, .unit_price = 100, .total = 200});
    line({.id = "l2", .order_id = "o1", .item_id = "mi-naan", .quantity = 4, .unit_price = 50, .total = 200});
    line({.id = "l3", .order_id = "o1", .item_id = "mi-beer", .quantity = 6, .unit_price = 60, .total = 360,
          .is_liquor = 1});
    sale({.id = "o2", .date = "2025-03-02", .subtotal = 380, .grand_total = 380});
    line({.id = "l4", .order_id = "o2", .item_id = "mi-paneer", .quantity = 1, .unit_price = 100, .total = 100});
    line({.id = "l5", .order_id = "o2", .item_id = "mi-kadai", .quantity = 1, .unit_price = 280, .total = 280});
    // This bill and the cancelled one below sell only wine. If either were counted, the wine's
    // quantity would no longer be 0 and its row would change.
    sale({.id = "o3", .date = "2025-02-01", .subtotal = 1000, .grand_total = 1000});
    line({.id = "l6", .order_id = "o3", .item_id = "mi-wine", .quantity = 10, .unit_price = 100, .total = 1000});
    sale({.id = "o4", .date = "2025-03-01", .status = "cancelled", .subtotal = 450, .grand_total = 450});
    line({.id = "l7", .order_id = "o4", .item_id = "mi-wine", .quantity = 9, .unit_price = 50, .total = 450});
  }

  // The extra text is appended inside the arguments after endDate, so it has to begin with a
  // comma.
  std::string items(const std::string& extra = "") {
    return ok("get_item_sales_report", R"("startDate":"2025-03-01","endDate":"2025-03-02")" + extra);
  }
};

constexpr const char* kPaneer = R"({"itemId":"mi-paneer","itemName":"Paneer Tikka","categoryName":"Food",)"
                                R"("quantitySold":3,"revenue":300.0,"averagePrice":100.0,"isLiquor":false})";
constexpr const char* kNaan = R"({"itemId":"mi-naan","itemName":"Butter Naan","categoryName":"Food",)"
                              R"("quantitySold":4,"revenue":200.0,"averagePrice":50.0,"isLiquor":false})";
constexpr const char* kBeer = R"({"itemId":"mi-beer","itemName":"Draught Beer","categoryName":"Bar",)"
                              R"("quantitySold":6,"revenue":360.0,"averagePrice":60.0,"isLiquor":true})";
constexpr const char* kKadai = R"({"itemId":"mi-kadai","itemName":"Kadai Paneer","categoryName":"Food",)"
                               R"("quantitySold":1,"revenue":280.0,"averagePrice":280.0,"isLiquor":false})";
// With nothing sold there is no revenue to divide by quantity, so the average price is the menu
// price, 450.
constexpr const char* kWine = R"({"itemId":"mi-wine","itemName":"House Red","categoryName":"Wine",)"
                              R"("quantitySold":0,"revenue":0.0,"averagePrice":450.0,"isLiquor":true})";

TEST_F(ItemReportTest, BestSellersSlowMoversAndCategories) {
  EXPECT_EQ(items(),
            std::string(R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalItemsSold":14,)"
                        R"("totalRevenue":1140.0,"topSellers":[)") +
                kBeer + "," + kNaan + "," + kPaneer + "," + kKadai + R"(],"slowMovers":[)" + kWine + "," + kKadai +
                "," + kPaneer + "," + kNaan +
                R"(],"categoryPerformance":[{"categoryId":"cat-food","categoryName":"Food","itemsSold":8,)"
                R"("revenue":780.0,"percentageOfTotal":68.42105263157895,"uniqueItemCount":3,"averageItemValue":97.5,)"
                R"("isLiquor":false},{"categoryId":"cat-bar","categoryName":"Bar","itemsSold":6,"revenue":360.0,)"
                R"("percentageOfTotal":31.57894736842105,"uniqueItemCount":1,"averageItemValue":60.0,)"
                R"("isLiquor":true}]})");
}

// A platform's dish that nobody mapped is sold on the placeholder item: it
// counts in the totals, so it stands as a row of its own under the
// placeholder's name, and the rows add up to the totals (and the categories
// to the whole); it is no slow mover of the menu.
TEST_F(ItemReportTest, UnmappedPlatformDishesStandAsARowOfTheirOwnSoTheRowsAddUpToTheTotals) {
  // Comes on top of the bills from SetUp, inside the range: 14 + 20 = 34 items and 1,140 + 500 =
  // 1,640.
  sale({.id = "o5", .date = "2025-03-02", .subtotal = 500, .grand_total = 500});
  line({.id = "l8", .order_id = "o5", .item_id = "unmapped", .quantity = 20, .unit_price = 25, .total = 500});
  const std::string report = items();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // check.
  EXPECT_EQ(report.rfind(R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalItemsSold":34,"totalRevenue":1640.0,)", 0),
            0u);
  const std::string unmapped = R"({"itemId":"unmapped","itemName":"Unmapped platform item",)"
                               R"("categoryName":"Unmapped platform items","quantitySold":20,"revenue":500.0,)"
                               R"("averagePrice":25.0,"isLiquor":false})";
  // 20 + 6 + 4 + 3 + 1 = 34 items; 500 + 360 + 200 + 300 + 280 = 1,640.
  EXPECT_NE(report.find(R"("topSellers":[)" + unmapped + "," + kBeer + "," + kNaan + "," + kPaneer + "," + kKadai + "]"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(R"({"categoryId":"unmapped","categoryName":"Unmapped platform items","itemsSold":20,)"),
            std::string::npos);
  // The closing bracket in the searched text makes the list exact: a placeholder row after the
  // naan would fail it.
  EXPECT_NE(report.find(std::string(R"("slowMovers":[)") + kWine + "," + kKadai + "," + kPaneer + "," + kNaan + "]"),
            std::string::npos)
      << report;
}

TEST_F(ItemReportTest, SortFiltersAndLimitsApplyToTheItemListsOnly) {
  struct Case {
    const char* args;
    std::string top;
  };
  // A limit of 0 still gives one row, and the search for "paneer" finds both "Paneer Tikka" and
  // "Kadai Paneer", so it ignores case.
  const Case cases[] = {
      {R"(,"sortBy":"revenue","sortOrder":"asc")", std::string(kNaan) + "," + kKadai + "," + kPaneer + "," + kBeer},
      // Only lower-case "asc" turns the order; an unknown key sorts by quantity.
      {R"(,"sortBy":"name","sortOrder":"ASC")", std::string(kPaneer) + "," + kKadai + "," + kBeer + "," + kNaan},
      {R"(,"sortBy":"price")", std::string(kBeer) + "," + kNaan + "," + kPaneer + "," + kKadai},
      {R"(,"sortBy":"average_price","sortOrder":"asc","limit":2)", std::string(kNaan) + "," + kBeer},
      {R"(,"limit":0)", kBeer},
      {R"(,"searchQuery":"paneer")", std::string(kPaneer) + "," + kKadai},
      {R"(,"categoryId":"cat-bar","searchQuery":"")", kBeer},
  };
  for (const auto& c : cases) {
    const std::string report = items(c.args);
    EXPECT_NE(report.find(R"("topSellers":[)" + c.top + "]"), std::string::npos) << c.args << "\n" << report;
    // The totals and categories ignore the filters.
    EXPECT_EQ(report.rfind(R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalItemsSold":14,)"
                           R"("totalRevenue":1140.0,)",
                           0),
              0u)
        << c.args;
    // Food still leads the categories even when the item lists are narrowed to the bar.
    EXPECT_NE(report.find(R"("categoryPerformance":[{"categoryId":"cat-food")"), std::string::npos) << c.args;
  }
  // The category filter narrows the slow movers too, down to the one unsold wine.
  EXPECT_NE(items(R"(,"categoryId":"cat-wine")").find(std::string(R"("slowMovers":[)") + kWine + "]"),
            std::string::npos);
  // The token does not exist, yet the refusal is about the dates: the range is checked before the
  // token.
  EXPECT_EQ(refused("get_item_sales_report", R"("startDate":"2025-03-02","endDate":"2025-03-01")", "no-such-token"),
            R"("Start date must not be after end date")");
}

TEST_F(ItemReportTest, ProfitabilityCostsTheRecipesAtTodaysStockCosts) {
  // The keg costs 0 on purpose: a recipe that costs nothing must stay distinct from having no
  // recipe.
  exec("INSERT INTO stock_items (id, name, unit, cost_per_unit) VALUES ('st-paneer', 'Paneer', 'g', 0.2), "
       "('st-beer', 'Keg', 'ml', 0)");
  exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES "
       "('r1', 'mi-paneer', 'st-paneer', 200, 'g'), ('r2', 'mi-beer', 'st-beer', 330, 'ml')");
  // 200 g at 0.2 a gram is 40 a portion, 120 for the 3 sold; 300 - 120 leaves 180, or 60 percent.
  const std::string paneer = R"({"itemId":"mi-paneer","itemName":"Paneer Tikka","categoryName":"Food",)"
                             R"("quantitySold":3,"revenue":300.0,"averagePrice":100.0,"foodCost":120.0,)"
                             R"("foodCostPerUnit":40.0,"margin":180.0,"marginPercent":60.0,"hasRecipe":true})";
  const std::string beer = R"({"itemId":"mi-beer","itemName":"Draught Beer","categoryName":"Bar",)"
                           R"("quantitySold":6,"revenue":360.0,"averagePrice":60.0,"foodCost":0.0,)"
                           R"("foodCostPerUnit":0.0,"margin":360.0,"marginPercent":100.0,"hasRecipe":true})";
  // Without a recipe the cost and margin fields are null, not 0, which would read as a full
  // margin.
  const std::string kadai = R"({"itemId":"mi-kadai","itemName":"Kadai Paneer","categoryName":"Food",)"
                            R"("quantitySold":1,"revenue":280.0,"averagePrice":280.0,"foodCost":null,)"
                            R"("foodCostPerUnit":null,"margin":null,"marginPercent":null,"hasRecipe":false})";
  const std::string naan = R"({"itemId":"mi-naan","itemName":"Butter Naan","categoryName":"Food",)"
                           R"("quantitySold":4,"revenue":200.0,"averagePrice":50.0,"foodCost":null,)"
                           R"("foodCostPerUnit":null,"margin":null,"marginPercent":null,"hasRecipe":false})";
  const auto report = [&](const std::string& extra) {
    return ok("get_item_profitability", R"("startDate":"2025-03-01","endDate":"2025-03-02")" + extra);
  };
  // The overall margin is taken on all revenue, dishes without a recipe included: (1,140 - 120) /
  // 1,140 = 89.47 percent. The unsold wine is not among the 4 items.
  EXPECT_EQ(report(""), R"({"startDate":"2025-03-01","endDate":"2025-03-02","totalItems":4,"itemsWithRecipe":2,)"
                        R"("totalRevenue":1140.0,"totalFoodCost":120.0,"overallMarginPercent":89.47368421052632,)"
                        R"("items":[)" + beer + "," + paneer + "," + kadai + "," + naan + "]}");
  struct Case {
    const char* args;
    std::string items;
  };
  // Kadai and naan, both without a margin, lead when rising and trail when falling, and swap
  // places with each other. Upper-case "ASC" sorts falling here as well, and a limit of -5 gives
  // one row, as 0 does in the sales report.
  const Case cases[] = {
      // Without a margin the items count lowest, whichever way the sort runs.
      {R"(,"sortBy":"margin_percent","sortOrder":"asc")", naan + "," + kadai + "," + paneer + "," + beer},
      {R"(,"sortBy":"margin_percent","limit":2)", beer + "," + paneer},
      {R"(,"sortBy":"margin","sortOrder":"ASC")", beer + "," + paneer + "," + kadai + "," + naan},
      {R"(,"sortBy":"quantity","limit":-5)", beer},
      {R"(,"sortBy":"food_cost","categoryId":"cat-food","limit":1)", paneer},
  };
  for (const auto& c : cases) {
    const std::string r = report(c.args);
    // Ending the searched text with the closing bracket and brace ties the rows to the end of the
    // report, so extra rows would fail.
    EXPECT_NE(r.find(R"("items":[)" + c.items + "]}"), std::string::npos) << c.args << "\n" << r;
  }
  // With no sales the overall margin is 0.0, although there is no revenue to divide by.
  EXPECT_EQ(ok("get_item_profitability", R"("startDate":"2024-01-01","endDate":"2024-01-31")"),
            R"({"startDate":"2024-01-01","endDate":"2024-01-31","totalItems":0,"itemsWithRecipe":0,)"
            R"("totalRevenue":0.0,"totalFoodCost":0.0,"overallMarginPercent":0.0,"items":[]})");
}

}  // namespace
}  // namespace tavolyn::reports
