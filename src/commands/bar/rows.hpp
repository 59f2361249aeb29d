#pragma once
// The rows of the bar in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/bar/bar_args.hpp"
#include "commands/bar/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::bar {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 26 Bar stock and excise
      not_built<NoArgs>("approve_bar_wastage", 26, Mode::sync),
      not_built<NoArgs>("close_bottle", 26, Mode::sync),
      not_built<NoArgs>("deduct_bar_consumption", 26, Mode::sync),
      not_built<NoArgs>("delete_drink_recipe", 26, Mode::sync),
      not_built<NoArgs>("get_bottle_pours", 26, Mode::sync),
      not_built<NoArgs>("get_daily_wastage_summary", 26, Mode::sync),
      not_built<NoArgs>("get_drink_recipes", 26, Mode::sync),
      not_built<NoArgs>("get_excise_bl_report", 26, Mode::sync),
      read_command<GetExciseDailyStockRegisterArgs, &get_excise_daily_stock_register_command>(
          "get_excise_daily_stock_register", 26, Mode::sync, needs("report:inventory")),
      not_built<NoArgs>("get_liquor_items_with_complete_recipes", 26, Mode::sync),
      not_built<NoArgs>("get_liquor_stock_items", 26, Mode::sync),
      not_built<GetOpenBottlesArgs>("get_open_bottles", 26, Mode::sync),
      not_built<NoArgs>("get_pending_wastages", 26, Mode::sync),
      not_built<GetWastageHistoryArgs>("get_wastage_history", 26, Mode::sync),
      not_built<OpenNewBottleArgs>("open_new_bottle", 26, Mode::sync),
      not_built<RecordBarWastageArgs>("record_bar_wastage", 26, Mode::sync),
      not_built<NoArgs>("reject_bar_wastage", 26, Mode::sync),
      not_built<SaveDrinkRecipeArgs>("save_drink_recipe", 26, Mode::sync),
  };
}();

}  // namespace tavolyn::bar
