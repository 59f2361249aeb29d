#pragma once
// What sold: the item sales report with its slow movers and categories, and
// the item profitability report with food costs from the recipes. The list
// elements are read from their queries' rows by the columns named here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct ItemSalesEntry {
  std::string item_id;
  std::string item_name;
  std::string category_name;
  std::int32_t quantity_sold = 0;
  double revenue = 0;
  double average_price = 0;
  bool is_liquor = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemSalesEntry>) {
  using namespace tavolyn::json;
  using R = ItemSalesEntry;
  return record<R>("ItemSalesEntry", field("itemId", &R::item_id).column("item_id"),
                   field("itemName", &R::item_name).column("item_name"),
                   field("categoryName", &R::category_name).column("category_name"),
                   field("quantitySold", &R::quantity_sold).column("quantity_sold"),
                   field("revenue", &R::revenue).column("revenue"),
                   field("averagePrice", &R::average_price).column("average_price"),
                   field("isLiquor", &R::is_liquor).column("is_liquor"));
}

struct CategoryPerformanceEntry {
  std::string category_id;
  std::string category_name;
  std::int32_t items_sold = 0;
  double revenue = 0;
  double percentage_of_total = 0;
  std::int32_t unique_item_count = 0;
  double average_item_value = 0;
  bool is_liquor = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<CategoryPerformanceEntry>) {
  using namespace tavolyn::json;
  using R = CategoryPerformanceEntry;
  return record<R>("CategoryPerformanceEntry", field("categoryId", &R::category_id).column("category_id"),
                   field("categoryName", &R::category_name).column("category_name"),
                   field("itemsSold", &R::items_sold).column("items_sold"),
                   field("revenue", &R::revenue).column("revenue"),
                   field("percentageOfTotal", &R::percentage_of_total),
                   field("uniqueItemCount", &R::unique_item_count).column("unique_item_count"),
                   field("averageItemValue", &R::average_item_value),
                   field("isLiquor", &R::is_liquor).column("is_liquor"));
}

struct ItemSalesReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_items_sold = 0;
  double total_revenue = 0;
  std::vector<ItemSalesEntry> top_sellers;
  std::vector<ItemSalesEntry> slow_movers;  // fewest units first
  std::vector<CategoryPerformanceEntry> category_performance;  // highest revenue first
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemSalesReport>) {
  using namespace tavolyn::json;
  using R = ItemSalesReport;
  return record<R>("ItemSalesReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalItemsSold", &R::total_items_sold), field("totalRevenue", &R::total_revenue),
                   field("topSellers", &R::top_sellers), field("slowMovers", &R::slow_movers),
                   field("categoryPerformance", &R::category_performance));
}

// The four cost figures are all present with a recipe and all null without.
struct ItemProfitability {
  std::string item_id;
  std::string item_name;
  std::string category_name;
  std::int32_t quantity_sold = 0;
  double revenue = 0;
  double average_price = 0;
  std::optional<double> food_cost;
  std::optional<double> food_cost_per_unit;
  std::optional<double> margin;
  std::optional<double> margin_percent;
  bool has_recipe = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemProfitability>) {
  using namespace tavolyn::json;
  using R = ItemProfitability;
  return record<R>("ItemProfitability", field("itemId", &R::item_id), field("itemName", &R::item_name),
                   field("categoryName", &R::category_name), field("quantitySold", &R::quantity_sold),
                   field("revenue", &R::revenue), field("averagePrice", &R::average_price),
                   field("foodCost", &R::food_cost), field("foodCostPerUnit", &R::food_cost_per_unit),
                   field("margin", &R::margin), field("marginPercent", &R::margin_percent),
                   field("hasRecipe", &R::has_recipe));
}

struct ItemProfitabilityReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_items = 0;
  std::int32_t items_with_recipe = 0;
  double total_revenue = 0;
  double total_food_cost = 0;
  double overall_margin_percent = 0;
  std::vector<ItemProfitability> items;
};
template <class = void>
constexpr auto json_record(std::type_identity<ItemProfitabilityReport>) {
  using namespace tavolyn::json;
  using R = ItemProfitabilityReport;
  return record<R>("ItemProfitabilityReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalItems", &R::total_items), field("itemsWithRecipe", &R::items_with_recipe),
                   field("totalRevenue", &R::total_revenue), field("totalFoodCost", &R::total_food_cost),
                   field("overallMarginPercent", &R::overall_margin_percent), field("items", &R::items));
}

}  // namespace tavolyn::models
