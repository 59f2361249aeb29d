#pragma once
// The food cost reports as the command table calls them. Each checks
// `startDate`, then `endDate`, before the session, as every inventory
// report does ("Invalid date format. Use YYYY-MM-DD").

#include <span>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/reports/food_cost_reports.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"

namespace tavolyn::reports {

Result<FoodCostReport> get_food_cost_report_command(commands::CommandContext& ctx,
                                                    commands::GetFoodCostReportArgs args);
Result<FoodCostByCategoryReport> get_food_cost_by_category_report_command(
    commands::CommandContext& ctx, commands::GetFoodCostByCategoryReportArgs args);

// The rows of the food cost reports, as the command table reads them.
std::span<const commands::CommandRow> food_cost_command_rows();

}  // namespace tavolyn::reports
