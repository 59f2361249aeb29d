// The recipe lines a ready KOT's deduction reads: all of a recipe or none.

#include <gtest/gtest.h>

#include "commands/recipes/kot_stock.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

class RecipeStockLinesTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    exec(R"SQL(
      INSERT INTO stock_items (id, name, unit, current_stock) VALUES
        ('s-paneer', 'Paneer', 'kg', 12), ('s-cheese', 'Cheese', 'kg', 4.5), ('s-oil', 'Oil', 'l', 3);
      INSERT INTO recipes (id, menu_item_id, addon_id, stock_item_id, quantity, unit, is_active) VALUES
        ('r-1', 'm-paneer', NULL, 's-paneer', 150, 'g', 1), ('r-2', 'm-paneer', NULL, 's-oil', 0.02, 'l', 1),
        ('r-old', 'm-paneer', NULL, 's-cheese', 1, 'kg', 0), ('r-3', NULL, 'a-cheese', 's-cheese', 30, 'g', 1),
        ('r-3-old', NULL, 'a-cheese', 's-paneer', 10, 'g', 0);
    )SQL");
  }
  auto lines(recipes::RecipeOwner owner, const std::string& id) {
    return with_conn([&](db::Connection& c) { return recipes::recipe_stock_lines(c, owner, id); });
  }
};

TEST_F(RecipeStockLinesTest, ActiveLinesOfTheItemOrTheAddOnWithTheirStock) {
  auto item = lines(recipes::RecipeOwner::MenuItem, "m-paneer");
  ASSERT_TRUE(item.ok()) << item.error().text();
  ASSERT_EQ(item->size(), 2u);
  EXPECT_EQ((*item)[0].stock_item_id, "s-paneer");
  EXPECT_EQ((*item)[0].unit, "g");
  EXPECT_EQ((*item)[0].stock_unit, "kg");
  EXPECT_DOUBLE_EQ((*item)[0].current_stock, 12);  // stored as an integer, read as a real
  // An add-on's row whose stock item was deleted is left out as the item's own is: it would
  // take stock from an item no screen shows.
  auto addon = lines(recipes::RecipeOwner::Addon, "a-cheese");
  ASSERT_TRUE(addon.ok());
  ASSERT_EQ(addon->size(), 1u);
  EXPECT_EQ((*addon)[0].stock_item_id, "s-cheese");
  EXPECT_DOUBLE_EQ((*addon)[0].quantity, 30);
  auto none = lines(recipes::RecipeOwner::MenuItem, "m-dal");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(RecipeStockLinesTest, OneUnreadableLineFailsTheWholeRecipe) {
  // A stock figure that is not a number, as a hand-edited row can leave it.
  exec("UPDATE stock_items SET current_stock = 'unknown' WHERE id = 's-oil'");
  auto item = lines(recipes::RecipeOwner::MenuItem, "m-paneer");
  EXPECT_FALSE(item.ok());
}

}  // namespace
}  // namespace tavolyn::testing
