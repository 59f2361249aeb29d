/*
 * Fronts the item sales and item profitability reports: each command checks its two dates as one
 * range, then passes its report function and arguments to with_permission with the code from its
 * own row in kSalesRows.
 */
#include "commands/reports/item_commands.hpp"

#include "commands/day_end/report_dates.hpp"
#include "commands/kit/run.hpp"
#include "commands/reports/item_report.hpp"
#include "commands/reports/sales_rows.hpp"

namespace tavolyn::reports {

using namespace commands;
using day_end::validate_report_date_range;

Result<models::ItemSalesReport> get_item_sales_report_command(CommandContext& ctx, ItemSalesReportArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_item_sales_report_command>(kSalesRows),
                         get_item_sales_report, args);
}

Result<models::ItemProfitabilityReport> get_item_profitability_command(CommandContext& ctx,
                                                                       ItemProfitabilityArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  // Limit and sort key go on unchecked, as the report settles them: a limit of 900 becomes 500,
  // and an unknown key sorts by revenue.
  return with_permission(ctx, args.token, row_code<&get_item_profitability_command>(kSalesRows),
                         get_item_profitability, args);
}

}  // namespace tavolyn::reports
