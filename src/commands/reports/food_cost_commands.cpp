/*
 * Fronts the two food cost reports: each command turns away a badly formed date, then hands its
 * report function and arguments to with_permission, together with the code taken from its own row
 * in kFoodCostRows.
 */
#include "commands/reports/food_cost_commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/reports/food_cost_rows.hpp"
#include "commands/wastage/report_dates.hpp"

namespace tavolyn::reports {

using namespace commands;

std::span<const CommandRow> food_cost_command_rows() { return kFoodCostRows; }

Result<FoodCostReport> get_food_cost_report_command(CommandContext& ctx, GetFoodCostReportArgs args) {
  TRY(wastage::validate_date_format(args.start_date));
  TRY(wastage::validate_date_format(args.end_date));
  return with_permission(ctx, args.token, row_code<&get_food_cost_report_command>(kFoodCostRows),
                         get_food_cost_report, args);
}

Result<FoodCostByCategoryReport> get_food_cost_by_category_report_command(CommandContext& ctx,
                                                                          GetFoodCostByCategoryReportArgs args) {
  TRY(wastage::validate_date_format(args.start_date));
  TRY(wastage::validate_date_format(args.end_date));
  // The row is picked by this function's own address, so a renamed or copied command must name
  // itself here; this row needs report:view, the other report's needs report:inventory.
  return with_permission(ctx, args.token, row_code<&get_food_cost_by_category_report_command>(kFoodCostRows),
                         get_food_cost_by_category_report, args);
}

}  // namespace tavolyn::reports
