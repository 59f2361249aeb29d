/*
 * Describes what the recipe, count and period commands accept from a caller, and ties each
 * camelCase name the caller uses to the member that receives the value. Two declarations do this:
 * a json_record overload lists the fields of a nested object, and a kParams tuple lists the
 * top-level arguments of a command. An Args struct can hold such a record as a plain member, an
 * optional or a vector element, and then both declarations apply, the outer one first. The structs
 * only carry values and check none of them.
 */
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

// Each member is optional, so a criterion that was not given stays apart from one that was: an
// empty limit means no number, while a limit of 0 is a number. Readers must test for a value
// before using one.
struct PhysicalCountHistoryFilter {
  std::optional<std::string> location_id;
  std::optional<std::string> status;
  std::optional<std::int32_t> limit;
};
// Argument-dependent lookup can find this overload because std::type_identity<T> brings in the
// namespace of T, so it has to stay in the namespace of its struct. The argument carries only the
// type; no object of the struct is needed to reach its fields. The template parameter has a
// default because it cannot be deduced from the call.
template <class = void>
constexpr auto json_record(std::type_identity<PhysicalCountHistoryFilter>) {
  using namespace tavolyn::json;
  // The strings are what callers see and the member pointers are where the values land. A member
  // can be renamed without touching callers, but a changed string changes the format. An array has
  // no names in it, so there the order of the fields matters as well.
  return record<PhysicalCountHistoryFilter>("PhysicalCountHistoryFilter",
      field("locationId", &PhysicalCountHistoryFilter::location_id),
      field("status", &PhysicalCountHistoryFilter::status),
      field("limit", &PhysicalCountHistoryFilter::limit));
}

struct RecipeIngredientInput {
  std::string stock_item_id;
  // A double, so parts of a unit such as 0.5 can be held. The initializer keeps a freshly made
  // record from holding an indeterminate number.
  double quantity = 0;
  std::string unit;
  std::optional<std::string> notes;
};
template <class = void>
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
  // Two separate optionals, so a counted zero differs from a figure that was not given: a
  // sealed_count of 0 has a value, an untouched one has none. The record itself admits either
  // figure, both or neither, whatever count_type says.
  std::optional<std::int32_t> sealed_count;
  std::optional<std::int32_t> tenths_level;
  std::optional<std::string> notes;
};
template <class = void>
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
template <class = void>
constexpr auto json_record(std::type_identity<StartPhysicalCountInput>) {
  using namespace tavolyn::json;
  return record<StartPhysicalCountInput>("StartPhysicalCountInput",
      field("locationId", &StartPhysicalCountInput::location_id),
      field("notes", &StartPhysicalCountInput::notes));
}

// Both members are strings, so the compiler cannot notice them being swapped; only the names in
// the field list keep them apart.
struct UpdateStationLocationMappingInput {
  std::string station;
  std::string location_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateStationLocationMappingInput>) {
  using namespace tavolyn::json;
  return record<UpdateStationLocationMappingInput>("UpdateStationLocationMappingInput",
      field("station", &UpdateStationLocationMappingInput::station),
      field("locationId", &UpdateStationLocationMappingInput::location_id));
}

// Parameters, in the order in which they are read.

struct GetPhysicalCountHistoryArgs {
  std::string token;
  // Absence has two levels: no filter at all, or a filter whose own members are empty. Code that
  // reads it has to handle both before it looks at a limit.
  std::optional<PhysicalCountHistoryFilter> filter;
  // The initializer of a static member is compiled where it stands, so the tuple can point only to
  // members declared above it. A new argument therefore needs its member before this line and its
  // entry at the right position in the tuple.
  static constexpr auto kParams = std::tuple{param("token", &GetPhysicalCountHistoryArgs::token),
                                             param("filter", &GetPhysicalCountHistoryArgs::filter)};
};

struct RecordPhysicalCountItemArgs {
  std::string token;
  // Callers pass two arguments here, not eight: the seven count fields sit inside input and are
  // mapped by the json_record of its type.
  RecordPhysicalCountItemInput input;
  static constexpr auto kParams = std::tuple{param("token", &RecordPhysicalCountItemArgs::token),
                                             param("input", &RecordPhysicalCountItemArgs::input)};
};

struct RecipeMenuItemArgs {
  std::string token;
  std::string menu_item_id;
  static constexpr auto kParams =
      std::tuple{param("token", &RecipeMenuItemArgs::token), param("menuItemId", &RecipeMenuItemArgs::menu_item_id)};
};

struct RecipeAddonArgs {
  std::string token;
  std::string addon_id;
  static constexpr auto kParams =
      std::tuple{param("token", &RecipeAddonArgs::token), param("addonId", &RecipeAddonArgs::addon_id)};
};

struct SaveAddonRecipeArgs {
  std::string token;
  std::string addon_id;
  // Not an optional, so a recipe without ingredients is an empty vector and there is no separate
  // absent state. The elements are mapped by the field list of RecipeIngredientInput.
  std::vector<RecipeIngredientInput> ingredients;
  static constexpr auto kParams =
      std::tuple{param("token", &SaveAddonRecipeArgs::token), param("addonId", &SaveAddonRecipeArgs::addon_id),
                 param("ingredients", &SaveAddonRecipeArgs::ingredients)};
};

struct SaveRecipeArgs {
  std::string token;
  std::string menu_item_id;
  std::vector<RecipeIngredientInput> ingredients;
  static constexpr auto kParams =
      std::tuple{param("token", &SaveRecipeArgs::token), param("menuItemId", &SaveRecipeArgs::menu_item_id),
                 param("ingredients", &SaveRecipeArgs::ingredients)};
};

// Source and target have the same type, so exchanging the two member pointers in kParams would
// still compile and reverse the direction.
struct CloneRecipeArgs {
  std::string token;
  std::string from_menu_item_id;
  std::string to_menu_item_id;
  static constexpr auto kParams =
      std::tuple{param("token", &CloneRecipeArgs::token), param("fromMenuItemId", &CloneRecipeArgs::from_menu_item_id),
                 param("toMenuItemId", &CloneRecipeArgs::to_menu_item_id)};
};

struct CheckIngredientAvailabilityArgs {
  std::string token;
  std::string menu_item_id;
  // A whole number, unlike the quantity of a recipe ingredient, which can be a fraction.
  std::int32_t quantity = 0;
  // An absent list and an empty list are different values of this type, so code that loops over
  // the add-ons must first test the optional.
  std::optional<std::vector<std::string>> addon_ids;
  static constexpr auto kParams = std::tuple{param("token", &CheckIngredientAvailabilityArgs::token),
                                             param("menuItemId", &CheckIngredientAvailabilityArgs::menu_item_id),
                                             param("quantity", &CheckIngredientAvailabilityArgs::quantity),
                                             param("addonIds", &CheckIngredientAvailabilityArgs::addon_ids)};
};

struct StartPhysicalCountArgs {
  std::string token;
  StartPhysicalCountInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &StartPhysicalCountArgs::token), param("input", &StartPhysicalCountArgs::input)};
};

struct UpdateStationLocationMappingArgs {
  std::string token;
  UpdateStationLocationMappingInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateStationLocationMappingArgs::token),
                                             param("input", &UpdateStationLocationMappingArgs::input)};
};

struct FreezeInventoryPeriodArgs {
  std::string token;
  std::string period_end_date;
  std::string manager_pin;
  std::optional<std::string> notes;
  static constexpr auto kParams = std::tuple{param("token", &FreezeInventoryPeriodArgs::token),
                                             param("periodEndDate", &FreezeInventoryPeriodArgs::period_end_date),
                                             param("managerPin", &FreezeInventoryPeriodArgs::manager_pin),
                                             param("notes", &FreezeInventoryPeriodArgs::notes)};
};

struct PeriodIdArgs {
  std::string token;
  std::string period_id;
  static constexpr auto kParams =
      std::tuple{param("token", &PeriodIdArgs::token), param("periodId", &PeriodIdArgs::period_id)};
};

// The flat counterpart of StartPhysicalCountArgs: start_food_physical_count takes locationId
// directly, with no input object around it and no notes.
struct LocationCountArgs {
  std::string token;
  std::string location_id;
  static constexpr auto kParams =
      std::tuple{param("token", &LocationCountArgs::token), param("locationId", &LocationCountArgs::location_id)};
};

// Shared by the cancel and get commands of both kinds of count, four in all, so a change to it
// reaches each of them.
struct CountIdArgs {
  std::string token;
  std::string count_id;
  static constexpr auto kParams =
      std::tuple{param("token", &CountIdArgs::token), param("countId", &CountIdArgs::count_id)};
};

struct RecordFoodCountItemArgs {
  std::string token;
  std::string count_id;
  std::string stock_item_id;
  double counted_quantity = 0;
  static constexpr auto kParams = std::tuple{param("token", &RecordFoodCountItemArgs::token),
                                             param("countId", &RecordFoodCountItemArgs::count_id),
                                             param("stockItemId", &RecordFoodCountItemArgs::stock_item_id),
                                             param("countedQuantity", &RecordFoodCountItemArgs::counted_quantity)};
};

// Also the arguments of complete_physical_count, despite the name, so a field added for food
// counts alone would appear there too.
struct CompleteFoodPhysicalCountArgs {
  std::string token;
  std::string count_id;
  std::string manager_pin;
  static constexpr auto kParams = std::tuple{param("token", &CompleteFoodPhysicalCountArgs::token),
                                             param("countId", &CompleteFoodPhysicalCountArgs::count_id),
                                             param("managerPin", &CompleteFoodPhysicalCountArgs::manager_pin)};
};

// Takes the location as an argument of its own, where GetPhysicalCountHistoryArgs wraps it in a
// filter together with a status and a limit.
struct FoodCountHistoryArgs {
  std::string token;
  std::optional<std::string> location_id;
  static constexpr auto kParams =
      std::tuple{param("token", &FoodCountHistoryArgs::token), param("locationId", &FoodCountHistoryArgs::location_id)};
};

}  // namespace tavolyn::commands
