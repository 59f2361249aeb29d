// Variants and add-ons of a menu item.
#include "commands/menu/commands.hpp"

#include <gtest/gtest.h>

#include "menu/menu_fixture.hpp"

namespace tavolyn::menu {
namespace {

using commands::CreateAddonInput;
using commands::CreateVariantInput;
using commands::UpdateAddonInput;
using commands::UpdateVariantInput;
using testing::devanagari;

// Tests the variant and add-on commands on one item, "item". The helpers fill in that item and the
// owner's token where a test gives none, so a test names only what it is about. A second item,
// "off", is unavailable and serves to show that variants can still be added to it.
class ItemOptionsTest : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    clear_menu();
    exec("INSERT INTO categories (id, name) VALUES ('cat', 'Starters')");
    exec("INSERT INTO menu_items (id, category_id, name, price) VALUES ('item', 'cat', 'Paneer Tikka', 200), "
         "('off', 'cat', 'Switched off', 100)");
    exec("UPDATE menu_items SET is_available = 0 WHERE id = 'off'");
  }
  // An empty item id is replaced by "item" and an empty token by the owner's, so neither can be
  // tested through this helper.
  Result<ItemVariant> variant(CreateVariantInput in, const std::string& token = "") {
    if (in.item_id.empty()) in.item_id = "item";
    return create_variant_command(ctx_, {token.empty() ? owner_ : token, std::move(in)});
  }
  // Gives an empty id if the create is refused; the failure is recorded, but the test runs on.
  std::string add_variant(const std::string& name, bool is_default = false) {
    auto v = variant({.name = name, .price_modifier = 0, .is_default = is_default});
    EXPECT_TRUE(v.ok()) << v.error();
    return v.ok() ? v->id : "";
  }
  // Names of the item's variants that carry the default mark.
  std::string defaults() {
    // group_concat over no rows is NULL, which COALESCE turns into the empty text. Inactive
    // variants are included, and two marks would show as two names, so comparing with a single
    // name also proves that there is only one default.
    return text("SELECT COALESCE(group_concat(name), '') FROM item_variants WHERE item_id = 'item' AND is_default = 1");
  }
  Result<ItemAddon> addon(CreateAddonInput in, const std::string& token = "") {
    if (in.item_id.empty()) in.item_id = "item";
    return create_addon_command(ctx_, {token.empty() ? owner_ : token, std::move(in)});
  }
  // Joins the names in list order. A failed command gives its error as text, so the comparison in
  // the test fails with the reason instead of reading a list that is not there.
  template <class T>
  static std::string names(const Result<std::vector<T>>& list) {
    if (!list) return "error: " + list.error();
    std::string out;
    for (const auto& x : *list) out += (out.empty() ? "" : ",") + x.name;
    return out;
  }
};

TEST_F(ItemOptionsTest, VariantNamesAreCheckedBeforeTheSession) {
  EXPECT_EQ(variant({.name = "  "}, "expired").error(), "Variant name is required");
  EXPECT_EQ(variant({.name = devanagari(101)}, "expired").error(), "Variant name must be 100 characters or less");
  EXPECT_EQ(variant({.name = devanagari(100)}, "expired").error(), "Invalid or expired session");
  // No variant has the id "v"; the name is refused before either the session or the id matters.
  EXPECT_EQ(update_variant_command(ctx_, {"expired", "v", {.name = "\t"}}).error(), "Variant name cannot be empty");
  EXPECT_EQ(update_variant_command(ctx_, {"expired", "v", {.name = devanagari(101)}}).error(),
            "Variant name must be 100 characters or less");
  EXPECT_EQ(variant({.name = "Half"}, waiter_).error(), "Permission denied: menu:create permission required");
}

TEST_F(ItemOptionsTest, CreatingAVariant) {
  // A negative price modifier is accepted, unlike the price of an add-on, which must not be below
  // zero.
  auto half = variant({.name = "  Half ", .price_modifier = -80});
  ASSERT_TRUE(half.ok()) << half.error();
  EXPECT_EQ(half->name, "Half");
  EXPECT_EQ(half->display_order, 1);
  EXPECT_TRUE(half->is_active);
  EXPECT_FALSE(half->is_default);
  EXPECT_EQ(defaults(), "");  // created without the mark: no default at all

  ASSERT_TRUE(variant({.name = "Hidden", .price_modifier = 25.5, .display_order = 7}).ok());
  exec("UPDATE item_variants SET is_active = 0 WHERE name = 'Hidden'");
  EXPECT_EQ(variant({.name = "Full", .price_modifier = 0})->display_order, 8);  // switched-off ones count
  // A position that is given is stored unchanged, even below zero.
  EXPECT_EQ(variant({.name = "Zero", .price_modifier = 0, .display_order = -2})->display_order, -2);
  // Only the existence of the item is checked, not whether it is available.
  EXPECT_TRUE(variant({.item_id = "off", .name = "Still takes variants", .price_modifier = 0}).ok());
  EXPECT_EQ(variant({.item_id = "nope", .name = "x", .price_modifier = 0}).error(), "Menu item not found");
}

TEST_F(ItemOptionsTest, TheDefaultMarkMovesAndAFailedWriteLeavesItInPlace) {
  auto hidden = add_variant("Hidden", true);
  // The variant was created active, so one toggle switches it off.
  ASSERT_TRUE(toggle_variant_availability_command(ctx_, {owner_, hidden}).ok());
  EXPECT_EQ(defaults(), "Hidden");  // an inactive default keeps its mark
  // Setting the mark on a new variant takes it from the old holder, here an inactive one. Creating
  // "Plain" without the mark leaves the holder alone.
  add_variant("Half", true);
  EXPECT_EQ(defaults(), "Half");
  add_variant("Plain");
  EXPECT_EQ(defaults(), "Half");
  auto full = add_variant("Full");
  ASSERT_TRUE(update_variant_command(ctx_, {owner_, full, {.is_default = true}}).ok());
  EXPECT_EQ(defaults(), "Full");

  // A write that fails after the marks were cleared leaves them as they were.
  exec("CREATE TRIGGER refuse_broken_insert BEFORE INSERT ON item_variants WHEN NEW.name = 'Broken' "
       "BEGIN SELECT RAISE(ABORT, 'variant refused'); END;");
  // Create and update end in different statements, so each needs its own trigger. Both look at the
  // new name, so clearing the marks of the other variants goes through and only the write of
  // "Broken" itself is refused.
  exec("CREATE TRIGGER refuse_broken_update BEFORE UPDATE ON item_variants WHEN NEW.name = 'Broken' "
       "BEGIN SELECT RAISE(ABORT, 'variant refused'); END;");
  EXPECT_EQ(variant({.name = "Broken", .price_modifier = 0, .is_default = true}).error(), "variant refused");
  // "Full" has its mark back only because clearing the marks and writing the variant are undone
  // together.
  EXPECT_EQ(defaults(), "Full");
  EXPECT_EQ(update_variant_command(ctx_, {owner_, hidden, {.name = "Broken", .is_default = true}}).error(),
            "variant refused");
  EXPECT_EQ(defaults(), "Full");

  // False clears the mark of that one variant: the item then has none.
  ASSERT_TRUE(update_variant_command(ctx_, {owner_, full, {.is_default = false}}).ok());
  EXPECT_EQ(defaults(), "");
}

TEST_F(ItemOptionsTest, UpdatingDeletingAndSwitchingVariants) {
  auto v = add_variant("Half");
  auto same = update_variant_command(ctx_, {owner_, v, {}});
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->name, "Half");
  EXPECT_EQ(update_variant_command(ctx_, {owner_, "nope", {}}).error(), "Variant not found");

  ASSERT_TRUE(delete_variant_command(ctx_, {owner_, v}).ok());
  ASSERT_TRUE(delete_variant_command(ctx_, {owner_, v}).ok());  // again: no error
  EXPECT_EQ(delete_variant_command(ctx_, {owner_, "nope"}).error(), "Variant not found");
  // A deleted variant is only switched off, so it can still be found and edited by its id.
  auto changed = update_variant_command(ctx_, {owner_, v, {.name = " Small ", .price_modifier = -90.0}});
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed->name, "Small");
  EXPECT_EQ(changed->price_modifier, -90.0);
  EXPECT_FALSE(changed->is_active);  // an update never switches it back on

  EXPECT_EQ(names(get_item_variants_command(ctx_, {waiter_, "item"})), "");
  // The toggle answers with the new state. The fallback is the opposite of what is expected, here
  // and in the switch back below, so a failed command cannot pass for the right answer.
  EXPECT_EQ(toggle_variant_availability_command(ctx_, {owner_, v}).value_or(false), true);
  EXPECT_EQ(names(get_item_variants_command(ctx_, {waiter_, "item"})), "Small");
  EXPECT_EQ(toggle_variant_availability_command(ctx_, {owner_, v}).value_or(true), false);
  EXPECT_EQ(toggle_variant_availability_command(ctx_, {owner_, "nope"}).error(), "Variant not found");
  EXPECT_EQ(toggle_variant_availability_command(ctx_, {waiter_, v}).error(),
            "Permission denied: menu:set_availability permission required");
}

TEST_F(ItemOptionsTest, VariantListsByOrderThenName) {
  for (const char* name : {"b", "B", "a"}) {
    // "a" gets position 2 and the others 1. By name alone it would come between "B" and "b", so
    // finding it last shows that the position is compared before the name.
    ASSERT_TRUE(variant({.name = name, .price_modifier = 0, .display_order = std::string(name) == "a" ? 2 : 1}).ok());
  }
  ASSERT_TRUE(variant({.name = "off", .price_modifier = 0, .display_order = 0}).ok());
  exec("UPDATE item_variants SET is_active = 0 WHERE name = 'off'");
  EXPECT_EQ(names(get_item_variants_command(ctx_, {waiter_, "item"})), "B,b,a");
  EXPECT_EQ(names(get_all_item_variants_command(ctx_, {waiter_, "item"})), "off,B,b,a");
  // An unknown item gives an empty list, not an error.
  EXPECT_EQ(names(get_all_item_variants_command(ctx_, {waiter_, "nope"})), "");
}

TEST_F(ItemOptionsTest, AddonInputIsCheckedBeforeTheSession) {
  // As with variants, the expired session marks the inputs that pass: a price of 0 reaches it,
  // while -0.5 is refused before it.
  struct Case {
    const char* what;
    CreateAddonInput input;
    const char* expected;
  } cases[] = {
      {"blank name", {.name = " "}, "Addon name is required"},
      {"name of 101", {.name = devanagari(101)}, "Name must be 100 characters or less"},
      {"group of 51", {.name = "x", .addon_group = std::string(51, 'g')}, "Addon group must be 50 characters or less"},
      {"negative price", {.name = "x", .price = -0.5}, "Addon price cannot be negative"},
      {"price 0 passes", {.name = "x", .price = 0}, "Invalid or expired session"},
  };
  for (const auto& c : cases) EXPECT_EQ(addon(c.input, "expired").error(), c.expected) << c.what;
  EXPECT_EQ(update_addon_command(ctx_, {"expired", "a", {.name = ""}}).error(), "Addon name cannot be empty");
  EXPECT_EQ(update_addon_command(ctx_, {"expired", "a", {.price = -1.0}}).error(), "Addon price cannot be negative");
}

TEST_F(ItemOptionsTest, CreatingUpdatingAndSwitchingAddons) {
  auto cheese = addon({.name = "  Extra Cheese ", .price = 50, .addon_group = "   "});
  ASSERT_TRUE(cheese.ok()) << cheese.error();
  EXPECT_EQ(cheese->name, "Extra Cheese");
  EXPECT_EQ(cheese->addon_group, "");  // a blank group is the empty text, not none
  // The limit was not given, so it defaults to 1. A limit given as 0, in the next add-on, is kept
  // and not taken for a missing one.
  EXPECT_EQ(cheese->max_selection, 1);
  EXPECT_TRUE(cheese->is_active);
  EXPECT_EQ(addon({.name = "Zero limit", .max_selection = 0})->max_selection, 0);
  EXPECT_EQ(addon({.item_id = "nope", .name = "x"}).error(), "Menu item not found");
  EXPECT_EQ(addon({.name = "x"}, waiter_).error(), "Permission denied: menu:create permission required");

  // An absent group means no change, so the empty text stored at creation stays.
  auto same = update_addon_command(ctx_, {owner_, cheese->id, {.addon_group = std::nullopt}});
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->addon_group, "");
  auto changed = update_addon_command(ctx_, {owner_, cheese->id, {.price = 60.0, .addon_group = " Toppings "}});
  EXPECT_EQ(changed->price, 60.0);
  EXPECT_EQ(changed->addon_group, "Toppings");
  EXPECT_EQ(update_addon_command(ctx_, {owner_, "nope", {}}).error(), "Query returned no rows");

  // Deleting twice succeeds both times, because the row stays and is only switched off; an id that
  // never existed is an error.
  ASSERT_TRUE(delete_addon_command(ctx_, {owner_, cheese->id}).ok());
  ASSERT_TRUE(delete_addon_command(ctx_, {owner_, cheese->id}).ok());
  EXPECT_EQ(delete_addon_command(ctx_, {owner_, "nope"}).error(), "Addon not found");
  // The deleted add-on is missing here but still appears in the full list below.
  EXPECT_EQ(names(get_item_addons_command(ctx_, {waiter_, "item"})), "Zero limit");
  EXPECT_EQ(names(get_all_item_addons_command(ctx_, {waiter_, "item"})), "Zero limit,Extra Cheese");  // ungrouped first
  EXPECT_EQ(toggle_addon_availability_command(ctx_, {owner_, cheese->id}).value_or(false), true);
  EXPECT_EQ(toggle_addon_availability_command(ctx_, {owner_, cheese->id}).value_or(true), false);
  EXPECT_EQ(toggle_addon_availability_command(ctx_, {owner_, "nope"}).error(), "Addon not found");
}

TEST_F(ItemOptionsTest, AddonsListUngroupedFirstThenByGroupAndName) {
  // The add-ons are created out of order, in group as well as in name, so the expected list cannot
  // come from the order of creation.
  for (auto [name, group] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Mint", "sauces"}, {"Chilli", "sauces"}, {"Olives", "Toppings"}, {"Napkin", nullptr}, {"Bread", nullptr}}) {
    // A null pointer must become an absent group, since a std::string cannot be built from one.
    ASSERT_TRUE(addon({.name = name, .addon_group = group ? std::optional<std::string>(group) : std::nullopt}).ok());
  }
  // Add-ons without a group come first, sorted by name. "Toppings" precedes "sauces" because
  // capitals sort before small letters; within "sauces", "Chilli" precedes "Mint" although it was
  // created later.
  EXPECT_EQ(names(get_item_addons_command(ctx_, {waiter_, "item"})), "Bread,Napkin,Olives,Chilli,Mint");
}

}  // namespace
}  // namespace tavolyn::menu
