/*
 * Declares the functions that the command table points to, all with the same shape: the context by
 * reference, one args struct by value, and a Result or Status back. The args struct carries the
 * session token beside the command's own input. A function's address is also the key by which its
 * body finds its permission in the table, so a function and its row must be kept together.
 */
#pragma once
// The command bodies of recipes, counts and periods as the command table
// calls them: each is one call of the helpers of commands/kit/run.hpp.

#include <cstdint>
#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/recipes/recipes_args.hpp"
#include "common/result.hpp"
#include "models/inventory/counts.hpp"
#include "models/inventory/periods.hpp"
#include "models/inventory/recipes.hpp"
#include "models/menu/options.hpp"

namespace tavolyn::recipes {

using commands::CommandContext;

// The argument is the menu item's id, not an id of the recipe itself.
Result<models::RecipeCosting> get_recipe_command(CommandContext& ctx, commands::RecipeMenuItemArgs args);
// Answers the same costing type as get_recipe_command, because the body reads the recipe again
// after saving it.
Result<models::RecipeCosting> save_recipe_command(CommandContext& ctx, commands::SaveRecipeArgs args);
Result<models::AddonRecipeCosting> get_addon_recipe_command(CommandContext& ctx, commands::RecipeAddonArgs args);
Result<models::AddonRecipeCosting> save_addon_recipe_command(CommandContext& ctx, commands::SaveAddonRecipeArgs args);
Result<std::int32_t> clone_recipe_command(CommandContext& ctx, commands::CloneRecipeArgs args);
// Takes the same args as get_recipe_command but answers a single number instead of the whole
// costing.
Result<double> calculate_food_cost_command(CommandContext& ctx, commands::RecipeMenuItemArgs args);
Result<std::vector<models::MenuItemRecipeStatus>> get_menu_items_with_recipe_status_command(
    CommandContext& ctx, commands::TokenArgs args);
Result<bool> check_ingredient_availability_command(CommandContext& ctx,
                                                   commands::CheckIngredientAvailabilityArgs args);
Result<std::vector<models::StationLocationMapping>> get_station_location_mappings_command(CommandContext& ctx,
                                                                                         commands::TokenArgs args);
Result<models::StationLocationMapping> update_station_location_mapping_command(
    CommandContext& ctx, commands::UpdateStationLocationMappingArgs args);

// Runs in stages around a manager PIN check, so other commands may get the lock between its start
// and its end.
Result<models::InventoryPeriod> freeze_inventory_period_command(CommandContext& ctx,
                                                                commands::FreezeInventoryPeriodArgs args);
Result<std::vector<models::InventoryPeriod>> get_inventory_periods_command(CommandContext& ctx,
                                                                           commands::TokenArgs args);
Result<std::vector<models::PeriodClosingStock>> get_period_closing_stock_command(CommandContext& ctx,
                                                                                 commands::PeriodIdArgs args);

// Food counts work on a sheet: start answers the items to count, record takes one item at a time,
// and complete or cancel closes the count.
Result<models::FoodCountSheet> start_food_physical_count_command(CommandContext& ctx,
                                                                 commands::LocationCountArgs args);
// Recording the same item again in one count replaces the earlier line.
Result<models::FoodCountEntry> record_food_count_item_command(CommandContext& ctx,
                                                              commands::RecordFoodCountItemArgs args);
Result<models::FoodCountSheet> get_food_physical_count_command(CommandContext& ctx, commands::CountIdArgs args);
Result<std::vector<models::FoodPhysicalCount>> get_food_physical_count_history_command(
    CommandContext& ctx, commands::FoodCountHistoryArgs args);
// The only food count command that changes stock levels; it needs a manager PIN.
Result<models::FoodCountCompletion> complete_food_physical_count_command(
    CommandContext& ctx, commands::CompleteFoodPhysicalCountArgs args);
Status cancel_food_physical_count_command(CommandContext& ctx, commands::CountIdArgs args);

// From here on come the counts whose completion ends in finish_liquor_count_completion. They
// follow the same start, record, complete or cancel sequence, but with their own result types.
Result<models::PhysicalCount> start_physical_count_command(CommandContext& ctx, commands::StartPhysicalCountArgs args);
Result<models::PhysicalCountItem> record_physical_count_item_command(CommandContext& ctx,
                                                                     commands::RecordPhysicalCountItemArgs args);
// Takes the args type of the food completion: a token, a count id and a manager PIN.
Result<models::PhysicalCountSummary> complete_physical_count_command(CommandContext& ctx,
                                                                     commands::CompleteFoodPhysicalCountArgs args);
Status cancel_physical_count_command(CommandContext& ctx, commands::CountIdArgs args);
Result<models::PhysicalCountSummary> get_physical_count_command(CommandContext& ctx, commands::CountIdArgs args);
Result<std::vector<models::PhysicalCount>> get_physical_count_history_command(
    CommandContext& ctx, commands::GetPhysicalCountHistoryArgs args);

// The rows of recipes (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::recipes
