#pragma once
// The item sales and item profitability commands as the command table calls
// them. The range is checked before the session. They only read, on a read
// connection of the pool (one read transaction per report).

#include "commands/kit/context.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "models/reports/item_report.hpp"

namespace tavolyn::reports {

using commands::CommandContext;

Result<models::ItemSalesReport> get_item_sales_report_command(CommandContext& ctx,
                                                              commands::ItemSalesReportArgs args);
Result<models::ItemProfitabilityReport> get_item_profitability_command(CommandContext& ctx,
                                                                       commands::ItemProfitabilityArgs args);

}  // namespace tavolyn::reports
