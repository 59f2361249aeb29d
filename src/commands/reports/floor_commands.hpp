#pragma once
// The hourly, heat map, table and discount report commands as the command
// table calls them. A range is checked before the session; the hourly
// sales' date is used as given. They only read, on a read connection of the
// pool (one read transaction per report).

#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/context.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "models/reports/floor_report.hpp"

namespace tavolyn::reports {

using commands::CommandContext;

Result<std::vector<models::HourlySalesRow>> get_hourly_sales_command(CommandContext& ctx,
                                                                     commands::ReportDateArgs args);
Result<models::HourlyDistribution> get_hourly_distribution_command(CommandContext& ctx,
                                                                   commands::ReportRangeArgs args);
Result<models::SalesHeatmap> get_sales_heatmap_command(CommandContext& ctx, commands::ReportRangeArgs args);
Result<models::TableReport> get_table_report_command(CommandContext& ctx, commands::TableReportArgs args);
Result<models::DiscountReport> get_discount_report_command(CommandContext& ctx, commands::ReportRangeArgs args);

}  // namespace tavolyn::reports
