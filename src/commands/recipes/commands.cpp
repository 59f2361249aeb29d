/*
 * Passes the commands for recipes, station mappings, inventory periods and counts on to the
 * operations that do the work. The bodies unpack their args here, and the helpers supply the
 * connection, the services and the actor, which is why the operations take those three first. A
 * command that needs a permission looks up its code in kRows by its own function, while the others
 * ask only for a session. The period freeze and the two count completions take a manager PIN and
 * go through run_staged, so that the slow PIN check runs without the lock.
 */
#include "commands/recipes/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/recipes/food_counts.hpp"
#include "commands/recipes/inventory_periods.hpp"
#include "commands/recipes/liquor_counts.hpp"
#include "commands/recipes/recipes.hpp"
#include "commands/recipes/rows.hpp"

namespace tavolyn::recipes {

using namespace commands;

// kRows lives at namespace scope, so the span stays valid after the call returns.
std::span<const commands::CommandRow> command_rows() { return kRows; }

// A session is enough to read a recipe; saving one also takes the permission of the save's row.
Result<models::RecipeCosting> get_recipe_command(CommandContext& ctx, RecipeMenuItemArgs args) {
  return with_session(ctx, args.token, get_recipe, args.menu_item_id);
}

// The saved recipe is answered freshly costed, as any reader would see it.
Result<models::RecipeCosting> save_recipe_command(CommandContext& ctx, SaveRecipeArgs args) {
  // TRY returns a refusal or a failed save at once, so the costing below is read only after
  // save_recipe has succeeded. The value of the save itself is dropped.
  TRY(with_permission(ctx, args.token, row_code<&save_recipe_command>(kRows), save_recipe, args.menu_item_id,
                      args.ingredients));
  // This is a second helper call with its own session check. An error from here comes after the
  // save has already succeeded.
  return with_session(ctx, args.token, get_recipe, args.menu_item_id);
}

Result<models::AddonRecipeCosting> get_addon_recipe_command(CommandContext& ctx, RecipeAddonArgs args) {
  return with_session(ctx, args.token, get_addon_recipe, args.addon_id);
}

// Follows the same two steps as save_recipe_command: the permission covers the write, and the
// answer is then read back through the plain session path.
Result<models::AddonRecipeCosting> save_addon_recipe_command(CommandContext& ctx, SaveAddonRecipeArgs args) {
  TRY(with_permission(ctx, args.token, row_code<&save_addon_recipe_command>(kRows), save_addon_recipe,
                      args.addon_id, args.ingredients));
  return with_session(ctx, args.token, get_addon_recipe, args.addon_id);
}

// The argument order carries the direction: source first, target second. Both are menu item ids,
// so swapping them would be easy to miss.
Result<std::int32_t> clone_recipe_command(CommandContext& ctx, CloneRecipeArgs args) {
  return with_permission(ctx, args.token, row_code<&clone_recipe_command>(kRows), clone_recipe,
                         args.from_menu_item_id, args.to_menu_item_id);
}

Result<double> calculate_food_cost_command(CommandContext& ctx, RecipeMenuItemArgs args) {
  return with_session(ctx, args.token, calculate_food_cost, args.menu_item_id);
}

// Takes nothing but the token, so the operation gets only the connection, the services and the
// actor.
Result<std::vector<models::MenuItemRecipeStatus>> get_menu_items_with_recipe_status_command(CommandContext& ctx,
                                                                                            TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_menu_items_with_recipe_status_command>(kRows),
                         get_menu_items_with_recipe_status);
}

// Hands over the whole args struct instead of single fields, so a field added to it reaches the
// operation without a change here.
Result<bool> check_ingredient_availability_command(CommandContext& ctx, CheckIngredientAvailabilityArgs args) {
  return with_session(ctx, args.token, check_ingredient_availability, args);
}

Result<std::vector<models::StationLocationMapping>> get_station_location_mappings_command(CommandContext& ctx,
                                                                                         TokenArgs args) {
  return with_session(ctx, args.token, get_station_location_mappings);
}

// Reading the mappings takes only a session, but changing one takes the permission of this row.
Result<models::StationLocationMapping> update_station_location_mapping_command(
    CommandContext& ctx, UpdateStationLocationMappingArgs args) {
  return with_permission(ctx, args.token, row_code<&update_station_location_mapping_command>(kRows),
                         update_station_location_mapping, args.input);
}

// Three stages: begin_period_freeze under the lock, check_period_freeze_pin without it,
// finish_period_freeze under the lock again. What the first stage returns is carried through the
// other two.
Result<models::InventoryPeriod> freeze_inventory_period_command(CommandContext& ctx, FreezeInventoryPeriodArgs args) {
  return run_staged(
      ctx, Permitted{args.token, row_code<&freeze_inventory_period_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        // The lambda captures args by reference. That holds because args belongs to this body,
        // which returns only when run_staged has given its result.
        return begin_period_freeze(conn, s, actor, args.period_end_date, args.manager_pin, args.notes);
      },
      check_period_freeze_pin, finish_period_freeze);
}

Result<std::vector<models::InventoryPeriod>> get_inventory_periods_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_inventory_periods_command>(kRows), get_inventory_periods);
}

// Needs the permission of its own row, looked up separately from that of the period list.
Result<std::vector<models::PeriodClosingStock>> get_period_closing_stock_command(CommandContext& ctx,
                                                                                 PeriodIdArgs args) {
  return with_permission(ctx, args.token, row_code<&get_period_closing_stock_command>(kRows),
                         get_period_closing_stock, args.period_id);
}

Result<models::FoodCountSheet> start_food_physical_count_command(CommandContext& ctx, LocationCountArgs args) {
  return with_permission(ctx, args.token, row_code<&start_food_physical_count_command>(kRows),
                         start_food_physical_count, args.location_id);
}

// The quantity goes on unchecked; record_food_count_item refuses negative and non-finite values.
Result<models::FoodCountEntry> record_food_count_item_command(CommandContext& ctx, RecordFoodCountItemArgs args) {
  return with_permission(ctx, args.token, row_code<&record_food_count_item_command>(kRows), record_food_count_item,
                         args.count_id, args.stock_item_id, args.counted_quantity);
}

Result<models::FoodCountSheet> get_food_physical_count_command(CommandContext& ctx, CountIdArgs args) {
  return with_permission(ctx, args.token, row_code<&get_food_physical_count_command>(kRows),
                         get_food_physical_count, args.count_id);
}

// The location is optional: without one the history covers all locations.
Result<std::vector<models::FoodPhysicalCount>> get_food_physical_count_history_command(CommandContext& ctx,
                                                                                       FoodCountHistoryArgs args) {
  return with_permission(ctx, args.token, row_code<&get_food_physical_count_history_command>(kRows),
                         get_food_physical_count_history, args.location_id);
}

// The PIN is read first, verified without the lock, and only then does
// finish_food_count_completion adjust stock. State can change between the stages, so the last one
// reads the count again.
Result<models::FoodCountCompletion> complete_food_physical_count_command(CommandContext& ctx,
                                                                         CompleteFoodPhysicalCountArgs args) {
  return run_staged(
      ctx, Permitted{args.token, row_code<&complete_food_physical_count_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor& actor) {
        // Only the count's id and the PIN check travel on to the later stages, in a CountApproval;
        // everything else is read afresh at the end.
        return begin_food_count_completion(conn, s, actor, args.count_id, args.manager_pin);
      },
      check_count_approval, finish_food_count_completion);
}

// Answers a Status because a cancellation has nothing to return but success or the reason for a
// refusal.
Status cancel_food_physical_count_command(CommandContext& ctx, CountIdArgs args) {
  return with_permission(ctx, args.token, row_code<&cancel_food_physical_count_command>(kRows),
                         cancel_food_physical_count, args.count_id);
}

Result<models::PhysicalCount> start_physical_count_command(CommandContext& ctx, StartPhysicalCountArgs args) {
  return with_permission(ctx, args.token, row_code<&start_physical_count_command>(kRows), start_physical_count,
                         args.input);
}

Result<models::PhysicalCountItem> record_physical_count_item_command(CommandContext& ctx,
                                                                     RecordPhysicalCountItemArgs args) {
  return with_permission(ctx, args.token, row_code<&record_physical_count_item_command>(kRows),
                         record_physical_count_item, args.input);
}

// Shares its args type with the food completion, so a change to that struct affects both commands.
// The check stage is shared too; the first and last stages differ.
Result<models::PhysicalCountSummary> complete_physical_count_command(CommandContext& ctx,
                                                                     CompleteFoodPhysicalCountArgs args) {
  return run_staged(
      ctx, Permitted{args.token, row_code<&complete_physical_count_command>(kRows)},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        // Calls read_count_approval directly and leaves the actor unused, whereas the food
        // completion first checks for the primary terminal in begin_food_count_completion.
        return read_count_approval(conn, s, args.count_id, args.manager_pin);
      },
      check_count_approval, finish_liquor_count_completion);
}

Status cancel_physical_count_command(CommandContext& ctx, CountIdArgs args) {
  return with_permission(ctx, args.token, row_code<&cancel_physical_count_command>(kRows), cancel_physical_count,
                         args.count_id);
}

// Reading this count takes a session only, while the food count's sheet needs the permission of
// its row.
Result<models::PhysicalCountSummary> get_physical_count_command(CommandContext& ctx, CountIdArgs args) {
  return with_session(ctx, args.token, get_physical_count, args.count_id);
}

// The filter is passed on whole; its fields are left to the operation to interpret.
Result<std::vector<models::PhysicalCount>> get_physical_count_history_command(CommandContext& ctx,
                                                                              GetPhysicalCountHistoryArgs args) {
  return with_session(ctx, args.token, get_physical_count_history, args.filter);
}

}  // namespace tavolyn::recipes
