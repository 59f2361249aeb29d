// The food cost reports read the sold lines' figures kept per business date:
// their answers are the lines' own figures, worked by hand below, whether
// every day of the range is kept, none is, or only some are; for a bill
// that crosses midnight, a refunded and a cancelled bill, voided and
// cancelled lines, add-ons and a line without a stored cost.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/reports/report_figures.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "reports_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::Line;
using testing::ReportsTest;
using testing::Sale;

class FoodCostFiguresTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', "
         "'unit_kg', 9, 400)");
    exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit, is_active) VALUES ('r-paneer', "
         "'mi-paneer', 's-paneer', 0.2, 'unit_kg', 1)");
    exec("INSERT INTO item_addons (id, item_id, name, price) VALUES ('ad-cheese', 'mi-paneer', 'Extra cheese', 50)");

    // The 5th: a bill just before midnight, and one paid after midnight on
    // the same business date; a refunded and a cancelled bill count nothing.
    sale({.id = "o1", .date = "2025-04-05", .created_at = "2025-04-05T23:50:00+05:30"});
    line({.id = "a1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 2, .unit_price = 300, .total = 700});
    line({.id = "a2", .order_id = "o1", .item_id = "mi-naan", .quantity = 3, .unit_price = 100, .total = 300});
    sale({.id = "o2", .date = "2025-04-05", .type = "takeaway", .status = "completed",
          .created_at = "2025-04-06T00:20:00+05:30"});
    line({.id = "a3", .order_id = "o2", .item_id = "mi-paneer", .quantity = 1, .unit_price = 300, .total = 300});
    line({.id = "a4", .order_id = "o2", .item_id = "mi-beer", .quantity = 4, .unit_price = 100, .total = 400,
          .is_liquor = 1});
    sale({.id = "o3", .date = "2025-04-05", .status = "refunded"});
    line({.id = "a5", .order_id = "o3", .item_id = "mi-paneer", .quantity = 5, .unit_price = 300, .total = 1500});
    sale({.id = "o4", .date = "2025-04-05", .status = "cancelled"});
    line({.id = "a6", .order_id = "o4", .item_id = "mi-naan", .quantity = 10, .unit_price = 100, .total = 1000});
    // The 6th: a delivery, and a bill still open.
    sale({.id = "o5", .date = "2025-04-06", .type = "delivery"});
    line({.id = "a7", .order_id = "o5", .item_id = "mi-naan", .quantity = 2, .unit_price = 100, .total = 200});
    line({.id = "a8", .order_id = "o5", .item_id = "mi-paneer", .quantity = 1, .unit_price = 310, .total = 310});
    sale({.id = "o6", .date = "2025-04-06", .status = "active"});
    line({.id = "a9", .order_id = "o6", .item_id = "mi-paneer", .quantity = 3, .unit_price = 300, .total = 900});

    exec("UPDATE order_items SET food_cost = 90 WHERE item_id = 'mi-paneer' AND id != 'a8'");
    exec("UPDATE order_items SET food_cost = 95 WHERE id = 'a8'");
    exec("UPDATE order_items SET food_cost = 20 WHERE item_id = 'mi-naan'");
    // A voided and a cancelled line still went out of the kitchen's stock.
    exec("UPDATE order_items SET status = 'voided' WHERE id = 'a2'");
    exec("UPDATE order_items SET status = 'cancelled' WHERE id = 'a3'");
    exec("INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price) VALUES ('x1', 'a1', "
         "'ad-cheese', 'Extra cheese', 50), ('x2', 'a1', 'ad-cheese', 'Extra cheese', 50)");
  }

  void keep(const std::vector<std::string>& days) {
    with_conn([&](db::Connection& c) {
      auto kept = refresh_report_days(c, days);
      ASSERT_TRUE(kept.ok()) << kept.error().text();
    });
  }

  // Every range, cost mode and report, as the day figures stand now.
  std::vector<std::string> all_answers() {
    const std::vector<std::string> ranges = {
        R"("startDate":"2025-04-05","endDate":"2025-04-06")", R"("startDate":"2025-04-05","endDate":"2025-04-05")",
        R"("startDate":"2025-04-06","endDate":"2025-04-06")", R"("startDate":"2025-04-01","endDate":"2025-04-30")",
        // Dates of the right shape only count what lies between their texts.
        R"("startDate":"2025-04-01","endDate":"2025-04-31")", R"("startDate":"2025-04-06","endDate":"2025-04-05")"};
    std::vector<std::string> out;
    for (const auto& range : ranges) {
      for (const char* mode : {"", R"(,"costMode":"current")", R"(,"costMode":"historical")"}) {
        out.push_back(ok("get_food_cost_report", range + mode));
        out.push_back(ok("get_food_cost_by_category_report", range + mode));
      }
    }
    return out;
  }

};

TEST_F(FoodCostFiguresTest, TheLinesFiguresByHand) {
  keep({"2025-04-05", "2025-04-06"});
  const auto r = answer("get_food_cost_report", R"("startDate":"2025-04-05","endDate":"2025-04-06")");
  // Quantity x unit price (add-ons left out) and quantity x stored cost, of
  // the paid and completed bills' every line.
  EXPECT_DOUBLE_EQ(number(r, "totalRevenue"), 600 + 300 + 300 + 400 + 200 + 310);
  EXPECT_DOUBLE_EQ(number(r, "totalFoodCost"), 180 + 60 + 90 + 0 + 40 + 95);
  const auto& items = at(r, "byItem").as_array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(text(items[0], "itemId"), "mi-paneer");
  EXPECT_DOUBLE_EQ(number(items[0], "quantitySold"), 4);
  EXPECT_DOUBLE_EQ(number(items[0], "revenue"), 1210);
  EXPECT_DOUBLE_EQ(number(items[0], "foodCost"), 365);
  EXPECT_EQ(text(items[1], "itemId"), "mi-naan");
  EXPECT_DOUBLE_EQ(number(items[1], "foodCost"), 100);
  EXPECT_DOUBLE_EQ(number(items[2], "foodCost"), 0);  // the beer has no stored cost
  const auto& trend = at(r, "trend").as_array();
  ASSERT_EQ(trend.size(), 2u);
  EXPECT_EQ(text(trend[0], "date"), "2025-04-05");  // the bill paid after midnight included
  EXPECT_DOUBLE_EQ(number(trend[0], "revenue"), 1600);
  EXPECT_DOUBLE_EQ(number(trend[0], "foodCost"), 330);
  EXPECT_DOUBLE_EQ(number(trend[1], "revenue"), 510);
  const auto& missing = at(r, "missingRecipes").as_array();
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(text(missing[0], "menuItemId"), "mi-naan");
  EXPECT_DOUBLE_EQ(number(missing[0], "orderCount"), 2);  // lines, not quantity
  EXPECT_DOUBLE_EQ(number(missing[1], "orderCount"), 1);

  // Today's recipe: 0.2 kg of paneer at 400 a unit sold, nothing for the rest.
  const auto current =
      answer("get_food_cost_report", R"("startDate":"2025-04-05","endDate":"2025-04-06","costMode":"current")");
  EXPECT_DOUBLE_EQ(number(current, "totalFoodCost"), 4 * 80);
  EXPECT_DOUBLE_EQ(number(at(current, "trend").as_array()[0], "foodCost"), 3 * 80);

  const auto drill = answer("get_food_cost_by_category_report", R"("startDate":"2025-04-05","endDate":"2025-04-05")");
  const auto& categories = at(drill, "categories").as_array();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(text(categories[0], "categoryName"), "Food");
  EXPECT_DOUBLE_EQ(number(categories[0], "totalRevenue"), 1200);
  EXPECT_DOUBLE_EQ(number(categories[0], "totalFoodCost"), 330);
  EXPECT_DOUBLE_EQ(number(at(categories[0], "items").as_array()[0], "orderCount"), 2);
  EXPECT_DOUBLE_EQ(number(drill, "overallRevenue"), 1600);
}

TEST_F(FoodCostFiguresTest, KeptStaleAndPartlyKeptDaysAnswerAlike) {
  const auto raw = all_answers();
  keep({"2025-04-05"});
  EXPECT_EQ(all_answers(), raw) << "the 5th kept, the 6th summed from its lines";
  keep({"2025-04-01", "2025-04-02", "2025-04-03", "2025-04-04", "2025-04-05", "2025-04-06", "2025-04-07"});
  EXPECT_EQ(all_answers(), raw) << "the week kept";
  // A kept day loses its figures with any change of its lines, and the
  // answer follows the lines at once.
  exec("UPDATE order_items SET food_cost = 100 WHERE id = 'a7'");
  const auto changed = answer("get_food_cost_report", R"("startDate":"2025-04-06","endDate":"2025-04-06")");
  EXPECT_DOUBLE_EQ(number(changed, "totalFoodCost"), 200 + 95);
  keep({"2025-04-06"});
  EXPECT_EQ(answer("get_food_cost_report", R"("startDate":"2025-04-06","endDate":"2025-04-06")"), changed);
}

}  // namespace
}  // namespace tavolyn::reports
