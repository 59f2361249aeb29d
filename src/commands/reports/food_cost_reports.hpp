#pragma once
// The food cost reports: how much of what the kitchen sold over a range of
// business dates went out as ingredient cost, by menu category, menu item
// and day, with the items sold without any recipe; and the same costs as
// categories holding their items, for the screen's drill-down.
//
// Sold lines are those of orders "completed" or "paid", every line whatever
// its own status; revenue is quantity x unit price. Cost is the unit food
// cost stored on each line ("historical"), or what a serving costs at
// today's ingredient costs ("current"): a drink by its variant's drink
// recipe, anything else by its active recipe, in the stock items' units
// (recipes/recipe_costing.hpp). An item with a drink recipe is not one
// sold without a recipe. Both read the sold lines' figures
// kept per business date (report_figures.hpp), so a year sums a few thousand
// kept rows; the range's stale days are summed from their lines and handed
// to the host's refresher.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"

namespace tavolyn::reports {

struct FoodCostCategoryRow {
  std::string category_id;
  std::string category_name;
  double sales = 0;
  double food_cost = 0;
  double cost_percent = 0;
  double margin_percent = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodCostCategoryRow>) {
  using namespace tavolyn::json;
  using R = FoodCostCategoryRow;
  return record<R>("FoodCostCategoryRow", field("categoryId", &R::category_id),
                   field("categoryName", &R::category_name), field("sales", &R::sales),
                   field("foodCost", &R::food_cost), field("costPercent", &R::cost_percent),
                   field("marginPercent", &R::margin_percent));
}

struct FoodCostItemRow {
  std::string item_id;
  std::string item_name;
  std::string category_name;
  std::int32_t quantity_sold = 0;
  double revenue = 0;
  double food_cost = 0;
  double cost_percent = 0;
  double margin_percent = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodCostItemRow>) {
  using namespace tavolyn::json;
  using R = FoodCostItemRow;
  return record<R>("FoodCostItemRow", field("itemId", &R::item_id), field("itemName", &R::item_name),
                   field("categoryName", &R::category_name), field("quantitySold", &R::quantity_sold),
                   field("revenue", &R::revenue), field("foodCost", &R::food_cost),
                   field("costPercent", &R::cost_percent), field("marginPercent", &R::margin_percent));
}

struct FoodCostTrendPoint {
  std::string date;
  double revenue = 0;
  double food_cost = 0;
  double cost_percent = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodCostTrendPoint>) {
  using namespace tavolyn::json;
  using R = FoodCostTrendPoint;
  return record<R>("FoodCostTrendPoint", field("date", &R::date), field("revenue", &R::revenue),
                   field("foodCost", &R::food_cost), field("costPercent", &R::cost_percent));
}

struct MissingRecipeItem {
  std::string menu_item_id;
  std::string menu_item_name;
  std::int64_t order_count = 0;  // lines, not quantity
  double revenue = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<MissingRecipeItem>) {
  using namespace tavolyn::json;
  using R = MissingRecipeItem;
  return record<R>("MissingRecipeItem", field("menuItemId", &R::menu_item_id),
                   field("menuItemName", &R::menu_item_name), field("orderCount", &R::order_count),
                   field("revenue", &R::revenue));
}

struct FoodCostReport {
  double target_percentage = 0;
  double overall_food_cost_percent = 0;
  double total_revenue = 0;
  double total_food_cost = 0;
  double variance = 0;
  std::vector<FoodCostCategoryRow> by_category;
  std::vector<FoodCostItemRow> by_item;  // at most 100
  std::vector<FoodCostTrendPoint> trend;
  std::vector<MissingRecipeItem> missing_recipes;
  std::string cost_mode;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodCostReport>) {
  using namespace tavolyn::json;
  using R = FoodCostReport;
  return record<R>("FoodCostReport", field("targetPercentage", &R::target_percentage),
                   field("overallFoodCostPercent", &R::overall_food_cost_percent),
                   field("totalRevenue", &R::total_revenue), field("totalFoodCost", &R::total_food_cost),
                   field("variance", &R::variance), field("byCategory", &R::by_category),
                   field("byItem", &R::by_item), field("trend", &R::trend),
                   field("missingRecipes", &R::missing_recipes), field("costMode", &R::cost_mode));
}

struct MenuItemFoodCost {
  std::string menu_item_id;
  std::string menu_item_name;
  std::int64_t order_count = 0;
  double total_revenue = 0;
  double total_food_cost = 0;
  double food_cost_percent = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<MenuItemFoodCost>) {
  using namespace tavolyn::json;
  using R = MenuItemFoodCost;
  return record<R>("MenuItemFoodCost", field("menuItemId", &R::menu_item_id),
                   field("menuItemName", &R::menu_item_name), field("orderCount", &R::order_count),
                   field("totalRevenue", &R::total_revenue), field("totalFoodCost", &R::total_food_cost),
                   field("foodCostPercent", &R::food_cost_percent));
}

struct CategoryFoodCost {
  std::string category_id;
  std::string category_name;
  std::int32_t item_count = 0;
  double total_food_cost = 0;
  double total_revenue = 0;
  double food_cost_percent = 0;
  std::vector<MenuItemFoodCost> items;  // highest revenue first
};
template <class = void>
constexpr auto json_record(std::type_identity<CategoryFoodCost>) {
  using namespace tavolyn::json;
  using R = CategoryFoodCost;
  return record<R>("CategoryFoodCost", field("categoryId", &R::category_id),
                   field("categoryName", &R::category_name), field("itemCount", &R::item_count),
                   field("totalFoodCost", &R::total_food_cost), field("totalRevenue", &R::total_revenue),
                   field("foodCostPercent", &R::food_cost_percent), field("items", &R::items));
}

struct FoodCostByCategoryReport {
  std::vector<CategoryFoodCost> categories;  // highest revenue first, then by name
  double overall_food_cost = 0;
  double overall_revenue = 0;
  double overall_food_cost_percent = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<FoodCostByCategoryReport>) {
  using namespace tavolyn::json;
  using R = FoodCostByCategoryReport;
  return record<R>("FoodCostByCategoryReport", field("categories", &R::categories),
                   field("overallFoodCost", &R::overall_food_cost), field("overallRevenue", &R::overall_revenue),
                   field("overallFoodCostPercent", &R::overall_food_cost_percent));
}

// The target is the argument, else the setting, else 33. Recipe cost only
// for `costMode` "current" exactly; the mode comes back as given.
Result<FoodCostReport> get_food_cost_report(db::Connection& conn, const commands::Services& services,
                                            const commands::Actor&,
                                            const commands::GetFoodCostReportArgs& args);

// Stored cost only for `costMode` "historical" exactly (or absent).
Result<FoodCostByCategoryReport> get_food_cost_by_category_report(
    db::Connection& conn, const commands::Services& services, const commands::Actor&,
    const commands::GetFoodCostByCategoryReportArgs& args);

}  // namespace tavolyn::reports
