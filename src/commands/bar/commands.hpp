/*
 * Declares the bar's entry points, which share one shape: a command context, then an argument
 * struct taken by value that carries the session token, with a Result or Status as the answer. The
 * struct is a copy the command owns, so its stages can refer to it until the command returns. The
 * groups follow the work of a bar: excise reports, consumption, open bottles, recipes and wastage.
 * Changing a signature here also touches the command's row, since the row is looked up by the
 * function's address.
 */
#pragma once
// The commands of the bar as the command table calls them: each is one call
// of a helper of commands/kit/run.hpp. Approval and rejection of bar
// wastage check the manager PIN between two locked steps, with no lock held
// while bcrypt runs.

#include <span>
#include <string>
#include <vector>

#include "commands/bar/bar_args.hpp"
#include "commands/bar/bar_consumption.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/bar/bar.hpp"
#include "models/bar/excise.hpp"
#include "models/inventory/stock.hpp"

namespace tavolyn::bar {

// The rows of the bar (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

// The session and "report:inventory" are checked before the date.
Result<models::ExciseStockRegister> get_excise_daily_stock_register_command(
    commands::CommandContext& ctx, commands::GetExciseDailyStockRegisterArgs args);
// The dates are checked before the session.
Result<models::ExciseBlReport> get_excise_bl_report_command(commands::CommandContext& ctx,
                                                            commands::GetExciseBlReportArgs args);

// Works from the kot_id in the arguments and asks for the permission of its row.
Result<BarConsumptionResult> deduct_bar_consumption_command(commands::CommandContext& ctx,
                                                            commands::DeductBarConsumptionArgs args);

// Opening and closing both need their row's permission and answer with the bottle.
Result<models::OpenBottle> open_new_bottle_command(commands::CommandContext& ctx, commands::OpenNewBottleArgs args);
Result<models::OpenBottle> close_bottle_command(commands::CommandContext& ctx, commands::CloseBottleArgs args);
// A session lookup, narrowed by the filter in the arguments.
Result<std::vector<models::OpenBottle>> get_open_bottles_command(commands::CommandContext& ctx,
                                                                 commands::GetOpenBottlesArgs args);
// Lists the pours of the one bottle named by bottle_id.
Result<std::vector<models::SyncBottlePour>> get_bottle_pours_command(commands::CommandContext& ctx,
                                                                     commands::GetBottlePoursArgs args);
// Needs only the token, as there is nothing to filter by.
Result<std::vector<models::StockItem>> get_liquor_stock_items_command(commands::CommandContext& ctx,
                                                                      commands::TokenArgs args);

// Item and variant are independent filters: with both absent every recipe is listed.
Result<std::vector<models::DrinkRecipe>> get_drink_recipes_command(commands::CommandContext& ctx,
                                                                   commands::GetDrinkRecipesArgs args);
// Serves for both creating and changing: the item and variant decide which, not the id in the
// input.
Result<models::DrinkRecipe> save_drink_recipe_command(commands::CommandContext& ctx,
                                                      commands::SaveDrinkRecipeArgs args);
// An unknown id is an error, so deleting the same recipe twice fails the second time.
Status delete_drink_recipe_command(commands::CommandContext& ctx, commands::TokenIdArgs args);
// Returns menu item ids, not names, though they are ordered by name.
Result<std::vector<std::string>> get_liquor_items_with_complete_recipes_command(commands::CommandContext& ctx,
                                                                                commands::TokenArgs args);

// The first step of a wastage record; approval or rejection follows as a separate command.
Result<models::BarWastageRecord> record_bar_wastage_command(commands::CommandContext& ctx,
                                                            commands::RecordBarWastageArgs args);
// Needs the permission of its row and the manager PIN, both before the record is touched.
Result<models::BarWastageRecord> approve_bar_wastage_command(commands::CommandContext& ctx,
                                                             commands::ApproveBarWastageArgs args);
// Has the same two checks as approval, and takes a reason too.
Result<models::BarWastageRecord> reject_bar_wastage_command(commands::CommandContext& ctx,
                                                            commands::RejectBarWastageArgs args);
// Takes a location_id, where the history below takes a whole filter.
Result<std::vector<models::BarWastageRecord>> get_pending_wastages_command(commands::CommandContext& ctx,
                                                                           commands::GetPendingWastagesArgs args);
Result<std::vector<models::BarWastageRecord>> get_wastage_history_command(commands::CommandContext& ctx,
                                                                          commands::GetWastageHistoryArgs args);
// Takes no date from the caller, only the token.
Result<models::DailyWastageSummary> get_daily_wastage_summary_command(commands::CommandContext& ctx,
                                                                      commands::TokenArgs args);

}  // namespace tavolyn::bar
