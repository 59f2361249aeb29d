#pragma once
// Projections of the menu tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// What a new order line copies of its menu item and how it is taxed and
// routed, and whether the item can be sold (1: `is_available` is 1; 0: it
// was switched off or deleted).
struct MenuItemForLine {
  std::string name;
  double price = 0;
  double tax_rate = 0;
  std::optional<std::string> hsn_code;
  std::string station;
  std::string category_id;
  std::int64_t is_available = 1;
};

template <class = void>
constexpr auto json_record(std::type_identity<MenuItemForLine>) {
  using P = MenuItemForLine;
  return json::record<P>("MenuItemForLine", column("name", &P::name), column("price", &P::price),
                         column("tax_rate", &P::tax_rate), column("hsn_code", &P::hsn_code),
                         column("station", &P::station), column("category_id", &P::category_id),
                         column("is_available", &P::is_available));
}

// A variant's name and what it adds to the item's price.
struct VariantPrice {
  std::string name;
  double price_modifier = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<VariantPrice>) {
  using P = VariantPrice;
  return json::record<P>("VariantPrice", column("name", &P::name), column("price_modifier", &P::price_modifier));
}

// An add-on's name and price.
struct AddonPrice {
  std::string name;
  double price = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<AddonPrice>) {
  using P = AddonPrice;
  return json::record<P>("AddonPrice", column("name", &P::name), column("price", &P::price));
}

// The group an add-on belongs to (none: never limited) and the most of the
// group's add-ons one line may carry.
struct AddonGroupLimit {
  std::optional<std::string> addon_group;
  std::int32_t max_selection = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<AddonGroupLimit>) {
  using P = AddonGroupLimit;
  return json::record<P>("AddonGroupLimit", column("addon_group", &P::addon_group),
                         column("max_selection", &P::max_selection));
}

// A menu item as the food cost reports cost it: its category (none when
// the category row is gone), whether it has any recipe line at all, and
// whether any of its servings pours by a drink recipe (the reports then cost
// its sales variant by variant).
struct MenuItemCosting {
  std::string item_id;
  std::string item_name;
  std::optional<std::string> category_id;
  std::optional<std::string> category_name;
  bool has_recipe = false;
  bool has_drink_recipe = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<MenuItemCosting>) {
  using P = MenuItemCosting;
  return json::record<P>("MenuItemCosting", column("item_id", &P::item_id), column("item_name", &P::item_name),
                         column("category_id", &P::category_id), column("category_name", &P::category_name),
                         column("has_recipe", &P::has_recipe), column("has_drink_recipe", &P::has_drink_recipe));
}

}  // namespace tavolyn::models
