// Today's cost of what was sold ("current"), as the screens store it: a
// recipe in grams of a stock item kept in kilograms (units named by their
// symbols) costs what the kitchen's deduction takes off, and a drink sold as
// 30 ml and 60 ml pegs costs each peg's pour from a 750 ml bottle. The same
// costs go onto the order lines (the stored, "historical" cost).

#include <string>

#include <gtest/gtest.h>

#include "commands/recipes/recipe_costing.hpp"
#include "commands/reports/report_figures.hpp"
#include "reports_fixture.hpp"

namespace tavolyn::reports {
namespace {

using testing::Line;
using testing::ReportsTest;
using testing::Sale;

class FoodCostUnitsTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Paneer kept in kg at 400 a kg; the tikka takes 250 g of it.
    exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES ('s-paneer', 'Paneer', "
         "'kg', 9, 400)");
    exec("INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit, is_active) VALUES ('r-paneer', "
         "'mi-paneer', 's-paneer', 250, 'g', 1)");
    // A 750 ml bottle of whisky at 1,500, poured as 30 ml and 60 ml pegs.
    exec("INSERT INTO menu_items (id, category_id, name, price, station) VALUES ('mi-whisky', 'cat-bar', "
         "'Whisky', 200, 'bar')");
    exec("INSERT INTO item_variants (id, item_id, name, price_modifier) VALUES ('v-30', 'mi-whisky', '30 ml', 0), "
         "('v-60', 'mi-whisky', '60 ml', 150)");
    exec("INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_liquor, bottle_size_ml) VALUES "
         "('s-whisky', 'Whisky 750', 'bottle', 4, 1500, 1, 750)");
    exec("INSERT INTO drink_recipes (id, menu_item_id, variant_id, consumption_type) VALUES ('d-30', 'mi-whisky', "
         "'v-30', 'peg'), ('d-60', 'mi-whisky', 'v-60', 'peg')");
    exec("INSERT INTO drink_recipe_ingredients (id, drink_recipe_id, stock_item_id, quantity_ml, is_primary) VALUES "
         "('di-30', 'd-30', 's-whisky', 30, 1), ('di-60', 'd-60', 's-whisky', 60, 1)");

    sale({.id = "o1", .date = "2025-04-05"});
    line({.id = "a1", .order_id = "o1", .item_id = "mi-paneer", .quantity = 2, .unit_price = 300, .total = 600});
    line({.id = "a2", .order_id = "o1", .item_id = "mi-whisky", .quantity = 3, .unit_price = 200, .total = 600,
          .is_liquor = 1});
    line({.id = "a3", .order_id = "o1", .item_id = "mi-whisky", .quantity = 1, .unit_price = 350, .total = 350,
          .is_liquor = 1});
    exec("UPDATE order_items SET variant_id = 'v-30' WHERE id = 'a2'");
    exec("UPDATE order_items SET variant_id = 'v-60' WHERE id = 'a3'");
  }


  static const json::Value& row_of(const json::Value& rows, std::string_view key, std::string_view id) {
    for (const auto& row : rows.as_array()) {
      if (text(row, key) == id) return row;
    }
    ADD_FAILURE() << "no row " << id;
    static const json::Value none;
    return none;
  }

  static constexpr const char* kCurrent = R"("startDate":"2025-04-05","endDate":"2025-04-05","costMode":"current")";
};

TEST_F(FoodCostUnitsTest, TheReportCostsRecipesInTheirUnitsAndDrinksByTheirPours) {
  // Whether the day's figures are kept or summed from its lines.
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept figures" : "raw lines");
    if (kept) {
      with_conn([&](db::Connection& c) { ASSERT_TRUE(refresh_report_days(c, {"2025-04-05"}).ok()); });
    }
    const auto r = answer("get_food_cost_report", kCurrent);
    // 2 x 250 g at 400 a kg; 3 x 30 ml and 1 x 60 ml at 1,500 for 750 ml.
    const auto& paneer = row_of(at(r, "byItem"), "itemId", "mi-paneer");
    EXPECT_DOUBLE_EQ(number(paneer, "foodCost"), 200);
    EXPECT_NEAR(number(paneer, "costPercent"), 200.0 / 600 * 100, 1e-9);
    const auto& whisky = row_of(at(r, "byItem"), "itemId", "mi-whisky");
    EXPECT_DOUBLE_EQ(number(whisky, "foodCost"), 3 * 60 + 120);
    EXPECT_NEAR(number(whisky, "marginPercent"), 100 - 300.0 / 950 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(number(r, "totalFoodCost"), 500);
    EXPECT_DOUBLE_EQ(number(at(r, "trend").as_array()[0], "foodCost"), 500);
    EXPECT_DOUBLE_EQ(number(row_of(at(r, "byCategory"), "categoryId", "cat-bar"), "foodCost"), 300);
    // A drink with its drink recipes is not sold without a recipe.
    EXPECT_TRUE(at(r, "missingRecipes").as_array().empty());

    const auto by = answer("get_food_cost_by_category_report", kCurrent);
    EXPECT_DOUBLE_EQ(number(by, "overallFoodCost"), 500);
    const auto& food = row_of(at(by, "categories"), "categoryId", "cat-food");
    EXPECT_DOUBLE_EQ(number(food, "totalFoodCost"), 200);
    EXPECT_DOUBLE_EQ(number(row_of(at(by, "categories"), "categoryId", "cat-bar"), "totalFoodCost"), 300);
  }
}

TEST_F(FoodCostUnitsTest, AServingCostsWhatItTakesOffStock) {
  struct Case {
    const char* item;
    std::optional<std::string> variant;
    double cost;
  };
  const Case cases[] = {
      {"mi-paneer", std::nullopt, 100},  // 250 g at 400 a kg
      {"mi-whisky", "v-30", 60},         // 30 ml of a 750 ml bottle at 1,500
      {"mi-whisky", "v-60", 120},
      {"mi-whisky", std::nullopt, 0},    // no base pour, no recipe
      {"mi-naan", std::nullopt, 0},
  };
  with_conn([&](db::Connection& c) {
    for (const auto& k : cases) {
      auto cost = recipes::calculate_portion_cost(c, k.item, k.variant);
      ASSERT_TRUE(cost.ok()) << cost.error();
      EXPECT_DOUBLE_EQ(*cost, k.cost) << k.item << " " << k.variant.value_or("base");
    }
  });
}

}  // namespace
}  // namespace tavolyn::reports
