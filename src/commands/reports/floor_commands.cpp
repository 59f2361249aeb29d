/*
 * Connects the hourly, heat map, table and discount commands to the functions that build their
 * reports. Each passes its token, the code of its own row in kSalesRows and its report function to
 * with_permission, and the commands with a range validate it first.
 */
#include "commands/reports/floor_commands.hpp"

#include "commands/day_end/report_dates.hpp"
#include "commands/kit/run.hpp"
#include "commands/reports/floor_report.hpp"
#include "commands/reports/sales_rows.hpp"

namespace tavolyn::reports {

using namespace commands;
using day_end::validate_report_date_range;

Result<std::vector<models::HourlySalesRow>> get_hourly_sales_command(CommandContext& ctx, ReportDateArgs args) {
  // The template argument must name this very command, since it selects the row whose code is
  // used.
  return with_permission(ctx, args.token, row_code<&get_hourly_sales_command>(kSalesRows), get_hourly_sales,
                         args.date);
}

Result<models::HourlyDistribution> get_hourly_distribution_command(CommandContext& ctx, ReportRangeArgs args) {
  // TRY returns the refusal at once, so a bad range never reaches with_permission.
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_hourly_distribution_command>(kSalesRows),
                         get_hourly_distribution, args.start_date, args.end_date);
}

Result<models::SalesHeatmap> get_sales_heatmap_command(CommandContext& ctx, ReportRangeArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_sales_heatmap_command>(kSalesRows), get_sales_heatmap,
                         args.start_date, args.end_date);
}

Result<models::TableReport> get_table_report_command(CommandContext& ctx, TableReportArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  // The section narrows only the list of tables; get_table_report still gives the section totals
  // and peak hours for all sections.
  return with_permission(ctx, args.token, row_code<&get_table_report_command>(kSalesRows), get_table_report,
                         args.start_date, args.end_date, args.section);
}

Result<models::DiscountReport> get_discount_report_command(CommandContext& ctx, ReportRangeArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_discount_report_command>(kSalesRows), get_discount_report,
                         args.start_date, args.end_date);
}

}  // namespace tavolyn::reports
