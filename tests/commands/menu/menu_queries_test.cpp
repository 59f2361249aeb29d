// The lists and the search of menu items, and how a stored row becomes a
// MenuItem.
#include "commands/menu/commands.hpp"
#include "commands/menu/menu_store.hpp"

#include <gtest/gtest.h>

#include "menu/menu_fixture.hpp"

namespace tavolyn::menu {
namespace {

// Each test starts from the same six items in four categories and compares ids joined by blanks,
// so one string checks both which items come back and their order.
class MenuQueriesTest : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    clear_menu();
    // A group with an active and an inactive subcategory, and a category beside it.
    exec("INSERT INTO categories (id, name, parent_id, is_active) VALUES ('grp', 'Group', NULL, 1), "
         "('sub', 'Sub', 'grp', 1), ('idle', 'Idle sub', 'grp', 0), ('solo', 'Solo', NULL, 1)");
    // g1 and g2 share a display order, so their names decide: by byte value 'Z' (90) comes before
    // 'a' (97), which puts g2 first. o1 has the lowest display order but is unavailable, so it
    // would lead a list that did not filter.
    exec("INSERT INTO menu_items (id, category_id, name, short_name, price, display_order, is_available) VALUES "
         "('g1', 'grp', 'aloo tikki', NULL, 60, 2, 1), ('g2', 'grp', 'Zeera Rice', 'ZR', 90, 2, 1), "
         "('s1', 'sub', 'Paneer Tikka', 'PNR', 200, 1, 1), ('i1', 'idle', 'Tikka Masala', NULL, 250, 3, 1), "
         "('o1', 'solo', 'Off item', NULL, 10, 0, 0), ('x1', 'solo', 'aXb', NULL, 10, 5, 1)");
  }
  // A failed call becomes text too, so the comparison shows its error instead of reading a list
  // that is not there.
  std::string ids(const Result<std::vector<MenuItem>>& items) {
    if (!items) return "error: " + items.error();
    std::string out;
    for (const auto& m : *items) out += (out.empty() ? "" : " ") + m.id;
    return out;
  }
};

TEST_F(MenuQueriesTest, ListsByCategoryOrParent) {
  using O = std::optional<std::string>;
  // Display orders 1, 2, 2, 3 and 5 give s1, g2, g1, i1, x1. With both filters set the parent is
  // ignored, not combined: solo with parent grp still gives x1.
  struct Case {
    const char* what;
    O category;
    O parent;
    const char* expected;
  } cases[] = {
      {"all available, order then binary name", {}, {}, "s1 g2 g1 i1 x1"},
      {"one category", "grp", {}, "g2 g1"},
      {"the category wins over the parent", "solo", "grp", "x1"},
      {"a parent and every direct subcategory, idle ones too", {}, "grp", "s1 g2 g1 i1"},
      {"a subcategory as parent", {}, "sub", "s1"},
      {"an unknown category", "nope", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(get_menu_items_command(ctx_, {waiter_, c.category, c.parent})), c.expected) << c.what;
  }
  // This list keeps unavailable items, so o1 leads with display order 0.
  EXPECT_EQ(ids(get_all_menu_items_command(ctx_, {waiter_, "solo"})), "o1 x1");
  EXPECT_EQ(ids(get_all_menu_items_command(ctx_, {waiter_, std::nullopt})), "o1 s1 g2 g1 i1 x1");
  EXPECT_EQ(get_menu_items_command(ctx_, {"expired", std::nullopt, std::nullopt}).error(),
            "Invalid or expired session");
}

TEST_F(MenuQueriesTest, SearchByNameOrShortName) {
  // Results go by name, not display order: 'P', 'T', 'Z', then 'aX' before 'al', since 'X' (88) is
  // below 'l' (108).
  struct Case {
    const char* query;
    const char* expected;
  } cases[] = {
      {"pan", "s1"},            // ASCII letters match in any case
      {"pn", "s1"},             // by the short name
      {"zr", "g2"},
      {"tikka", "s1 i1"},       // by name, binary order
      {" tikka", "s1"},         // not trimmed: Tikka Masala has no blank before Tikka
      {"a_b", "x1"},            // "_" is any one character
      {"%", "s1 i1 g2 x1 g1"},  // every available item
      {"", "s1 i1 g2 x1 g1"},
      {"off", ""},              // unavailable
  };
  for (const auto& c : cases) EXPECT_EQ(ids(search_menu_items_command(ctx_, {waiter_, c.query})), c.expected) << c.query;

  // Padding to two digits makes byte order equal to number order; unpadded, "Bulk 10" would sort
  // before "Bulk 2".
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
       "INSERT INTO menu_items (id, category_id, name, price) SELECT 'bulk' || i, 'solo', printf('Bulk %02d', i), 1 FROM n");
  auto capped = search_menu_items_command(ctx_, {waiter_, "bulk"});
  // The cut to 50 comes after sorting. A wrong size stops the test, as front and back need a
  // filled list.
  ASSERT_EQ(capped->size(), 50u);
  EXPECT_EQ(capped->front().name, "Bulk 01");
  EXPECT_EQ(capped->back().name, "Bulk 50");
}

TEST_F(MenuQueriesTest, RowFlagsFollowTheMenusRules) {
  // SQLite can hold 2 or text in an integer column, so the reader decides what such values mean:
  // is_bar_item takes 2 as true, while is_veg and contains_soy do not.
  exec("UPDATE menu_items SET is_veg = 2, is_bar_item = 2, contains_nuts = NULL, contains_soy = 2, "
       "contains_eggs = 'x', is_vegan = 1 WHERE id = 's1'");
  exec("UPDATE menu_items SET is_bar_item = NULL, is_veg = 1 WHERE id = 'g1'");
  exec("UPDATE menu_items SET is_bar_item = 'yes' WHERE id = 'g2'");
  {
    // The connection is held for this block and released at its end, before the exec and list
    // calls that follow.
    auto conn = db().lock();
    auto s1 = read_menu_item(**conn, "s1");
    ASSERT_TRUE(s1.ok()) << s1.error().text();
    EXPECT_FALSE(s1->is_veg);      // 2 is not 1
    EXPECT_TRUE(s1->is_bar_item);  // 2 is not 0
    EXPECT_FALSE(s1->contains_nuts);
    EXPECT_FALSE(s1->contains_soy);
    EXPECT_FALSE(s1->contains_eggs);
    EXPECT_TRUE(s1->is_vegan);
    auto g1 = read_menu_item(**conn, "g1");
    EXPECT_TRUE(g1->is_veg);
    EXPECT_FALSE(g1->is_bar_item);
    EXPECT_FALSE(read_menu_item(**conn, "g2")->is_bar_item);
  }

  // A NULL in a required column fails the row, and with it the whole list.
  exec("UPDATE menu_items SET station = NULL WHERE id = 'g1'");
  auto broken = get_menu_items_command(ctx_, {waiter_, std::nullopt, std::nullopt});
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find("station"), std::string::npos) << broken.error();
  // station is repaired first, so the error can come from is_veg alone. A NULL here is refused,
  // whereas a NULL in contains_nuts or is_bar_item reads as false.
  exec("UPDATE menu_items SET station = 'kitchen', is_veg = NULL WHERE id = 'g1'");
  EXPECT_NE(get_menu_items_command(ctx_, {waiter_, "grp", std::nullopt}).error().find("is_veg"), std::string::npos);
}

}  // namespace
}  // namespace tavolyn::menu
