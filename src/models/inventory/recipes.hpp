#pragma once
// The recipe records the recipe commands answer: one ingredient row, the
// costed recipe of a menu item and of an add-on, one line of the menu's
// recipe overview (a station's stock location is models/menu/options.hpp's).
//
// Fields with a column are read from the row by that column's name
// (models/row.hpp); the queries in commands/recipes select exactly those
// names. `warning` is the one key left out, not null, when absent: the
// front end tells an uncosted item by the key's presence.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

struct RecipeIngredient {
  std::string id;
  std::optional<std::string> menu_item_id;
  std::optional<std::string> addon_id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  std::optional<std::string> stock_item_unit;
  double quantity = 0;
  std::string unit;
  std::optional<std::string> notes;
};

template <class = void>
constexpr auto json_record(std::type_identity<RecipeIngredient>) {
  using namespace tavolyn::json;
  using R = RecipeIngredient;
  return record<R>("RecipeIngredient",
      field("id", &R::id).column("id"),
      field("menuItemId", &R::menu_item_id).column("menu_item_id"),
      field("addonId", &R::addon_id).column("addon_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("stockItemUnit", &R::stock_item_unit).column("stock_item_unit"),
      field("quantity", &R::quantity).column("quantity"),
      field("unit", &R::unit).column("unit"),
      field("notes", &R::notes).column("notes"));
}

struct RecipeCosting {
  std::string menu_item_id;
  std::string menu_item_name;
  double menu_item_price = 0;
  std::vector<RecipeIngredient> ingredients;
  double total_food_cost = 0;
  double food_cost_percent = 0;
  std::optional<std::string> warning;
};

template <class = void>
constexpr auto json_record(std::type_identity<RecipeCosting>) {
  using namespace tavolyn::json;
  using R = RecipeCosting;
  return record<R>("RecipeCosting",
      field("menuItemId", &R::menu_item_id),
      field("menuItemName", &R::menu_item_name),
      field("menuItemPrice", &R::menu_item_price),
      field("ingredients", &R::ingredients),
      field("totalFoodCost", &R::total_food_cost),
      field("foodCostPercent", &R::food_cost_percent),
      field("warning", &R::warning).skip_if_absent());
}

struct AddonRecipeCosting {
  std::string addon_id;
  std::string addon_name;
  double addon_price = 0;
  std::vector<RecipeIngredient> ingredients;
  double total_food_cost = 0;
  double food_cost_percent = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<AddonRecipeCosting>) {
  using namespace tavolyn::json;
  using R = AddonRecipeCosting;
  return record<R>("AddonRecipeCosting",
      field("addonId", &R::addon_id),
      field("addonName", &R::addon_name),
      field("addonPrice", &R::addon_price),
      field("ingredients", &R::ingredients),
      field("totalFoodCost", &R::total_food_cost),
      field("foodCostPercent", &R::food_cost_percent));
}

struct MenuItemRecipeStatus {
  std::string menu_item_id;
  std::string menu_item_name;
  std::string category_id;
  std::string category_name;
  double price = 0;
  std::string recipe_status;  // "empty", "orphaned", "complete"
  std::int32_t ingredient_count = 0;
  std::int32_t active_ingredient_count = 0;
  double food_cost = 0;
  double food_cost_percent = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<MenuItemRecipeStatus>) {
  using namespace tavolyn::json;
  using R = MenuItemRecipeStatus;
  return record<R>("MenuItemRecipeStatus",
      field("menuItemId", &R::menu_item_id).column("id"),
      field("menuItemName", &R::menu_item_name).column("name"),
      field("categoryId", &R::category_id).column("category_id"),
      field("categoryName", &R::category_name).column("category_name"),
      field("price", &R::price).column("price"),
      field("recipeStatus", &R::recipe_status),
      field("ingredientCount", &R::ingredient_count).column("total_ingredients"),
      field("activeIngredientCount", &R::active_ingredient_count).column("active_ingredients"),
      field("foodCost", &R::food_cost),
      field("foodCostPercent", &R::food_cost_percent));
}

}  // namespace tavolyn::models
