/*
 * Builds, at compile time, the table that links the text name of each recipe, count and period
 * command to its handler function and argument struct. The template arguments fix the struct and
 * the function, and the call arguments supply the name, the owning number, the mode and, where
 * there is one, the permission. A handler that changes its argument struct must have its row
 * changed with it.
 */
#pragma once
// The rows of recipes in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/recipes/commands.hpp"

namespace tavolyn::recipes {

// The lambda is called on the spot, which gives the using-directive a scope of its own: the names
// of commands do not leak into the files that include this header. As an inline constant the table
// is one object shared by all of them.
inline constexpr auto kRows = [] {
  using namespace commands;
  // The array's length and element type are deduced from the rows, so adding a row needs no count
  // to be updated, but command and read_command must give the same type. Rows are in alphabetical
  // order of their names. Every row made with command names a permission, inventory:adjust or
  // inventory:edit; among the read_command rows some ask for inventory:view and others name none,
  // as get_recipe does. A new writing command should therefore not be added without needs.
  return std::array{
      // 23 Inventory recipes, physical counts and periods
      read_command<RecipeMenuItemArgs, &calculate_food_cost_command>("calculate_food_cost", 23, Mode::sync),
      command<CountIdArgs, &cancel_food_physical_count_command>("cancel_food_physical_count", 23, Mode::sync, needs("inventory:adjust")),
      command<CountIdArgs, &cancel_physical_count_command>("cancel_physical_count", 23, Mode::sync, needs("inventory:adjust")),
      read_command<CheckIngredientAvailabilityArgs, &check_ingredient_availability_command>("check_ingredient_availability", 23, Mode::sync),
      command<CloneRecipeArgs, &clone_recipe_command>("clone_recipe", 23, Mode::sync, needs("inventory:edit")),
      command<CompleteFoodPhysicalCountArgs, &complete_food_physical_count_command>("complete_food_physical_count", 23, Mode::sync, needs("inventory:adjust")),
      command<CompleteFoodPhysicalCountArgs, &complete_physical_count_command>("complete_physical_count", 23, Mode::sync, needs("inventory:adjust")),
      command<FreezeInventoryPeriodArgs, &freeze_inventory_period_command>("freeze_inventory_period", 23, Mode::sync, needs("inventory:adjust")),
      read_command<RecipeAddonArgs, &get_addon_recipe_command>("get_addon_recipe", 23, Mode::sync),
      read_command<CountIdArgs, &get_food_physical_count_command>("get_food_physical_count", 23, Mode::sync, needs("inventory:view")),
      read_command<FoodCountHistoryArgs, &get_food_physical_count_history_command>("get_food_physical_count_history", 23, Mode::sync, needs("inventory:view")),
      read_command<TokenArgs, &get_inventory_periods_command>("get_inventory_periods", 23, Mode::sync, needs("inventory:view")),
      read_command<TokenArgs, &get_menu_items_with_recipe_status_command>("get_menu_items_with_recipe_status", 23, Mode::sync, needs("inventory:view")),
      read_command<PeriodIdArgs, &get_period_closing_stock_command>("get_period_closing_stock", 23, Mode::sync, needs("inventory:view")),
      read_command<CountIdArgs, &get_physical_count_command>("get_physical_count", 23, Mode::sync),
      read_command<GetPhysicalCountHistoryArgs, &get_physical_count_history_command>("get_physical_count_history", 23, Mode::sync),
      read_command<RecipeMenuItemArgs, &get_recipe_command>("get_recipe", 23, Mode::sync),
      read_command<TokenArgs, &get_station_location_mappings_command>("get_station_location_mappings", 23, Mode::sync),
      command<RecordFoodCountItemArgs, &record_food_count_item_command>("record_food_count_item", 23, Mode::sync, needs("inventory:adjust")),
      command<RecordPhysicalCountItemArgs, &record_physical_count_item_command>("record_physical_count_item", 23, Mode::sync, needs("inventory:adjust")),
      command<SaveAddonRecipeArgs, &save_addon_recipe_command>("save_addon_recipe", 23, Mode::sync, needs("inventory:edit")),
      command<SaveRecipeArgs, &save_recipe_command>("save_recipe", 23, Mode::sync, needs("inventory:edit")),
      command<LocationCountArgs, &start_food_physical_count_command>("start_food_physical_count", 23, Mode::sync, needs("inventory:adjust")),
      command<StartPhysicalCountArgs, &start_physical_count_command>("start_physical_count", 23, Mode::sync, needs("inventory:adjust")),
      command<UpdateStationLocationMappingArgs, &update_station_location_mapping_command>("update_station_location_mapping", 23, Mode::sync, needs("inventory:edit")),
  };
}();

}  // namespace tavolyn::recipes
