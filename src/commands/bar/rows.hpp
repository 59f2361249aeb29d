/*
 * Builds, as a compile-time constant, the array that ties each bar command's name to its argument
 * type and its handler. The handler is a template argument, so a row names an existing function
 * and its argument struct together. Changing commands are entered with command and carry a
 * permission; queries are entered with read_command, and of those the two excise reports name one.
 */
#pragma once
// The rows of the bar in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/bar/bar_args.hpp"
#include "commands/bar/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::bar {

// The lambda is called on the spot so that the using directive stays inside it; at namespace level
// it would spill the names of commands into every file that includes this header.
inline constexpr auto kRows = [] {
  using namespace commands;
  // The array's length is deduced from the rows, so adding a command needs no count to be changed,
  // but the rows must all have one type. They stand in alphabetical order by name. Approving and
  // rejecting wastage share wastage:approve, while recording it takes inventory:adjust, so the two
  // steps can be given to different people.
  return std::array{
      // 26 Bar stock and excise
      command<ApproveBarWastageArgs, &approve_bar_wastage_command>("approve_bar_wastage", 26, Mode::sync,
                                                                   needs("wastage:approve")),
      command<CloseBottleArgs, &close_bottle_command>("close_bottle", 26, Mode::sync, needs("inventory:adjust")),
      command<DeductBarConsumptionArgs, &deduct_bar_consumption_command>("deduct_bar_consumption", 26, Mode::sync,
                                                                         needs("kot:update_status")),
      command<TokenIdArgs, &delete_drink_recipe_command>("delete_drink_recipe", 26, Mode::sync,
                                                         needs("inventory:delete")),
      read_command<GetBottlePoursArgs, &get_bottle_pours_command>("get_bottle_pours", 26, Mode::sync),
      read_command<TokenArgs, &get_daily_wastage_summary_command>("get_daily_wastage_summary", 26, Mode::sync),
      read_command<GetDrinkRecipesArgs, &get_drink_recipes_command>("get_drink_recipes", 26, Mode::sync),
      read_command<GetExciseBlReportArgs, &get_excise_bl_report_command>("get_excise_bl_report", 26, Mode::sync,
                                                                        needs("report:inventory")),
      read_command<GetExciseDailyStockRegisterArgs, &get_excise_daily_stock_register_command>(
          "get_excise_daily_stock_register", 26, Mode::sync, needs("report:inventory")),
      read_command<TokenArgs, &get_liquor_items_with_complete_recipes_command>(
          "get_liquor_items_with_complete_recipes", 26, Mode::sync),
      read_command<TokenArgs, &get_liquor_stock_items_command>("get_liquor_stock_items", 26, Mode::sync),
      read_command<GetOpenBottlesArgs, &get_open_bottles_command>("get_open_bottles", 26, Mode::sync),
      read_command<GetPendingWastagesArgs, &get_pending_wastages_command>("get_pending_wastages", 26, Mode::sync),
      read_command<GetWastageHistoryArgs, &get_wastage_history_command>("get_wastage_history", 26, Mode::sync),
      command<OpenNewBottleArgs, &open_new_bottle_command>("open_new_bottle", 26, Mode::sync,
                                                           needs("inventory:adjust")),
      command<RecordBarWastageArgs, &record_bar_wastage_command>("record_bar_wastage", 26, Mode::sync,
                                                                 needs("inventory:adjust")),
      command<RejectBarWastageArgs, &reject_bar_wastage_command>("reject_bar_wastage", 26, Mode::sync,
                                                                 needs("wastage:approve")),
      command<SaveDrinkRecipeArgs, &save_drink_recipe_command>("save_drink_recipe", 26, Mode::sync,
                                                               needs("inventory:create")),
  };
}();

}  // namespace tavolyn::bar
