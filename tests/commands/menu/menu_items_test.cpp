/*
 * Calls the menu item commands directly, without the command table, and checks their answers, the
 * rows stored and the change log. Each test starts from a menu of two empty categories, the active
 * cat and the inactive idle. The helpers create and add make items through the real create
 * command, update acts as the owner, and audit flattens an item's log rows into one string to
 * compare. Many expected errors rest on the commands checking the input before the session.
 */
#include "commands/menu/menu_items.hpp"
#include "commands/menu/commands.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "menu/menu_fixture.hpp"

namespace tavolyn::menu {
namespace {

using commands::CreateMenuItemInput;
using commands::UpdateMenuItemInput;
using testing::devanagari;

class MenuItemsTest : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    clear_menu();
    exec("INSERT INTO categories (id, name, display_order) VALUES ('cat', 'Starters', 1), ('idle', 'Idle', 2)");
    exec("UPDATE categories SET is_active = 0 WHERE id = 'idle'");
  }
  Result<MenuItem> create(CreateMenuItemInput in, const std::string& token = "") {
    // An empty category stands for cat, so cases name one only when it matters.
    if (in.category_id.empty()) in.category_id = "cat";
    return create_menu_item_command(ctx_, {token.empty() ? owner_ : token, std::move(in)});
  }
  MenuItem add(const std::string& name, double price = 100) {
    auto m = create({.name = name, .price = price});
    EXPECT_TRUE(m.ok()) << m.error();
    // On failure the test goes on with a blank item, whose empty id the later calls then use.
    return m.ok() ? *m : MenuItem{};
  }
  Result<MenuItem> update(const std::string& id, UpdateMenuItemInput in) {
    return update_menu_item_command(ctx_, {owner_, id, std::move(in)});
  }
  // "field:old>new" of each change log row of the item, in the order written.
  std::string audit(const std::string& id) {
    // group_concat over no rows is NULL, which text() would show as "NULL"; COALESCE turns it into
    // an empty string. A NULL old or new value would make its whole entry NULL, and group_concat
    // would skip it, so an absent value has to be logged as empty text to be seen here.
    return text("SELECT COALESCE(group_concat(field_changed || ':' || old_value || '>' || new_value, ' '), '') "
                "FROM (SELECT * FROM menu_item_audit WHERE item_id = '" + id + "' ORDER BY rowid)");
  }
};

// Every call uses a bad token, so "Invalid or expired session" means that the input passed all its
// checks. That lets both sides of a limit be tested without storing anything. Lengths count
// characters, not bytes: 100 Devanagari letters take 300 bytes and still pass. An ideographic
// space (U+3000) counts as blank, and an HSN code is measured without its surrounding spaces, a
// blank one being accepted.
TEST_F(MenuItemsTest, InputIsCheckedBeforeTheSession) {
  struct Case {
    const char* what;
    CreateMenuItemInput input;
    const char* expected;
  } cases[] = {
      {"blank name", {.name = "\u3000 "}, "Menu item name is required"},
      {"name of 101", {.name = devanagari(101)}, "Menu item name must be 100 characters or less"},
      {"name of 100", {.name = devanagari(100)}, "Invalid or expired session"},
      {"short name of 21", {.name = "x", .short_name = std::string(21, 's')}, "Short name must be 20 characters or less"},
      {"short name of 20", {.name = "x", .short_name = std::string(20, 's')}, "Invalid or expired session"},
      {"description of 501", {.name = "x", .description = std::string(501, 'd')}, "Description must be 500 characters or less"},
      {"image path of 501", {.name = "x", .image_path = std::string(501, 'i')}, "Image path must be 500 characters or less"},
      {"price below 0", {.name = "x", .price = -0.01}, "Price cannot be negative"},
      {"price 0", {.name = "x", .price = 0}, "Invalid or expired session"},
      {"tax 100.5", {.name = "x", .tax_rate = 100.5}, "Tax rate must be between 0 and 100"},
      {"tax 100", {.name = "x", .tax_rate = 100.0}, "Invalid or expired session"},
      {"hsn of 3", {.name = "x", .hsn_code = "996"}, "HSN code must be 4-8 digits"},
      {"hsn of 9", {.name = "x", .hsn_code = "996331111"}, "HSN code must be 4-8 digits"},
      {"hsn with a letter", {.name = "x", .hsn_code = "99A3"}, "HSN code must contain only digits"},
      {"hsn blank", {.name = "x", .hsn_code = "   "}, "Invalid or expired session"},
      {"hsn padded", {.name = "x", .hsn_code = " 9963 "}, "Invalid or expired session"},
  };
  for (const auto& c : cases) EXPECT_EQ(create(c.input, "expired").error(), c.expected) << c.what;

  // An update checks only the fields it is given, so an empty one gets as far as the session. The
  // id "any" names no item, yet the session error comes first.
  struct UpdateCase {
    const char* what;
    UpdateMenuItemInput input;
    const char* expected;
  } updates[] = {
      {"blank name", {.name = "  "}, "Menu item name cannot be empty"},
      {"price below 0", {.price = -1.0}, "Price cannot be negative"},
      {"tax below 0", {.tax_rate = -1.0}, "Tax rate must be between 0 and 100"},
      {"hsn", {.hsn_code = "12"}, "HSN code must be 4-8 digits"},
      {"nothing", {}, "Invalid or expired session"},
  };
  for (const auto& c : updates) {
    EXPECT_EQ(update_menu_item_command(ctx_, {"expired", "any", c.input}).error(), c.expected) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM menu_items"), 0);
}

TEST_F(MenuItemsTest, CreateFillsDefaultsAndPlacesAtTheEndOfItsCategory) {
  auto m = create({.name = "  Paneer Tikka ", .short_name = " PT ", .price = 120, .hsn_code = " 9963 "});
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->name, "Paneer Tikka");
  EXPECT_EQ(m->short_name, "PT");
  EXPECT_EQ(m->tax_rate, 5.0);
  EXPECT_TRUE(m->is_veg);
  EXPECT_TRUE(m->is_available);
  EXPECT_EQ(m->station, "kitchen");
  EXPECT_EQ(m->display_order, 1);
  // Unlike the name and short name above, the code keeps its spaces, though they were ignored when
  // it was checked.
  EXPECT_EQ(m->hsn_code, " 9963 ");  // stored as sent
  // What is returned is what a read gives back.
  auto listed = get_all_menu_items_command(ctx_, {waiter_, "cat"});
  ASSERT_EQ(listed->size(), 1u);
  // Comparing the JSON covers every written field at once, including those the create call filled
  // in itself.
  EXPECT_EQ(json::to_json((*listed)[0]), json::to_json(*m));
  EXPECT_NE(json::to_json(*m).find(R"("price":120.0,"taxRate":5.0,"isVeg":true)"), std::string::npos);
  // Joining with || turns each flag into text, so the five flags read 11000 and the type of price
  // follows. The whole number 120 must still be stored as real.
  EXPECT_EQ(text("SELECT is_veg || is_available || is_bar_item || contains_nuts || is_vegan || typeof(price) "
                 "FROM menu_items"),
            "11000real");

  // A new item goes one past the highest order in its category, not one past the number of items:
  // with orders 3 and 7 present the next is 8. An order given by the caller is kept, and idle,
  // still empty, starts at 1.
  exec("UPDATE menu_items SET display_order = 3");
  ASSERT_TRUE(create({.name = "Seven", .display_order = 7}).ok());
  auto next = create({.name = "Next", .is_veg = false, .station = "tandoor", .is_bar_item = true});
  EXPECT_EQ(next->display_order, 8);
  EXPECT_FALSE(next->is_veg);
  EXPECT_TRUE(next->is_bar_item);
  EXPECT_EQ(create({.category_id = "idle", .name = "In an idle category"})->display_order, 1);
  EXPECT_EQ(create({.category_id = "nope", .name = "x"}).error(), "Category not found");
  ASSERT_TRUE(create({.name = "Paneer Tikka"}).ok());  // names need not be unique
  EXPECT_EQ(create({.name = "x"}, waiter_).error(), "Permission denied: menu:create permission required");
}

TEST_F(MenuItemsTest, UpdateWritesOneLogRowPerChangedField) {
  // The terminal id in each log row comes from this configuration row.
  exec("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T7', 'Till 7', 'client')");
  auto m = add("Paneer Tikka", 100);
  set_now("2025-03-14 10:00:00");
  auto u = update(m.id, {.name = "Paneer Tikka Dry", .description = " spicy ", .price = 100.5, .tax_rate = 12.0});
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->description, "spicy");
  EXPECT_EQ(u->updated_at, now_stamp());
  // The description changed too but has no entry, since it is not a logged field. Amounts are
  // logged with two decimals, so 100.5 reads as 100.50.
  EXPECT_EQ(audit(m.id), "name:Paneer Tikka>Paneer Tikka Dry price:100.00>100.50 tax_rate:5.00>12.00");
  // DISTINCT folds the three log rows into one value only if they agree in all these columns. The
  // item name logged is the new one.
  EXPECT_EQ(text("SELECT group_concat(DISTINCT item_name || '/' || changed_by || '/' || changed_by_name || '/' || "
                 "terminal_id || '/' || created_at) FROM menu_item_audit"),
            "Paneer Tikka Dry/user_default_owner/owner/T7/2025-03-14 10:00:00");

  // The cases run in order on the same item, each starting from what the one before left: the
  // price stays at 100.5 until "a whole price" logs 100.50>120.00. The log is emptied between
  // cases, so each sees only its own rows.
  exec("DELETE FROM menu_item_audit");
  struct Case {
    const char* what;
    UpdateMenuItemInput input;
    const char* log;
  } cases[] = {
      {"nothing given", {}, ""},
      {"the same price and name", {.name = " Paneer Tikka Dry ", .price = 100.5}, ""},
      {"switched off", {.is_available = false}, "is_available:true>false"},
      {"an empty code for none", {.hsn_code = ""}, ""},
      {"a code", {.hsn_code = "9963"}, "hsn_code:>9963"},
      {"a whole price", {.price = 120.0}, "price:100.50>120.00"},
      {"unaudited fields", {.short_name = "PT", .is_veg = false, .station = "grill", .contains_nuts = true}, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(update(m.id, c.input).ok()) << c.what;
    EXPECT_EQ(audit(m.id), c.log) << c.what;
    exec("DELETE FROM menu_item_audit");
  }
  EXPECT_EQ(text("SELECT price FROM menu_items"), "120");
  EXPECT_EQ(text("SELECT typeof(price) FROM menu_items"), "real");

  // Moving the item keeps its place; an unknown category or item is refused.
  exec("INSERT INTO categories (id, name) VALUES ('other', 'Other')");
  auto moved = update(m.id, {.category_id = "other"});
  EXPECT_EQ(moved->category_id, "other");
  EXPECT_EQ(moved->display_order, 1);
  EXPECT_EQ(update(m.id, {.category_id = "nope"}).error(), "Category not found");
  EXPECT_EQ(update("nope", {.name = "x"}).error(), "Menu item not found");
  EXPECT_EQ(update_menu_item_command(ctx_, {"expired", m.id, {.name = "x"}}).error(), "Invalid or expired session");
  EXPECT_EQ(count("SELECT COUNT(*) FROM menu_item_audit"), 0);
}

TEST_F(MenuItemsTest, AFailedUpdateChangesNothing) {
  auto m = add("Paneer Tikka", 100);
  // The log is written in the order name, price, tax rate, so the trigger fails the update after
  // two log rows are in. ABORT undoes only the statement that failed; the earlier writes disappear
  // only if the whole update is one transaction.
  exec("CREATE TRIGGER refuse_tax_log BEFORE INSERT ON menu_item_audit WHEN NEW.field_changed = 'tax_rate' "
       "BEGIN SELECT RAISE(ABORT, 'log refused'); END;");
  EXPECT_EQ(update(m.id, {.name = "Changed", .price = 150.0, .tax_rate = 18.0}).error(), "log refused");
  // SQLite itself turns the numbers into text here, hence 100.0 where text() would give 100.
  EXPECT_EQ(text("SELECT name || '/' || price || '/' || tax_rate FROM menu_items"), "Paneer Tikka/100.0/5.0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM menu_item_audit"), 0);
}

TEST_F(MenuItemsTest, DeleteAndToggle) {
  auto m = add("Paneer Tikka");
  EXPECT_EQ(delete_menu_item_command(ctx_, {owner_, "nope"}).error(), "Menu item not found");
  // Deleting keeps the row and only switches availability off: the item leaves the menu but stays
  // in the full list.
  ASSERT_TRUE(delete_menu_item_command(ctx_, {owner_, m.id}).ok());
  EXPECT_TRUE(get_menu_items_command(ctx_, {waiter_, std::nullopt, std::nullopt})->empty());
  EXPECT_FALSE((*get_all_menu_items_command(ctx_, {waiter_, std::nullopt}))[0].is_available);

  // Toggling therefore brings a deleted item back.
  auto back = toggle_item_availability_command(ctx_, {owner_, m.id});
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->is_available);
  EXPECT_FALSE(toggle_item_availability_command(ctx_, {manager_, m.id})->is_available);
  // For an unknown id the toggle passes on the database's own message, while delete has its own
  // wording.
  EXPECT_EQ(toggle_item_availability_command(ctx_, {owner_, "nope"}).error(), "Query returned no rows");
  EXPECT_EQ(toggle_item_availability_command(ctx_, {waiter_, m.id}).error(),
            "Permission denied: menu:set_availability permission required");
  EXPECT_EQ(delete_menu_item_command(ctx_, {waiter_, m.id}).error(), "Permission denied: menu:delete permission required");
  EXPECT_EQ(count("SELECT COUNT(*) FROM menu_item_audit"), 0);  // neither is logged
}

}  // namespace
}  // namespace tavolyn::menu
