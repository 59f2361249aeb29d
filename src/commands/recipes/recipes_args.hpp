#pragma once
// Argument records of the commands of Inventory recipes, physical counts and periods, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct PhysicalCountHistoryFilter {
  std::optional<std::string> location_id;
  std::optional<std::string> status;
  std::optional<std::int32_t> limit;
};
constexpr auto json_record(std::type_identity<PhysicalCountHistoryFilter>) {
  using namespace tavolyn::json;
  return record<PhysicalCountHistoryFilter>("PhysicalCountHistoryFilter",
      field("locationId", &PhysicalCountHistoryFilter::location_id),
      field("status", &PhysicalCountHistoryFilter::status),
      field("limit", &PhysicalCountHistoryFilter::limit));
}

struct RecipeIngredientInput {
  std::string stock_item_id;
  double quantity = 0;
  std::string unit;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<RecipeIngredientInput>) {
  using namespace tavolyn::json;
  return record<RecipeIngredientInput>("RecipeIngredientInput",
      field("stockItemId", &RecipeIngredientInput::stock_item_id),
      field("quantity", &RecipeIngredientInput::quantity),
      field("unit", &RecipeIngredientInput::unit),
      field("notes", &RecipeIngredientInput::notes));
}

struct RecordPhysicalCountItemInput {
  std::string physical_count_id;
  std::string stock_item_id;
  std::optional<std::string> open_bottle_id;
  std::string count_type;
  std::optional<std::int32_t> sealed_count;
  std::optional<std::int32_t> tenths_level;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<RecordPhysicalCountItemInput>) {
  using namespace tavolyn::json;
  return record<RecordPhysicalCountItemInput>("RecordPhysicalCountItemInput",
      field("physicalCountId", &RecordPhysicalCountItemInput::physical_count_id),
      field("stockItemId", &RecordPhysicalCountItemInput::stock_item_id),
      field("openBottleId", &RecordPhysicalCountItemInput::open_bottle_id),
      field("countType", &RecordPhysicalCountItemInput::count_type),
      field("sealedCount", &RecordPhysicalCountItemInput::sealed_count),
      field("tenthsLevel", &RecordPhysicalCountItemInput::tenths_level),
      field("notes", &RecordPhysicalCountItemInput::notes));
}

struct StartPhysicalCountInput {
  std::string location_id;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<StartPhysicalCountInput>) {
  using namespace tavolyn::json;
  return record<StartPhysicalCountInput>("StartPhysicalCountInput",
      field("locationId", &StartPhysicalCountInput::location_id),
      field("notes", &StartPhysicalCountInput::notes));
}

struct UpdateStationLocationMappingInput {
  std::string station;
  std::string location_id;
};
constexpr auto json_record(std::type_identity<UpdateStationLocationMappingInput>) {
  using namespace tavolyn::json;
  return record<UpdateStationLocationMappingInput>("UpdateStationLocationMappingInput",
      field("station", &UpdateStationLocationMappingInput::station),
      field("locationId", &UpdateStationLocationMappingInput::location_id));
}

// Parameters, in the order in which they are read.

struct GetPhysicalCountHistoryArgs {
  std::optional<PhysicalCountHistoryFilter> filter;
  static constexpr auto kParams = std::tuple{param("filter", &GetPhysicalCountHistoryArgs::filter)};
};

struct RecordPhysicalCountItemArgs {
  RecordPhysicalCountItemInput input;
  static constexpr auto kParams = std::tuple{param("input", &RecordPhysicalCountItemArgs::input)};
};

struct SaveAddonRecipeArgs {
  std::vector<RecipeIngredientInput> ingredients;
  static constexpr auto kParams = std::tuple{param("ingredients", &SaveAddonRecipeArgs::ingredients)};
};

struct SaveRecipeArgs {
  std::vector<RecipeIngredientInput> ingredients;
  static constexpr auto kParams = std::tuple{param("ingredients", &SaveRecipeArgs::ingredients)};
};

struct StartPhysicalCountArgs {
  StartPhysicalCountInput input;
  static constexpr auto kParams = std::tuple{param("input", &StartPhysicalCountArgs::input)};
};

struct UpdateStationLocationMappingArgs {
  UpdateStationLocationMappingInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateStationLocationMappingArgs::input)};
};

}  // namespace tavolyn::commands
