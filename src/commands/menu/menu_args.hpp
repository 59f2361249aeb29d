/*
 * Holds what the menu commands receive, first the inputs and then the parameter lists around them.
 * A json_record overload ties each input's members to their keys, while a parameter record does
 * the same for itself through its static kParams. In the inputs std::optional separates a value
 * that was not sent from one that was: creation then uses a default or stores none, and an update
 * keeps the stored value. Nothing is checked here; limits and trimming come later, in the check
 * functions the commands call first.
 */
#pragma once
// Argument records of the menu commands (categories, menu items, variants
// and add-ons) and the parameters of every menu command. Each record is
// declared once; its object and array forms are read from that declaration
// (json/record.hpp). A null key of an input counts as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// No active flag is offered, because create_addon makes every new add-on active.
struct CreateAddonInput {
  std::string item_id{};
  std::string name{};
  // Must not be negative, which check_new_addon enforces; zero is allowed, for an extra without
  // charge.
  double price = 0;
  // Absent means ungrouped. A blank text is trimmed to an empty one and is not turned into absent.
  std::optional<std::string> addon_group{};
  // Absent gives a limit of 1.
  std::optional<std::int32_t> max_selection{};
};
// An unqualified call with a std::type_identity of the input finds this overload through the
// namespace of the input type, so it must stay in the same namespace as the struct.
template <class = void>
constexpr auto json_record(std::type_identity<CreateAddonInput>) {
  using namespace tavolyn::json;
  // Keys are what the sender uses and have to match exactly; the order counts too, as the array
  // form has only positions to go by.
  return record<CreateAddonInput>("CreateAddonInput",
      field("itemId", &CreateAddonInput::item_id),
      field("name", &CreateAddonInput::name),
      field("price", &CreateAddonInput::price),
      field("addonGroup", &CreateAddonInput::addon_group),
      field("maxSelection", &CreateAddonInput::max_selection));
}

struct CreateCategoryInput {
  std::string name{};
  std::optional<std::string> short_name{};
  // Absent makes a top-level category. An empty text is not treated as absent but looked up as a
  // parent id, unlike in UpdateCategoryInput.
  std::optional<std::string> parent_id{};
  // Absent places the category after the highest position; 0 is a real position and is stored as
  // such.
  std::optional<std::int32_t> display_order{};
  // Absent creates the category active.
  std::optional<bool> is_active{};
  // A percentage from 0 to 100. Absent is stored as NULL, which keeps it apart from an explicit
  // rate of 0.
  std::optional<double> tax_rate{};
  // Absent counts as false.
  std::optional<bool> is_alcohol{};
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateCategoryInput>) {
  using namespace tavolyn::json;
  return record<CreateCategoryInput>("CreateCategoryInput",
      field("name", &CreateCategoryInput::name),
      field("shortName", &CreateCategoryInput::short_name),
      field("parentId", &CreateCategoryInput::parent_id),
      field("displayOrder", &CreateCategoryInput::display_order),
      field("isActive", &CreateCategoryInput::is_active),
      field("taxRate", &CreateCategoryInput::tax_rate),
      field("isAlcohol", &CreateCategoryInput::is_alcohol));
}

// Has no availability flag, which UpdateMenuItemInput carries; the bar flag and consumption model,
// in turn, are missing from that record and can be given here alone.
struct CreateMenuItemInput {
  std::string category_id{};
  std::string name{};
  std::optional<std::string> short_name{};
  std::optional<std::string> description{};
  double price = 0;
  std::optional<double> tax_rate{};
  std::optional<bool> is_veg{};
  std::optional<std::string> station{};
  std::optional<std::int32_t> preparation_time{};
  std::optional<std::int32_t> display_order{};
  std::optional<std::string> image_path{};
  // Being optional, the flags below can tell "not stated" from an explicit false.
  std::optional<bool> contains_nuts{};
  std::optional<bool> contains_gluten{};
  std::optional<bool> contains_dairy{};
  std::optional<bool> contains_shellfish{};
  std::optional<bool> contains_eggs{};
  std::optional<bool> contains_soy{};
  std::optional<bool> contains_sesame{};
  std::optional<bool> is_vegan{};
  std::optional<std::string> hsn_code{};
  std::optional<bool> is_bar_item{};
  std::optional<std::string> consumption_model{};
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateMenuItemInput>) {
  using namespace tavolyn::json;
  // Many members share a type, so a key paired with the wrong one still compiles: contains_nuts
  // under "containsGluten" would quietly mix up two allergens. Compare key and member name on each
  // line when editing.
  return record<CreateMenuItemInput>("CreateMenuItemInput",
      field("categoryId", &CreateMenuItemInput::category_id),
      field("name", &CreateMenuItemInput::name),
      field("shortName", &CreateMenuItemInput::short_name),
      field("description", &CreateMenuItemInput::description),
      field("price", &CreateMenuItemInput::price),
      field("taxRate", &CreateMenuItemInput::tax_rate),
      field("isVeg", &CreateMenuItemInput::is_veg),
      field("station", &CreateMenuItemInput::station),
      field("preparationTime", &CreateMenuItemInput::preparation_time),
      field("displayOrder", &CreateMenuItemInput::display_order),
      field("imagePath", &CreateMenuItemInput::image_path),
      field("containsNuts", &CreateMenuItemInput::contains_nuts),
      field("containsGluten", &CreateMenuItemInput::contains_gluten),
      field("containsDairy", &CreateMenuItemInput::contains_dairy),
      field("containsShellfish", &CreateMenuItemInput::contains_shellfish),
      field("containsEggs", &CreateMenuItemInput::contains_eggs),
      field("containsSoy", &CreateMenuItemInput::contains_soy),
      field("containsSesame", &CreateMenuItemInput::contains_sesame),
      field("isVegan", &CreateMenuItemInput::is_vegan),
      field("hsnCode", &CreateMenuItemInput::hsn_code),
      field("isBarItem", &CreateMenuItemInput::is_bar_item),
      field("consumptionModel", &CreateMenuItemInput::consumption_model));
}

// Carries the owning item's id, since create_variant receives the input and no separate id.
struct CreateVariantInput {
  std::string item_id{};
  std::string name{};
  double price_modifier = 0;
  std::optional<bool> is_default{};
  std::optional<std::int32_t> display_order{};
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateVariantInput>) {
  using namespace tavolyn::json;
  return record<CreateVariantInput>("CreateVariantInput",
      field("itemId", &CreateVariantInput::item_id),
      field("name", &CreateVariantInput::name),
      field("priceModifier", &CreateVariantInput::price_modifier),
      field("isDefault", &CreateVariantInput::is_default),
      field("displayOrder", &CreateVariantInput::display_order));
}

// Without an item id, an add-on stays with the item it was created for. The add-on itself is named
// by the id beside the input.
struct UpdateAddonInput {
  std::optional<std::string> name{};
  std::optional<double> price{};
  // A blank text replaces the group with an empty one; it does not return the add-on to ungrouped.
  std::optional<std::string> addon_group{};
  std::optional<std::int32_t> max_selection{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateAddonInput>) {
  using namespace tavolyn::json;
  return record<UpdateAddonInput>("UpdateAddonInput",
      field("name", &UpdateAddonInput::name),
      field("price", &UpdateAddonInput::price),
      field("addonGroup", &UpdateAddonInput::addon_group),
      field("maxSelection", &UpdateAddonInput::max_selection));
}

// Since absent keeps the column, a short name or tax rate once set can be replaced but not
// returned to NULL.
struct UpdateCategoryInput {
  std::optional<std::string> name{};
  std::optional<std::string> short_name{};
  // The empty text stands for "no parent" because null already counts as absent.
  std::optional<std::string> parent_id{};
  std::optional<std::int32_t> display_order{};
  // Sending true brings back a category that delete_category switched off.
  std::optional<bool> is_active{};
  std::optional<double> tax_rate{};
  std::optional<bool> is_alcohol{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateCategoryInput>) {
  using namespace tavolyn::json;
  return record<UpdateCategoryInput>("UpdateCategoryInput",
      field("name", &UpdateCategoryInput::name),
      field("shortName", &UpdateCategoryInput::short_name),
      field("parentId", &UpdateCategoryInput::parent_id),
      field("displayOrder", &UpdateCategoryInput::display_order),
      field("isActive", &UpdateCategoryInput::is_active),
      field("taxRate", &UpdateCategoryInput::tax_rate),
      field("isAlcohol", &UpdateCategoryInput::is_alcohol));
}

// Every member is optional, and null reads the same as absent, so null can't be used to clear a
// field.
struct UpdateMenuItemInput {
  std::optional<std::string> category_id{};
  std::optional<std::string> name{};
  std::optional<std::string> short_name{};
  std::optional<std::string> description{};
  std::optional<double> price{};
  std::optional<double> tax_rate{};
  std::optional<bool> is_veg{};
  std::optional<bool> is_available{};
  std::optional<std::string> station{};
  std::optional<std::int32_t> preparation_time{};
  std::optional<std::int32_t> display_order{};
  std::optional<std::string> image_path{};
  std::optional<bool> contains_nuts{};
  std::optional<bool> contains_gluten{};
  std::optional<bool> contains_dairy{};
  std::optional<bool> contains_shellfish{};
  std::optional<bool> contains_eggs{};
  std::optional<bool> contains_soy{};
  std::optional<bool> contains_sesame{};
  std::optional<bool> is_vegan{};
  std::optional<std::string> hsn_code{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateMenuItemInput>) {
  using namespace tavolyn::json;
  // A member added to the struct alone is not read; it also needs a field line here.
  return record<UpdateMenuItemInput>("UpdateMenuItemInput",
      field("categoryId", &UpdateMenuItemInput::category_id),
      field("name", &UpdateMenuItemInput::name),
      field("shortName", &UpdateMenuItemInput::short_name),
      field("description", &UpdateMenuItemInput::description),
      field("price", &UpdateMenuItemInput::price),
      field("taxRate", &UpdateMenuItemInput::tax_rate),
      field("isVeg", &UpdateMenuItemInput::is_veg),
      field("isAvailable", &UpdateMenuItemInput::is_available),
      field("station", &UpdateMenuItemInput::station),
      field("preparationTime", &UpdateMenuItemInput::preparation_time),
      field("displayOrder", &UpdateMenuItemInput::display_order),
      field("imagePath", &UpdateMenuItemInput::image_path),
      field("containsNuts", &UpdateMenuItemInput::contains_nuts),
      field("containsGluten", &UpdateMenuItemInput::contains_gluten),
      field("containsDairy", &UpdateMenuItemInput::contains_dairy),
      field("containsShellfish", &UpdateMenuItemInput::contains_shellfish),
      field("containsEggs", &UpdateMenuItemInput::contains_eggs),
      field("containsSoy", &UpdateMenuItemInput::contains_soy),
      field("containsSesame", &UpdateMenuItemInput::contains_sesame),
      field("isVegan", &UpdateMenuItemInput::is_vegan),
      field("hsnCode", &UpdateMenuItemInput::hsn_code));
}

// Names neither the variant nor its item; the id travels in UpdateVariantArgs next to the token.
struct UpdateVariantInput {
  std::optional<std::string> name{};
  std::optional<double> price_modifier{};
  std::optional<bool> is_default{};
  std::optional<std::int32_t> display_order{};
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateVariantInput>) {
  using namespace tavolyn::json;
  return record<UpdateVariantInput>("UpdateVariantInput",
      field("name", &UpdateVariantInput::name),
      field("priceModifier", &UpdateVariantInput::price_modifier),
      field("isDefault", &UpdateVariantInput::is_default),
      field("displayOrder", &UpdateVariantInput::display_order));
}

// Parameters, in the order in which they are read. The fourteen menu commands
// whose arguments the dispatcher reads itself take the database state first,
// then the session token, then the rest; the others read theirs in the same
// order.

// The variants or add-ons of one menu item.
struct MenuItemIdArgs {
  std::string token{};
  std::string item_id{};
  // Has to come after the members it points to: inside the class body they must already be
  // declared. The tuple order is the reading order.
  static constexpr auto kParams =
      std::tuple{param("token", &MenuItemIdArgs::token), param("itemId", &MenuItemIdArgs::item_id)};
};

struct GetMenuItemsArgs {
  std::string token{};
  // Either filter, both or none may be sent; the record doesn't rule out the combination.
  std::optional<std::string> category_id{};
  std::optional<std::string> parent_category_id{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetMenuItemsArgs::token), param("categoryId", &GetMenuItemsArgs::category_id),
                 param("parentCategoryId", &GetMenuItemsArgs::parent_category_id)};
};

struct GetAllMenuItemsArgs {
  std::string token{};
  // Optional, so the list can be asked for without naming a category.
  std::optional<std::string> category_id{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetAllMenuItemsArgs::token), param("categoryId", &GetAllMenuItemsArgs::category_id)};
};

struct SearchMenuItemsArgs {
  std::string token{};
  // An empty text is a possible value here; the type sets no minimum length.
  std::string query{};
  static constexpr auto kParams =
      std::tuple{param("token", &SearchMenuItemsArgs::token), param("query", &SearchMenuItemsArgs::query)};
};

struct ReorderCategoriesArgs {
  std::string token{};
  // The position in the list becomes display_order, counted from 0, so the sender's order is the
  // result.
  std::vector<std::string> ids{};
  static constexpr auto kParams =
      std::tuple{param("token", &ReorderCategoriesArgs::token), param("ids", &ReorderCategoriesArgs::ids)};
};

// The commands on one category, menu item, variant or add-on take TokenIdArgs.
using CreateCategoryArgs = TokenInputArgs<CreateCategoryInput>;
using UpdateCategoryArgs = TokenIdInputArgs<UpdateCategoryInput>;
using CreateMenuItemArgs = TokenInputArgs<CreateMenuItemInput>;
using UpdateMenuItemArgs = TokenIdInputArgs<UpdateMenuItemInput>;
using CreateVariantArgs = TokenInputArgs<CreateVariantInput>;
using UpdateVariantArgs = TokenIdInputArgs<UpdateVariantInput>;
using CreateAddonArgs = TokenInputArgs<CreateAddonInput>;
using UpdateAddonArgs = TokenIdInputArgs<UpdateAddonInput>;

}  // namespace tavolyn::commands
