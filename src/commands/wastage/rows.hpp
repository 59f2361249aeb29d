/*
 * Builds one constant array that ties the name of each wastage and inventory-report command to an
 * argument type and a handler. Both are template arguments, so a row naming a handler that the
 * included headers do not declare stops the build. Commands that look something up are entered
 * through read_command, those that create, record, decide on or change something through command.
 * A row without needs(...) names no permission in this table.
 */
#pragma once
// The rows of wastage in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/wastage/commands.hpp"
#include "commands/wastage/wastage_args.hpp"

namespace tavolyn::wastage {

// The lambda is called on the spot, so its using-directive stays inside it and does not reach the
// files that include this header. With inline, those files share one array.
inline constexpr auto kRows = [] {
  using namespace commands;
  // The element type and the length are deduced from the rows: a new command needs no count
  // changed, but command and read_command must yield the same type. Rows stand in alphabetical
  // order of command name.
  return std::array{
      // 25 Food wastage and inventory reports
      command<ApproveFoodWastageArgs, &approve_food_wastage_command>("approve_food_wastage", 25, Mode::sync, needs("wastage:approve")),
      command<CreateFoodWasteCategoryArgs, &create_food_waste_category_command>("create_food_waste_category", 25, Mode::sync, needs("settings:edit_restaurant")),
      read_command<GetExpiryAlertsArgs, &get_expiry_alerts_command>("get_expiry_alerts", 25, Mode::sync, needs("report:inventory")),
      read_command<GetFoodWastageHistoryArgs, &get_food_wastage_history_command>("get_food_wastage_history", 25, Mode::sync),
      read_command<GetFoodWastageHistoryFullArgs, &get_food_wastage_history_full_command>("get_food_wastage_history_full", 25, Mode::sync),
      read_command<GetFoodWasteCategoriesArgs, &get_food_waste_categories_command>("get_food_waste_categories", 25, Mode::sync),
      read_command<GetLiquorStockReportArgs, &get_liquor_stock_report_command>("get_liquor_stock_report", 25, Mode::sync, needs("report:inventory")),
      read_command<TokenArgs, &get_low_stock_alerts_command>("get_low_stock_alerts", 25, Mode::sync, needs("report:inventory")),
      read_command<TokenArgs, &get_opening_balance_report_command>("get_opening_balance_report", 25, Mode::sync, needs("report:inventory")),
      read_command<GetPendingFoodWastagesArgs, &get_pending_food_wastages_command>("get_pending_food_wastages", 25, Mode::sync),
      read_command<GetStockMovementReportArgs, &get_stock_movement_report_command>("get_stock_movement_report", 25, Mode::sync, needs("report:inventory")),
      read_command<DateRangeReportArgs, &get_supplier_performance_report_command>("get_supplier_performance_report", 25, Mode::sync, needs("report:view")),
      read_command<GetWastagePhotoArgs, &get_wastage_photo_command>("get_wastage_photo", 25, Mode::sync),
      read_command<DateRangeReportArgs, &get_wastage_report_command>("get_wastage_report", 25, Mode::sync, needs("report:inventory")),
      command<RecordFoodWastageArgs, &record_food_wastage_command>("record_food_wastage", 25, Mode::sync, needs("inventory:adjust")),
      command<RejectFoodWastageArgs, &reject_food_wastage_command>("reject_food_wastage", 25, Mode::sync, needs("wastage:approve")),
      command<SaveWastagePhotoArgs, &save_wastage_photo_command>("save_wastage_photo", 25, Mode::sync),
      command<FoodWasteCategoryIdArgs, &toggle_food_waste_category_command>("toggle_food_waste_category", 25, Mode::sync, needs("settings:edit_restaurant")),
      command<UpdateFoodWasteCategoryArgs, &update_food_waste_category_command>("update_food_waste_category", 25, Mode::sync, needs("settings:edit_restaurant")),
  };
}();

}  // namespace tavolyn::wastage
