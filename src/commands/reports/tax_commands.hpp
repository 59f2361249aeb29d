#pragma once
// The tax report commands as the command table calls them. A range is
// checked before the session, so a bad range is told even with a bad token;
// the tax summary's date is used as given. They only read, on a read
// connection of the pool (one read transaction per report).

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/context.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "models/reports/tax_report.hpp"

namespace tavolyn::reports {

using commands::CommandContext;

Result<models::Gstr1Report> get_gstr1_data_command(CommandContext& ctx, commands::ReportRangeArgs args);
Result<models::HsnSummary> get_hsn_summary_command(CommandContext& ctx, commands::ReportRangeArgs args);
Result<models::TaxSummary> get_tax_summary_command(CommandContext& ctx, commands::ReportDateArgs args);
Result<models::TaxReportExtended> get_tax_report_extended_command(CommandContext& ctx,
                                                                  commands::ReportRangeArgs args);

}  // namespace tavolyn::reports
