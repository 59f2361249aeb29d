#pragma once
// The rows of recipes in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/recipes/recipes_args.hpp"

namespace tavolyn::recipes {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 23 Inventory recipes, physical counts and periods
      not_built<NoArgs>("calculate_food_cost", 23, Mode::sync),
      not_built<NoArgs>("cancel_food_physical_count", 23, Mode::sync),
      not_built<NoArgs>("cancel_physical_count", 23, Mode::sync),
      not_built<NoArgs>("check_ingredient_availability", 23, Mode::sync),
      not_built<NoArgs>("clone_recipe", 23, Mode::sync),
      not_built<NoArgs>("complete_food_physical_count", 23, Mode::sync),
      not_built<NoArgs>("complete_physical_count", 23, Mode::sync),
      not_built<NoArgs>("freeze_inventory_period", 23, Mode::sync),
      not_built<NoArgs>("get_addon_recipe", 23, Mode::sync),
      not_built<NoArgs>("get_food_physical_count", 23, Mode::sync),
      not_built<NoArgs>("get_food_physical_count_history", 23, Mode::sync),
      not_built<NoArgs>("get_inventory_periods", 23, Mode::sync),
      not_built<NoArgs>("get_menu_items_with_recipe_status", 23, Mode::sync),
      not_built<NoArgs>("get_period_closing_stock", 23, Mode::sync),
      not_built<NoArgs>("get_physical_count", 23, Mode::sync),
      not_built<GetPhysicalCountHistoryArgs>("get_physical_count_history", 23, Mode::sync),
      not_built<NoArgs>("get_recipe", 23, Mode::sync),
      not_built<NoArgs>("get_station_location_mappings", 23, Mode::sync),
      not_built<NoArgs>("record_food_count_item", 23, Mode::sync),
      not_built<RecordPhysicalCountItemArgs>("record_physical_count_item", 23, Mode::sync),
      not_built<SaveAddonRecipeArgs>("save_addon_recipe", 23, Mode::sync),
      not_built<SaveRecipeArgs>("save_recipe", 23, Mode::sync),
      not_built<NoArgs>("start_food_physical_count", 23, Mode::sync),
      not_built<StartPhysicalCountArgs>("start_physical_count", 23, Mode::sync),
      not_built<UpdateStationLocationMappingArgs>("update_station_location_mapping", 23, Mode::sync),
  };
}();

}  // namespace tavolyn::recipes
