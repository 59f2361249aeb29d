// Drink recipes through the command table: the checks of a save, saving
// again in place, the lists, and which liquor items are complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bar_fixture.hpp"
#include "models/bar/bar.hpp"
#include "models/bar/excise.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::testing {
namespace {

// Runs the drink recipe commands against stock and menu rows seeded by SQL, then checks the JSON
// they answer or the rows they leave. Saves expected to succeed go through one helper and those
// expected to fail through the other; both hand back the raw JSON, to be parsed or compared by the
// test. The seeding must come first, since a save looks up the stock items and needs an existing
// menu item.
class BarRecipesTest : public BarTest {
 protected:
  std::string save(const std::string& input) { return ok("save_drink_recipe", R"("input":)" + input); }
  std::string refusal(const std::string& input) {
    auto r = call("save_drink_recipe", R"("input":)" + input);
    EXPECT_FALSE(r.ok) << r.json;
    return r.json;
  }
};

TEST_F(BarRecipesTest, SaveChecksInOrderAndWritesNothingWhenRefused) {
  liquor("stk-w", "Whisky", "750", 1);
  liquor("stk-off", "Retired", "750", 1);
  exec("UPDATE stock_items SET is_active = 0 WHERE id = 'stk-off'");
  // Names neither is_active nor is_liquor, so the column defaults decide: the soda must pass as
  // active and still be refused as not liquor.
  exec("INSERT INTO stock_items (id, name, unit, current_stock) VALUES ('stk-soda', 'Soda', 'can', 10)");
  drink("m-w", "Whisky");
  struct Case {
    const char* input;
    const char* error;
  };
  // Some inputs carry two faults to pin the order. The first has both a wrong type and an empty
  // list and must get the type error; the third has a zero quantity ahead of a non-liquor item and
  // must get the quantity error.
  for (const auto& c : std::vector<Case>{
           {R"({"menuItemId":"m-w","consumptionType":"Peg","ingredients":[]})",
            "consumption_type must be 'peg' or 'cocktail'"},
           {R"({"menuItemId":"m-w","consumptionType":"peg","ingredients":[]})", "At least one ingredient is required"},
           {R"({"menuItemId":"m-w","consumptionType":"peg","ingredients":[{"stockItemId":"stk-w","quantityMl":0},)"
            R"({"stockItemId":"stk-soda","quantityMl":30}]})",
            "Ingredient quantity_ml must be greater than 0"},
           {R"({"menuItemId":"m-w","consumptionType":"peg","ingredients":[{"stockItemId":"stk-off","quantityMl":30}]})",
            "Stock item stk-off not found or inactive"},
           {R"({"menuItemId":"m-w","consumptionType":"peg","ingredients":[{"stockItemId":"stk-soda","quantityMl":30}]})",
            "Stock item stk-soda is not a liquor item"},
       }) {
    // An error comes back as a JSON string, so the expected text is wrapped in quotes.
    EXPECT_EQ(refusal(c.input), "\"" + std::string(c.error) + "\"") << c.input;
  }
  // A menu item that does not exist fails at the insert and leaves nothing
  // behind, ingredients included.
  refusal(R"({"menuItemId":"m-none","consumptionType":"peg","ingredients":[{"stockItemId":"stk-w","quantityMl":30}]})");
  // Counts the whole table, which works because no recipe is seeded: a row left by any of the
  // refused saves would show.
  EXPECT_EQ(count("SELECT COUNT(*) FROM drink_recipes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM drink_recipe_ingredients"), 0);
}

TEST_F(BarRecipesTest, SavingAgainRewritesInPlaceAndListsInOrder) {
  liquor("stk-w", "Whisky", "750", 1);
  liquor("stk-c", "Cola Liqueur", "750", 1);
  drink("m-w", "Whisky");
  exec("INSERT INTO item_variants (id, item_id, name) VALUES ('v-60', 'm-w', 'Large'), ('v-30', 'm-w', 'Small')");
  auto first = parsed<models::DrinkRecipe>(save(
      R"({"id":"r-mine","menuItemId":"m-w","consumptionType":"peg","ingredients":[{"stockItemId":"stk-w","quantityMl":30}]})"));
  EXPECT_EQ(first.id, "r-mine");
  // Moves the clock on so that the two saves get different updated_at stamps.
  advance(std::chrono::seconds(5));
  auto second = parsed<models::DrinkRecipe>(save(
      R"({"menuItemId":"m-w","consumptionType":"cocktail","ingredients":[{"stockItemId":"stk-c","quantityMl":20},)"
      R"({"stockItemId":"stk-w","quantityMl":45,"isPrimary":true}]})"));
  // The second save sent no id, so the recipe was found by its menu item without a variant and
  // kept r-mine.
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.created_at, first.created_at);
  EXPECT_NE(second.updated_at, first.updated_at);
  EXPECT_EQ(second.consumption_type, "cocktail");
  ASSERT_EQ(second.ingredients.size(), 2u);
  ASSERT_EQ(first.ingredients.size(), 1u);
  // The recipe row stays but its ingredient rows are replaced, so their ids do not survive a save.
  EXPECT_NE(second.ingredients[0].id, first.ingredients[0].id);
  save(R"({"menuItemId":"m-w","variantId":"v-30","consumptionType":"peg","ingredients":[{"stockItemId":"stk-w","quantityMl":30}]})");
  save(R"({"menuItemId":"m-w","variantId":"v-60","consumptionType":"peg","ingredients":[{"stockItemId":"stk-w","quantityMl":60}]})");

  auto all = parsed<std::vector<models::DrinkRecipe>>(ok("get_drink_recipes", R"("menuItemId":"m-w")"));
  // The item's own recipe plus two variants; a second save that added a row would make four.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_FALSE(all[0].variant_id.has_value());  // the item's own recipe first
  // Large comes before Small although Small was saved first and v-30 sorts before v-60.
  EXPECT_EQ(all[1].variant_name, "Large");
  EXPECT_EQ(all[2].variant_name, "Small");
  ASSERT_EQ(all[0].ingredients.size(), 2u);
  // Whisky was sent second, after the liqueur, yet is listed first as the primary ingredient.
  EXPECT_TRUE(all[0].ingredients[0].is_primary);
  EXPECT_EQ(all[0].ingredients[0].stock_item_name, "Whisky");
  auto one =
      parsed<std::vector<models::DrinkRecipe>>(ok("get_drink_recipes", R"("menuItemId":"m-w","variantId":"v-60")"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].variant_id, "v-60");

  ok("delete_drink_recipe", R"("id":"r-mine")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM drink_recipe_ingredients WHERE drink_recipe_id = 'r-mine'"), 0);
  EXPECT_EQ(call("delete_drink_recipe", R"("id":"r-mine")").json, R"("Drink recipe r-mine not found")");
}

TEST_F(BarRecipesTest, CompleteRecipesNeedEveryActiveVariant) {
  liquor("stk-w", "Whisky", "750", 1);
  exec("INSERT INTO categories (id, name, is_alcohol) VALUES ('cat-top', 'Bar', 1)");
  // The 0 here sits between cat-low and the alcohol flag on cat-top; m-a must still count as
  // liquor through its topmost category.
  exec("INSERT INTO categories (id, name, parent_id, is_alcohol) VALUES ('cat-mid', 'Spirits Mid', 'cat-top', 0)");
  exec("INSERT INTO categories (id, name, parent_id) VALUES ('cat-low', 'Scotch', 'cat-mid')");
  exec("INSERT INTO menu_items (id, category_id, name, price, station, is_available) VALUES "
       "('m-a', 'cat-low', 'A Scotch', 300, 'bar', 1), ('m-b', 'cat-spirits', 'B Rum', 300, 'bar', 1), "
       "('m-c', 'cat-spirits', 'C Gin', 300, 'bar', 0), ('m-d', 'cat-spirits', 'D Food', 300, 'kitchen', 1)");
  exec("INSERT INTO item_variants (id, item_id, name) VALUES ('a-30', 'm-a', '30'), ('a-60', 'm-a', '60')");
  // This inactive variant never gets a recipe, and m-a must become complete without it.
  exec("INSERT INTO item_variants (id, item_id, name, is_active) VALUES ('a-90', 'm-a', '90', 0)");
  // All three get a recipe, so only being unavailable (m-c) or at the kitchen station (m-d) can
  // keep an item off the list.
  for (const char* m : {"m-b", "m-c", "m-d"}) recipe(std::string("r-") + m, m, {{"stk-w", 30}});
  recipe("r-a-base", "m-a", {{"stk-w", 30}});
  recipe("r-a-30", "m-a", {{"stk-w", 30}}, "'a-30'");
  // m-a has its own recipe and one for a-30, but the base recipe does not stand in for the missing
  // a-60.
  EXPECT_EQ(ok("get_liquor_items_with_complete_recipes"), R"(["m-b"])");
  recipe("r-a-60", "m-a", {{"stk-w", 60}}, "'a-60'");
  EXPECT_EQ(ok("get_liquor_items_with_complete_recipes"), R"(["m-a","m-b"])");
}

}  // namespace
}  // namespace tavolyn::testing
