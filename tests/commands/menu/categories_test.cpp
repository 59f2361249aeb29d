/*
 * Runs the category commands against the fixture's database and checks both what they answer and
 * what the rows hold afterwards. Each test starts from an emptied menu, builds its categories
 * through the commands themselves, and reads back with SQL what the returned value does not show.
 * The error texts also pin the order of the checks: input first, then the session, then the
 * permission. Rows created early in a test are reused further down, so the positions and nesting
 * expected later depend on the steps before them.
 */
#include "commands/menu/categories.hpp"
#include "commands/menu/commands.hpp"

#include <gtest/gtest.h>

#include "menu/menu_fixture.hpp"

namespace tavolyn::menu {
namespace {

using commands::CreateCategoryInput;
using commands::UpdateCategoryInput;
using testing::devanagari;

class CategoriesTest : public testing::MenuTest {
 protected:
  // The base fixture is set up first and its menu cleared after it. Expected positions such as 1
  // for the first category hold only on an empty table.
  void SetUp() override {
    MenuTest::SetUp();
    clear_menu();
  }
  // An empty token stands for the owner, so a test for an empty token has to call the command
  // directly.
  Result<Category> create(CreateCategoryInput in, const std::string& token = "") {
    return create_category_command(ctx_, {token.empty() ? owner_ : token, std::move(in)});
  }
  // A refused create is recorded as a failure but does not stop the test; the caller then goes on
  // with an empty id.
  std::string add(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    auto c = create({.name = name, .parent_id = std::move(parent)});
    EXPECT_TRUE(c.ok()) << c.error();
    return c.ok() ? c->id : "";
  }
  Result<Category> update(const std::string& id, UpdateCategoryInput in) {
    return update_category_command(ctx_, {owner_, id, std::move(in)});
  }
  // Returned as text so that several positions can be joined and compared at once, as in "0134".
  // That reads clearly only while each position is a single digit.
  std::string order_of(const std::string& id) {
    return text("SELECT display_order FROM categories WHERE id = '" + id + "'");
  }
};

TEST_F(CategoriesTest, InputIsCheckedBeforeTheSession) {
  // The cases run with an expired session, so a session error means the input got past the checks.
  // A name of 100 characters reaches the session and one of 101 does not. The name with blanks
  // around 100 letters passes because trimming comes before counting.
  struct Case {
    const char* what;
    CreateCategoryInput input;
    const char* expected;
  } cases[] = {
      {"blank name", {.name = " \t\u00a0\u3000"}, "Category name is required"},
      {"101 characters", {.name = devanagari(101)}, "Category name must be 100 characters or less"},
      {"100 characters pass", {.name = devanagari(100)}, "Invalid or expired session"},
      {"blanks do not count", {.name = "  " + std::string(100, 'a') + "\u2003"}, "Invalid or expired session"},
      {"short name of 21", {.name = "x", .short_name = std::string(21, 's')}, "Short name must be 20 characters or less"},
      {"tax below 0", {.name = "x", .tax_rate = -0.01}, "Tax rate must be between 0 and 100"},
      {"tax above 100", {.name = "x", .tax_rate = 100.01}, "Tax rate must be between 0 and 100"},
      {"tax 0 passes", {.name = "x", .tax_rate = 0.0}, "Invalid or expired session"},
      {"tax 100 passes", {.name = "x", .tax_rate = 100.0}, "Invalid or expired session"},
  };
  for (const auto& c : cases) EXPECT_EQ(create(c.input, "expired").error(), c.expected) << c.what;

  struct UpdateCase {
    const char* what;
    UpdateCategoryInput input;
    const char* expected;
  } updates[] = {
      {"blank name", {.name = "   "}, "Category name cannot be empty"},
      {"101 characters", {.name = devanagari(101)}, "Category name must be 100 characters or less"},
      {"short name of 21", {.short_name = std::string(21, 's')}, "Short name must be 20 characters or less"},
      {"tax above 100", {.tax_rate = 101.0}, "Tax rate must be between 0 and 100"},
      {"nothing to check", {}, "Invalid or expired session"},
  };
  // No category has the id "any", yet the case with nothing to check reports the session: the id
  // is not looked up before the session is.
  for (const auto& c : updates) {
    EXPECT_EQ(update_category_command(ctx_, {"expired", "any", c.input}).error(), c.expected) << c.what;
  }
  // None of the refused calls, creates or updates, has left a row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM categories"), 0);
}

TEST_F(CategoriesTest, CreateStoresTrimmedTextsAndPlacesAfterTheHighest) {
  auto first = create({.name = "  Starters \u00a0", .short_name = "   "});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->name, "Starters");
  EXPECT_EQ(first->display_order, 1);  // the first of an empty table
  EXPECT_TRUE(first->is_active);
  EXPECT_FALSE(first->is_alcohol);
  EXPECT_EQ(first->created_at, now_stamp());
  EXPECT_EQ(text("SELECT short_name FROM categories WHERE id = '" + first->id + "'"), "");  // empty, not NULL
  // The id has the text form of a version 4 UUID: 36 characters with hyphens, where index 14 holds
  // the version digit.
  EXPECT_EQ(first->id.size(), 36u);
  EXPECT_EQ(first->id[14], '4');

  // A given position is kept as it is, even if it leaves a gap. The next category without one gets
  // the highest plus one, 7 + 1 = 8, and not the number of rows plus one, which would be 3.
  ASSERT_TRUE(create({.name = "Gap", .display_order = 7}).ok());
  auto next = create({.name = "Mains", .is_active = false, .tax_rate = 5.0, .is_alcohol = true});
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->display_order, 8);
  EXPECT_EQ(text("SELECT is_active || ',' || tax_rate || ',' || is_alcohol FROM categories WHERE id = '" + next->id + "'"),
            "0,5.0,1");
  EXPECT_EQ(create({.name = "x"}, waiter_).error(), "Permission denied: menu:create permission required");
}

TEST_F(CategoriesTest, NestingRules) {
  auto group = add("Drinks");
  auto sub = add("Juices", group);
  auto other = add("Food");
  auto idle = add("Old");
  // Deleting only switches the category off, which makes it the inactive parent of the cases
  // below.
  ASSERT_TRUE(delete_category_command(ctx_, {owner_, idle}).ok());
  auto parent_with_idle_child = add("Parent");
  auto idle_child = add("Idle child", parent_with_idle_child);
  ASSERT_TRUE(update(idle_child, {.is_active = false}).ok());

  // Each refused case breaks one rule. "Food" is active, at the top level and still without
  // children when it is offered as its own parent, so no other rule can refuse it.
  struct Case {
    const char* what;
    std::optional<std::string> own;  // none: a new category
    std::string parent;
    const char* expected;  // nullptr: accepted
  } cases[] = {
      {"empty parent on create", std::nullopt, "", "Parent category not found or inactive"},
      {"unknown parent", std::nullopt, "nope", "Parent category not found or inactive"},
      {"inactive parent", std::nullopt, idle, "Parent category not found or inactive"},
      {"a subcategory as parent", std::nullopt, sub, "Categories can only be nested one level deep"},
      {"a group as parent", std::nullopt, group, nullptr},
      {"its own parent", other, other, "A category cannot be its own parent"},
      {"a group with an active child", group, other, "Cannot nest a category that has subcategories"},
      {"a group whose children are all inactive", parent_with_idle_child, other, nullptr},
  };
  // The cases share their rows and run in order: an accepted one changes the tree for those after
  // it. Nesting "Parent" under "Food" comes last because it gives "Food" a child.
  for (const auto& c : cases) {
    auto r = c.own ? update(*c.own, {.parent_id = c.parent}) : create({.name = "New", .parent_id = c.parent});
    if (c.expected) {
      EXPECT_EQ(r.ok() ? "accepted" : r.error(), c.expected) << c.what;
    } else {
      EXPECT_TRUE(r.ok()) << c.what << ": " << r.error();
    }
  }
  // The empty text moves a subcategory to the top level without a check.
  auto top = update(sub, {.parent_id = ""});
  ASSERT_TRUE(top.ok()) << top.error();
  // The parent is then absent, not an empty id. On create the same empty text is refused as an
  // unknown parent.
  EXPECT_FALSE(top->parent_id.has_value());
}

TEST_F(CategoriesTest, UpdateKeepsWhatIsNotGiven) {
  const std::string made_at = now_stamp();
  auto c = create({.name = "Starters", .short_name = "STR", .tax_rate = 5.0});
  ASSERT_TRUE(c.ok());
  // The clock moves between create and update, otherwise created_at and updated_at would be equal
  // and the checks below could not tell them apart.
  set_now("2025-03-14 10:00:00");
  // An update with nothing given still counts as a write: the fields stay, but updated_at moves to
  // the new time.
  auto same = update(c->id, {});
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->name, "Starters");
  EXPECT_EQ(same->short_name, "STR");
  EXPECT_EQ(same->tax_rate, 5.0);
  EXPECT_EQ(same->created_at, made_at);
  EXPECT_EQ(same->updated_at, now_stamp());

  // A negative position is accepted. The short name is left out here and must survive a call that
  // changes other fields.
  auto changed = update(c->id, {.name = " Snacks ", .display_order = -3, .is_active = false, .is_alcohol = true});
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed->name, "Snacks");
  EXPECT_EQ(changed->display_order, -3);
  EXPECT_FALSE(changed->is_active);
  EXPECT_TRUE(changed->is_alcohol);
  EXPECT_EQ(changed->short_name, "STR");
  EXPECT_EQ(update("nope", {}).error(), "Category not found");
  EXPECT_EQ(update_category_command(ctx_, {waiter_, c->id, {}}).error(),
            "Permission denied: menu:edit permission required");
}

TEST_F(CategoriesTest, DeleteIsSoftAndLeavesSubcategories) {
  auto group = add("Drinks");
  auto sub = add("Juices", group);
  ASSERT_TRUE(delete_category_command(ctx_, {owner_, group}).ok());
  ASSERT_TRUE(delete_category_command(ctx_, {owner_, group}).ok());  // again: no error
  EXPECT_EQ(delete_category_command(ctx_, {owner_, "nope"}).error(), "Category not found");
  EXPECT_EQ(text("SELECT is_active FROM categories WHERE id = '" + group + "'"), "0");
  // The two columns are joined into one text: "1" for still active, followed by the id of the
  // group, which the subcategory keeps although that group is now switched off.
  EXPECT_EQ(text("SELECT is_active || parent_id FROM categories WHERE id = '" + sub + "'"), "1" + group);
  EXPECT_EQ(delete_category_command(ctx_, {manager_, sub}).ok(), true);
  EXPECT_EQ(delete_category_command(ctx_, {waiter_, sub}).error(),
            "Permission denied: menu:delete permission required");
}

TEST_F(CategoriesTest, ListsByOrderThenName) {
  EXPECT_TRUE(get_categories_command(ctx_, {waiter_})->empty());
  // "b" is created before "B" with the same position, so "B" coming first in the lists shows that
  // names decide a tie, capitals before small letters, and not the order of creation.
  ASSERT_TRUE(create({.name = "b", .display_order = 2}).ok());
  ASSERT_TRUE(create({.name = "B", .display_order = 2}).ok());
  ASSERT_TRUE(create({.name = "a", .display_order = 3}).ok());
  ASSERT_TRUE(create({.name = "z", .display_order = 1, .is_active = false}).ok());
  auto names = [](const std::vector<Category>& list) {
    std::string out;
    for (const auto& c : list) out += c.name;
    return out;
  };
  // "z" has the lowest position but is inactive: it is missing from the first list and leads the
  // second.
  EXPECT_EQ(names(*get_categories_command(ctx_, {waiter_})), "Bba");
  EXPECT_EQ(names(*get_all_categories_command(ctx_, {waiter_})), "zBba");
  EXPECT_EQ(get_categories_command(ctx_, {"expired"}).error(), "Invalid or expired session");
}

TEST_F(CategoriesTest, ReorderNumbersFromZeroAllOrNothing) {
  auto a = add("a"), b = add("b"), c = add("c"), d = add("d");
  // The unknown id is skipped without an error but still uses up its number: c gets 0, a gets 1,
  // "nope" would be 2, and b gets 3.
  ASSERT_TRUE(reorder_categories_command(ctx_, {owner_, {c, a, "nope", b}}).ok());
  EXPECT_EQ(order_of(c) + order_of(a) + order_of(b) + order_of(d), "0134");  // d is not listed: it keeps 4
  ASSERT_TRUE(reorder_categories_command(ctx_, {owner_, {}}).ok());
  ASSERT_TRUE(reorder_categories_command(ctx_, {owner_, {a, a, b}}).ok());
  EXPECT_EQ(order_of(a) + order_of(b), "12");  // a listed twice ends at its later place

  // A statement that fails part-way leaves every position as it was.
  exec("CREATE TRIGGER refuse_d BEFORE UPDATE OF display_order ON categories WHEN OLD.name = 'd' "
       "BEGIN SELECT RAISE(ABORT, 'd is fixed'); END;");
  // b and a are renumbered to 0 and 1 before d is refused. The trigger's ABORT undoes only its own
  // statement, so getting 2 and 1 back shows that the whole reorder runs as one transaction.
  EXPECT_EQ(reorder_categories_command(ctx_, {owner_, {b, a, d}}).error(), "d is fixed");
  EXPECT_EQ(order_of(b) + order_of(a) + order_of(d), "214");
}

}  // namespace
}  // namespace tavolyn::menu
