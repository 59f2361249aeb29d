#pragma once
// The menu: categories and menu items.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// One row of `categories`.
struct Category {
  std::string id;
  std::string name;
  std::optional<std::string> short_name;
  std::optional<std::string> parent_id;  // absent for a top-level category
  std::int32_t display_order = 0;
  bool is_active = true;
  std::optional<double> tax_rate;  // a percentage; optional here, unlike an item's
  bool is_alcohol = false;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<Category>) {
  using namespace json;
  using T = Category;
  return record<T>("Category",
      field("id", &T::id).column("id"),
      field("name", &T::name).column("name"),
      field("shortName", &T::short_name).column("short_name"),
      field("parentId", &T::parent_id).column("parent_id"),
      field("displayOrder", &T::display_order).column("display_order"),
      field("isActive", &T::is_active).column("is_active"),
      field("taxRate", &T::tax_rate).column("tax_rate"),
      field("isAlcohol", &T::is_alcohol).column("is_alcohol"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

// One row of `menu_items`. The key order is the record's own, not the
// table's (where the allergen columns and `hsn_code` came later).
struct MenuItem {
  std::string id;
  std::string category_id;
  std::string name;
  std::optional<std::string> short_name;
  std::optional<std::string> description;
  double price = 0;
  double tax_rate = 5.0;
  bool is_veg = true;
  bool is_available = true;
  std::string station = "kitchen";  // the station key by which KOT lines are routed
  std::optional<std::int32_t> preparation_time;  // minutes
  std::int32_t display_order = 0;
  std::optional<std::string> image_path;
  bool is_bar_item = false;
  std::optional<std::string> consumption_model;  // free text, carried unchanged
  bool contains_nuts = false;
  bool contains_gluten = false;
  bool contains_dairy = false;
  bool contains_shellfish = false;
  bool contains_eggs = false;
  bool contains_soy = false;
  bool contains_sesame = false;
  bool is_vegan = false;
  std::optional<std::string> hsn_code;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<MenuItem>) {
  using namespace json;
  using T = MenuItem;
  return record<T>("MenuItem",
      field("id", &T::id).column("id"),
      field("categoryId", &T::category_id).column("category_id"),
      field("name", &T::name).column("name"),
      field("shortName", &T::short_name).column("short_name"),
      field("description", &T::description).column("description"),
      field("price", &T::price).column("price"),
      field("taxRate", &T::tax_rate).column("tax_rate"),
      field("isVeg", &T::is_veg).column("is_veg"),
      field("isAvailable", &T::is_available).column("is_available"),
      field("station", &T::station).column("station"),
      field("preparationTime", &T::preparation_time).column("preparation_time"),
      field("displayOrder", &T::display_order).column("display_order"),
      field("imagePath", &T::image_path).column("image_path"),
      field("isBarItem", &T::is_bar_item).column("is_bar_item"),
      field("consumptionModel", &T::consumption_model).column("consumption_model"),
      field("containsNuts", &T::contains_nuts).column("contains_nuts"),
      field("containsGluten", &T::contains_gluten).column("contains_gluten"),
      field("containsDairy", &T::contains_dairy).column("contains_dairy"),
      field("containsShellfish", &T::contains_shellfish).column("contains_shellfish"),
      field("containsEggs", &T::contains_eggs).column("contains_eggs"),
      field("containsSoy", &T::contains_soy).column("contains_soy"),
      field("containsSesame", &T::contains_sesame).column("contains_sesame"),
      field("isVegan", &T::is_vegan).column("is_vegan"),
      field("hsnCode", &T::hsn_code).column("hsn_code"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

}  // namespace tavolyn::models
