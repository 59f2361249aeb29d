// Recipes through their command bodies: costing in the stock item's unit,
// saving whole or not at all, copying, the menu's overview, the availability
// check and the station mappings.

#include <cmath>

#include <gtest/gtest.h>

#include "commands/recipes/commands.hpp"
#include "commands/recipes/recipe_costing.hpp"
#include "json/json.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

using commands::RecipeIngredientInput;

// Holds a stock item for each kind of case the recipes meet: units that convert (kg, L), pieces
// that do not convert from kg, and an inactive item, `s-gone`. The terminal is made primary
// because saves are refused on a client.
class RecipesTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    exec(R"SQL(
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES
        ('s-paneer', 'Paneer', 'kg', 10, 400), ('s-oil', 'Oil', 'L', 5, 120), ('s-cheese', 'Cheese', 'kg', 2, 600),
        ('s-salt', 'Salt', 'pcs', 100, 1);
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit, is_active) VALUES
        ('s-gone', 'Ghee', 'kg', 0, 900, 0);
    )SQL");
  }
  // The token defaults to the owner's; a test passes another to check the permission.
  Result<models::RecipeCosting> save(const std::string& item, std::vector<RecipeIngredientInput> lines,
                                     std::optional<std::string> token = std::nullopt) {
    return recipes::save_recipe_command(ctx_, {token.value_or(owner_), item, std::move(lines)});
  }
  Result<models::RecipeCosting> get(const std::string& item) {
    return recipes::get_recipe_command(ctx_, {owner_, item});
  }
};

TEST_F(RecipesTest, CostsEachRowInItsStockItemsUnit) {
  auto saved = save("m-paneer", {{"s-paneer", 250, "g", std::nullopt}, {"s-oil", 50, "ml", " fry  "}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // 250 g of a 400 per kg item is 100; 50 ml of a 120 per litre one is 6.
  EXPECT_DOUBLE_EQ(saved->total_food_cost, 106);
  // Food cost over menu price: 106 / 200 is 53%.
  EXPECT_DOUBLE_EQ(saved->food_cost_percent, 53);
  ASSERT_EQ(saved->ingredients.size(), 2u);
  EXPECT_EQ(saved->ingredients[0].stock_item_name, "Oil");  // by stock item name
  EXPECT_EQ(saved->ingredients[0].notes, "fry");
  EXPECT_EQ(saved->ingredients[1].notes, std::nullopt);
  EXPECT_EQ(saved->ingredients[1].addon_id, std::nullopt);
  std::string json = json::to_json(*saved);
  EXPECT_EQ(json.find("warning"), std::string::npos) << json;

  // The line's food cost is stamped from the active rows.
  auto order = create("takeaway");
  auto line = add(order.id, "m-paneer", 2, "k1");
  ASSERT_TRUE(line.ok()) << line.error();
  // Two portions are ordered, yet the column holds the cost of one.
  EXPECT_DOUBLE_EQ(real("SELECT food_cost FROM order_items WHERE id = '" + line->id + "'"), 106);

  // A row whose conversion later disappears counts unconverted.
  exec("DELETE FROM unit_conversions WHERE from_unit_id = 'unit_g'");
  auto raw = get("m-paneer");
  ASSERT_TRUE(raw.ok());
  // 250 is taken as kilograms at 400, giving 100000; the ml row still converts and keeps its 6.
  EXPECT_DOUBLE_EQ(raw->total_food_cost, 100000 + 6);
}

TEST_F(RecipesTest, AnItemWithoutRowsCarriesTheWarningAndAnAddOnNever) {
  auto empty = get("m-dal");
  ASSERT_TRUE(empty.ok()) << empty.error();
  // The whole text is compared, so key order, the `.0` on whole numbers and the place of `warning`
  // are part of the check. With no cost, the percentage is 0.0.
  EXPECT_EQ(json::to_json(*empty),
            R"({"menuItemId":"m-dal","menuItemName":"Dal Makhani","menuItemPrice":250.0,"ingredients":[],)"
            R"("totalFoodCost":0.0,"foodCostPercent":0.0,"warning":"No ingredients defined — food cost will )"
            R"(report as $0 for this item."})");
  auto addon = recipes::get_addon_recipe_command(ctx_, {owner_, "a-cheese"});
  ASSERT_TRUE(addon.ok()) << addon.error();
  EXPECT_EQ(json::to_json(*addon), R"({"addonId":"a-cheese","addonName":"Cheese","addonPrice":50.0,"ingredients":[],)"
                                   R"("totalFoodCost":0.0,"foodCostPercent":0.0})");
  EXPECT_EQ(get("m-none").error(), "Menu item not found");
  EXPECT_EQ(recipes::get_addon_recipe_command(ctx_, {owner_, "a-none"}).error(), "Addon not found");

  auto saved = recipes::save_addon_recipe_command(ctx_, {owner_, "a-cheese", {{"s-cheese", 30, "g", std::nullopt}}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_DOUBLE_EQ(saved->total_food_cost, 18);
  ASSERT_EQ(saved->ingredients.size(), 1u);
  // The row belongs to the add-on alone: its menu item id stays empty while the add-on id is set.
  EXPECT_EQ(saved->ingredients[0].menu_item_id, std::nullopt);
  EXPECT_EQ(saved->ingredients[0].addon_id, "a-cheese");
}

TEST_F(RecipesTest, ASaveIsWholeOrNothing) {
  // This one row is what the refused saves must leave standing.
  ASSERT_TRUE(save("m-paneer", {{"s-paneer", 200, "g", std::nullopt}}).ok());
  // Several cases put a valid oil line before the bad one, so a save that wrote line by line
  // without rolling back would leave an extra row. The last case shows the order of checks: an
  // inactive stock item with a quantity of 0 is reported as not found, not as a bad quantity.
  struct Case {
    const char* what;
    std::vector<RecipeIngredientInput> lines;
    const char* error;
  } refused[] = {
      {"a deleted stock item", {{"s-oil", 1, "L", {}}, {"s-salt", 1, "pcs", {}}, {"s-gone", 1, "kg", {}}},
       "Stock item s-gone not found"},
      {"an unknown stock item", {{"s-oil", 1, "L", {}}, {"s-nope", 1, "kg", {}}}, "Stock item s-nope not found"},
      {"a unit without conversion", {{"s-oil", 1, "L", {}}, {"s-salt", 2, "kg", {}}},
       "No conversion from kg to pcs. Enter the quantity in pcs, or in a unit that converts to pcs."},
      // A line of no or negative quantity is refused in words, never dropped
      // under a success message.
      {"a negative quantity", {{"s-oil", 1, "L", {}}, {"s-salt", -0.5, "pcs", {}}},
       "Quantity of Salt must be greater than 0"},
      {"a quantity of 0", {{"s-oil", 1, "L", {}}, {"s-salt", 0, "pcs", {}}}, "Quantity of Salt must be greater than 0"},
      {"a quantity that is not a number", {{"s-oil", std::nan(""), "L", {}}},
       "Invalid quantity: Quantity of Oil must be a finite number"},
      {"an endless quantity", {{"s-oil", 1, "L", {}}, {"s-salt", HUGE_VAL, "pcs", {}}},
       "Invalid quantity: Quantity of Salt must be a finite number"},
      {"a quantity beyond any kitchen", {{"s-oil", 1e12, "L", {}}},
       "Invalid quantity: Quantity of Oil must not be above 10000000.00"},
      {"a deleted stock item of no quantity", {{"s-gone", 0, "kg", {}}}, "Stock item s-gone not found"},
  };
  for (const auto& c : refused) {
    auto r = save("m-paneer", c.lines);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    // The two counts work together: the first shows that the old row was not deleted, the second
    // that nothing was added beside it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipes WHERE menu_item_id = 'm-paneer' AND stock_item_id = 's-paneer'"), 1)
        << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 1) << c.what;
  }

  // An empty unit and a note of blanks are kept as sent; an empty list
  // clears the recipe.
  auto kept = save("m-paneer", {{"s-salt", 0.5, "", "   "}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  ASSERT_EQ(kept->ingredients.size(), 1u);
  EXPECT_EQ(kept->ingredients[0].unit, "");
  EXPECT_EQ(kept->ingredients[0].notes, "");
  // An empty list counts as a valid save, and the warning returns once the rows are gone.
  auto cleared = save("m-paneer", {});
  ASSERT_TRUE(cleared.ok());
  EXPECT_TRUE(cleared->ingredients.empty());
  EXPECT_TRUE(cleared->warning.has_value());

  EXPECT_EQ(save("m-none", {}).error(), "Menu item not found");
  EXPECT_EQ(save("m-paneer", {}, session_for(kWaiterId)).error(), "Permission denied: inventory:edit permission required");
  exec("UPDATE terminal_config SET role = 'client'");
  auto client = save("m-paneer", {{"s-oil", 1, "L", {}}});
  EXPECT_EQ(client.error(), "This feature is only available on the Primary terminal");
  // The recipe was cleared before the client's attempt, so a 0 here shows that the refused save
  // wrote nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 0);
}

TEST_F(RecipesTest, ACloneReplacesTheTargetWithTheSourcesActiveRows) {
  ASSERT_TRUE(save("m-paneer", {{"s-paneer", 200, "g", {}}, {"s-oil", 10, "ml", {}}, {"s-cheese", 20, "g", {}}}).ok());
  ASSERT_TRUE(save("m-dal", {{"s-salt", 3, "pcs", {}}}).ok());
  // Leaves the source with three rows of which two are active, so a copy of everything would
  // answer 3.
  exec("UPDATE recipes SET is_active = 0 WHERE stock_item_id = 's-cheese'");
  auto clone = [&](const char* from, const char* to) {
    return recipes::clone_recipe_command(ctx_, {owner_, from, to});
  };
  auto copied = clone("m-paneer", "m-dal");
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(*copied, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipes WHERE menu_item_id = 'm-dal' AND length(id) = 32 AND is_active = 1"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipes WHERE menu_item_id = 'm-dal' AND stock_item_id = 's-salt'"), 0);
  EXPECT_EQ(text("SELECT details FROM audit_logs WHERE action = 'recipe_cloned'"), "Cloned 2 ingredients from m-paneer");

  // Onto itself nothing is deleted: the answer is what it already holds.
  auto self = clone("m-paneer", "m-paneer");
  ASSERT_TRUE(self.ok()) << self.error();
  EXPECT_EQ(*self, 2);
  // Three rows remain, the inactive cheese among them; deleting first and copying the active rows
  // back would have lost it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipes WHERE menu_item_id = 'm-paneer'"), 3);

  EXPECT_EQ(clone("m-rum", "m-dal").error(), "Source menu item has no active recipes to clone");
  exec("UPDATE menu_items SET is_available = 0 WHERE id = 'm-rum'");
  EXPECT_EQ(clone("m-paneer", "m-rum").error(), "Target menu item not found or inactive");
  // The refused clone from `m-rum` did not clear its target: `m-dal` keeps the two rows copied
  // earlier.
  EXPECT_EQ(count("SELECT COUNT(*) FROM recipes WHERE menu_item_id = 'm-dal'"), 2);
}

TEST_F(RecipesTest, TheOverviewCountsRowsAndCostsOnlyTheActiveOnes) {
  // The paneer and oil rows cost 100 + 6; the cheese, 0.1 kg at 600, adds 60 more. These give the
  // 106 and the 166 checked below.
  ASSERT_TRUE(save("m-paneer", {{"s-paneer", 250, "g", {}}, {"s-oil", 50, "ml", {}}, {"s-cheese", 100, "g", {}}}).ok());
  exec("UPDATE recipes SET is_active = 0 WHERE stock_item_id = 's-cheese'");
  exec("UPDATE menu_items SET is_available = 0 WHERE id = 'm-rum'");
  // A price of 0 would divide by zero in the percentage; the answer must be 0.
  exec("UPDATE menu_items SET price = 0 WHERE id = 'm-dal'");
  auto all = recipes::get_menu_items_with_recipe_status_command(ctx_, {owner_});
  ASSERT_TRUE(all.ok()) << all.error();
  // The seeded menu is listed too; these are the fixture's own.
  std::vector<models::MenuItemRecipeStatus> mine;
  // `rfind` with a position of 0 can match at the start only, so it works as a prefix test.
  for (const auto& row : *all) {
    if (row.menu_item_id.rfind("m-", 0) == 0) mine.push_back(row);
  }
  const auto* list = &mine;
  ASSERT_EQ(list->size(), 3u);
  // Food before Whisky; by name within the category.
  EXPECT_EQ((*list)[0].menu_item_name, "Dal Makhani");
  EXPECT_EQ((*list)[0].recipe_status, "empty");
  EXPECT_DOUBLE_EQ((*list)[0].food_cost_percent, 0);
  const auto& paneer = (*list)[1];
  EXPECT_EQ(paneer.menu_item_name, "Paneer Tikka");
  // One inactive row of three is enough for this status, though two rows still count.
  EXPECT_EQ(paneer.recipe_status, "orphaned");
  EXPECT_EQ(paneer.ingredient_count, 3);
  EXPECT_EQ(paneer.active_ingredient_count, 2);
  EXPECT_DOUBLE_EQ(paneer.food_cost, 106);
  EXPECT_DOUBLE_EQ(get("m-paneer")->total_food_cost, 166);  // the recipe itself costs every row
  EXPECT_EQ((*list)[2].category_name, "Whisky");
  EXPECT_EQ(recipes::get_menu_items_with_recipe_status_command(ctx_, {session_for(kWaiterId)}).error(),
            "Permission denied: inventory:view permission required");
  auto cost = recipes::calculate_food_cost_command(ctx_, {owner_, "m-paneer"});
  ASSERT_TRUE(cost.ok());
  EXPECT_DOUBLE_EQ(*cost, 166);
}

TEST_F(RecipesTest, AvailabilitySumsEveryNeedOfAStockItemBeforeComparing) {
  // Cheese appears in two rows and two units, 0.125 kg + 125 g, so a check row by row would pass 4
  // portions at 0.5 kg each, where the sum needs 1 kg. `s-gone` asks for 99 kg it does not have
  // and would fail the `m-paneer` checks if it were counted.
  exec(R"SQL(
    INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit) VALUES
      ('r1', 'm-paneer', NULL, 's-cheese', 0.125, 'kg'), ('r2', 'm-paneer', NULL, 's-cheese', 125, 'g'),
      ('r3', NULL, 'a-cheese', 's-cheese', 0.5, 'kg'), ('r4', 'm-paneer', NULL, 's-gone', 99, 'kg');
    UPDATE stock_items SET current_stock = 0.75 WHERE id = 's-cheese';
  )SQL");
  // A command error fails the test through EXPECT and then reads as unavailable; `*r` is not
  // touched unless the result is ok.
  auto check = [&](int quantity, std::optional<std::vector<std::string>> addons, const char* item = "m-paneer") {
    auto r = recipes::check_ingredient_availability_command(ctx_, {owner_, item, quantity, std::move(addons)});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() && *r;
  };
  EXPECT_TRUE(check(3, std::nullopt));   // 3 x 0.25 = 0.75 of 0.75; the deleted item is not counted
  EXPECT_FALSE(check(4, std::nullopt));
  // A repeated add-on counts each time, so 1.25 kg is needed. Given once, it makes 0.25 + 0.5,
  // exactly the 0.75 in stock, which passes.
  EXPECT_FALSE(check(1, std::vector<std::string>{"a-cheese", "a-cheese"}));  // 0.25 + 2 x 0.5
  EXPECT_TRUE(check(1, std::vector<std::string>{"a-cheese"}));
  // No recipe rows means nothing is needed, so an unknown item is available rather than an error.
  EXPECT_TRUE(check(5, std::nullopt, "m-none"));
  exec("UPDATE stock_items SET current_stock = -1 WHERE id = 's-cheese'");
  // Zero portions need 0 kg, which is still more than the -1 in stock.
  EXPECT_FALSE(check(0, std::nullopt));
}

TEST_F(RecipesTest, StationsPointAtActiveLocations) {
  auto list = recipes::get_station_location_mappings_command(ctx_, {owner_});
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].station, "bar");
  EXPECT_EQ((*list)[1].id, "slm_kitchen");
  EXPECT_EQ((*list)[1].location_name, "Main Kitchen");
  EXPECT_TRUE((*list)[1].is_active);

  auto update = [&](const std::string& station, const std::string& location, std::optional<std::string> token = {}) {
    return recipes::update_station_location_mapping_command(ctx_, {token.value_or(owner_), {station, location}});
  };
  // Moves the clock so that a fresh `updated_at` differs from the time before the update.
  advance(std::chrono::seconds(60));
  auto moved = update("kitchen", "loc_cold_storage");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->id, "slm_kitchen");
  EXPECT_EQ(moved->location_name, "Cold Storage");
  EXPECT_EQ(moved->created_at, (*list)[1].created_at);
  EXPECT_EQ(moved->updated_at, now_text());

  auto made = update("Tandoor Grill", "loc_dry_storage");
  ASSERT_TRUE(made.ok()) << made.error();
  // A new station's id is built from its name: lower case, space to underscore, after `slm_`. The
  // station text itself keeps its spelling.
  EXPECT_EQ(made->id, "slm_tandoor_grill");
  EXPECT_EQ(made->station, "Tandoor Grill");

  // `Kitchen` differs from `kitchen` as a station, so a new row is tried, but both names give
  // `slm_kitchen` and the insert breaks the unique key. The older mapping keeps its location.
  auto clash = update("Kitchen", "loc_dry_storage");
  ASSERT_FALSE(clash.ok());
  EXPECT_NE(clash.error().find("UNIQUE"), std::string::npos) << clash.error();
  EXPECT_EQ(text("SELECT location_id FROM station_location_mapping WHERE id = 'slm_kitchen'"), "loc_cold_storage");

  // An inactive location gets the same answer as one that does not exist.
  exec("UPDATE storage_locations SET is_active = 0 WHERE id = 'loc_dry_storage'");
  EXPECT_EQ(update("kitchen", "loc_dry_storage").error(), "Storage location not found");
  EXPECT_EQ(update("kitchen", "loc_nowhere").error(), "Storage location not found");
  EXPECT_EQ(update("kitchen", "loc_bar", session_for(kWaiterId)).error(),
            "Permission denied: inventory:edit permission required");
}

}  // namespace
}  // namespace tavolyn::testing
