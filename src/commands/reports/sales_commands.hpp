#pragma once
// The sales and item report commands as the command table calls them. Each
// checks its date range (where it has one) before the session, so a bad
// range is told even with a bad token, then is one call of a helper of
// commands/kit/run.hpp. They only read, so they run on a read connection of
// the pool (one read transaction: every query of a report sees one moment).

#include <span>
#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "models/reports/sales_report.hpp"

namespace tavolyn::reports {

using commands::CommandContext;

Result<models::SalesReport> get_sales_report_command(CommandContext& ctx, commands::SalesReportArgs args);
Result<models::SalesComparison> get_sales_comparison_command(CommandContext& ctx, commands::ReportRangeArgs args);
// One business date, not checked: a text matching no date gives an empty list.
Result<std::vector<models::OrderTypeSales>> get_sales_by_order_type_command(CommandContext& ctx,
                                                                            commands::ReportDateArgs args);
Result<std::vector<models::PaymentMethodSales>> get_sales_by_payment_method_command(CommandContext& ctx,
                                                                                    commands::ReportDateArgs args);

// The rows of these commands (sales_rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> sales_command_rows();

}  // namespace tavolyn::reports
