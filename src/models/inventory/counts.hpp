/*
 * Describes stock count data as plain structs, with a json_record overload after each that maps
 * its members to JSON. An overload pairs a JSON key with a member pointer and, where the value can
 * be read from a query row, a column name. The small structs nest in the larger ones: food lines
 * go into a sheet beside their head, while liquor lines sit inside the count itself, which in turn
 * sits inside a summary. Variances and totals are stored as given and are not calculated here, so
 * the code that fills a struct must keep them in step.
 */
#pragma once
// The food count records: a count's head, the items offered for counting at
// its location, one counted line, the count sheet that holds all three, and
// the outcome of a completion. Quantities are in each stock item's own unit
// (the line columns named for millilitres are shared with liquor counts).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// The optional members are the ones that can be absent. The plain strings have no separate state
// for absence, so an empty string there is still a value.
struct FoodPhysicalCount {
  std::string id;
  std::string count_date;
  std::string count_time;
  std::string location_id;
  std::optional<std::string> location_name;
  std::string status;
  std::string count_category;
  std::string counted_by;
  std::optional<std::string> completed_at;
  std::optional<std::string> notes;
  std::string created_at;
};

// The tag parameter carries no data and only selects the overload. Argument-dependent lookup finds
// this function through the tag's template argument, so it has to stay in the same namespace as
// the struct.
template <class = void>
constexpr auto json_record(std::type_identity<FoodPhysicalCount>) {
  using namespace tavolyn::json;
  using R = FoodPhysicalCount;
  // The compiler catches a renamed member through its pointer, but it does not check the two
  // strings. The key is in camel case and the column in snake case, so countDate pairs with
  // count_date.
  return record<R>("FoodPhysicalCount",
      field("id", &R::id).column("id"),
      field("countDate", &R::count_date).column("count_date"),
      field("countTime", &R::count_time).column("count_time"),
      field("locationId", &R::location_id).column("location_id"),
      field("locationName", &R::location_name).column("location_name"),
      field("status", &R::status).column("status"),
      field("countCategory", &R::count_category).column("count_category"),
      field("countedBy", &R::counted_by).column("counted_by"),
      field("completedAt", &R::completed_at).column("completed_at"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"));
}

// Offers a stock item for counting with the quantity and cost to compare against. Both numbers
// start at 0, so an item built in code never holds an indeterminate figure.
struct FoodCountItem {
  std::string stock_item_id;
  std::string name;
  std::string unit;
  double system_quantity = 0;
  double cost_per_unit = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<FoodCountItem>) {
  using namespace tavolyn::json;
  using R = FoodCountItem;
  // The item's key comes from a column called plain id, not stock_item_id as on a counted line. A
  // query must also name its quantity system_quantity, whereas SyncStockItem reads its stock from
  // current_stock.
  return record<R>("FoodCountItem",
      field("stockItemId", &R::stock_item_id).column("id"),
      field("name", &R::name).column("name"),
      field("unit", &R::unit).column("unit"),
      field("systemQuantity", &R::system_quantity).column("system_quantity"),
      field("costPerUnit", &R::cost_per_unit).column("cost_per_unit"));
}

// The counted quantity is a plain number, unlike the optional actual_ml of PhysicalCountItem, so
// this struct cannot tell a missing count from a count of 0.
struct FoodCountEntry {
  std::string id;
  std::string physical_count_id;
  std::string stock_item_id;
  std::string stock_item_name;
  std::string stock_item_unit;
  double counted_quantity = 0;
  double system_quantity = 0;
  double variance = 0;
  double variance_value = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<FoodCountEntry>) {
  using namespace tavolyn::json;
  using R = FoodCountEntry;
  // Members and columns differ in name here: 12.5 in actual_ml becomes a countedQuantity of 12.5,
  // in kilograms if that is the item's unit.
  return record<R>("FoodCountEntry",
      field("id", &R::id).column("id"),
      field("physicalCountId", &R::physical_count_id).column("physical_count_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("stockItemUnit", &R::stock_item_unit).column("stock_item_unit"),
      field("countedQuantity", &R::counted_quantity).column("actual_ml"),
      field("systemQuantity", &R::system_quantity).column("theoretical_ml"),
      field("variance", &R::variance).column("variance_ml"),
      field("varianceValue", &R::variance_value).column("variance_value"));
}

// Owns its head and both lists by value. The two lists share stock_item_id, which is the member to
// match a counted line with the item offered.
struct FoodCountSheet {
  FoodPhysicalCount count;
  std::vector<FoodCountEntry> items;
  std::vector<FoodCountItem> stock_items;
};

template <class = void>
constexpr auto json_record(std::type_identity<FoodCountSheet>) {
  using namespace tavolyn::json;
  using R = FoodCountSheet;
  // No field names a column, since one head with two lists matches no single row. The nested types
  // are described by their own overloads.
  return record<R>("FoodCountSheet", field("count", &R::count), field("items", &R::items),
                   field("stockItems", &R::stock_items));
}

// The figures start at 0, so a completion with no counted lines reports zeros.
struct FoodCountCompletion {
  std::int32_t total_items_counted = 0;
  std::int32_t items_with_variance = 0;
  double total_variance_value = 0;
  std::int32_t adjustments_created = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<FoodCountCompletion>) {
  using namespace tavolyn::json;
  using R = FoodCountCompletion;
  // Without column names, these figures have to be set by code and not read from a row by name.
  return record<R>("FoodCountCompletion",
      field("totalItemsCounted", &R::total_items_counted),
      field("itemsWithVariance", &R::items_with_variance),
      field("totalVarianceValue", &R::total_variance_value),
      field("adjustmentsCreated", &R::adjustments_created));
}

// ---- liquor counts: sealed bottles, and open bottles read in tenths ----------

struct PhysicalCountItem {
  std::string id;
  std::string physical_count_id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  // Optional because a line for sealed bottles has no single open bottle to point to.
  std::optional<std::string> open_bottle_id;
  std::string count_type;  // "sealed" or "open"
  std::int32_t sealed_count = 0;
  // Empty means that there is no reading, which is not the same as a reading of 0 tenths. A bottle
  // seven tenths full reads 7.
  std::optional<std::int32_t> tenths_level;
  // Can be empty, while theoretical_ml is a number from the start. Test for a value before
  // comparing the two, because dereferencing an empty optional is undefined behaviour.
  std::optional<double> actual_ml;
  double theoretical_ml = 0;
  std::optional<double> variance_ml;
  std::optional<double> variance_value;
  std::optional<std::string> notes;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhysicalCountItem>) {
  using namespace tavolyn::json;
  using R = PhysicalCountItem;
  // FoodCountEntry and SyncPhysicalCountItem also name the actual_ml, theoretical_ml and
  // variance_ml columns, so a renamed column has to be changed in those records too.
  return record<R>("PhysicalCountItem",
      field("id", &R::id).column("id"),
      field("physicalCountId", &R::physical_count_id).column("physical_count_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("openBottleId", &R::open_bottle_id).column("open_bottle_id"),
      field("countType", &R::count_type).column("count_type"),
      field("sealedCount", &R::sealed_count).column("sealed_count"),
      field("tenthsLevel", &R::tenths_level).column("tenths_level"),
      field("actualMl", &R::actual_ml).column("actual_ml"),
      field("theoreticalMl", &R::theoretical_ml).column("theoretical_ml"),
      field("varianceMl", &R::variance_ml).column("variance_ml"),
      field("varianceValue", &R::variance_value).column("variance_value"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"));
}

struct PhysicalCount {
  std::string id;
  std::string count_date;
  std::string count_time;
  std::string location_id;
  std::optional<std::string> location_name;
  std::string status;
  std::string counted_by;
  std::optional<std::string> completed_at;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
  // The lines live inside the count, so copying a count copies its lines as well.
  std::vector<PhysicalCountItem> items;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhysicalCount>) {
  using namespace tavolyn::json;
  using R = PhysicalCount;
  // The items field has no column, so reading a row by column name can supply only the head. The
  // lines need a step of their own.
  return record<R>("PhysicalCount",
      field("id", &R::id).column("id"),
      field("countDate", &R::count_date).column("count_date"),
      field("countTime", &R::count_time).column("count_time"),
      field("locationId", &R::location_id).column("location_id"),
      field("locationName", &R::location_name).column("location_name"),
      field("status", &R::status).column("status"),
      field("countedBy", &R::counted_by).column("counted_by"),
      field("completedAt", &R::completed_at).column("completed_at"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("items", &R::items));
}

struct PhysicalCountSummary {
  PhysicalCount count;
  std::int32_t total_items_counted = 0;
  double total_variance_ml = 0;
  double total_variance_value = 0;
  // Both lists hold copies of lines and not references into count.items, so a later change to a
  // line in the count does not reach them.
  std::vector<PhysicalCountItem> shortage_items;
  std::vector<PhysicalCountItem> surplus_items;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhysicalCountSummary>) {
  using namespace tavolyn::json;
  using R = PhysicalCountSummary;
  // The whole count is nested under the key count, so its id is found at count.id and not at the
  // top level.
  return record<R>("PhysicalCountSummary",
      field("count", &R::count),
      field("totalItemsCounted", &R::total_items_counted),
      field("totalVarianceMl", &R::total_variance_ml),
      field("totalVarianceValue", &R::total_variance_value),
      field("shortageItems", &R::shortage_items),
      field("surplusItems", &R::surplus_items));
}

}  // namespace tavolyn::models
