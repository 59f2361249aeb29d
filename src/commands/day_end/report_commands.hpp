#pragma once
// The day-end commands around the Z report as the command table calls them:
// cash declarations, the consolidated Z report and its history, business
// dates and unsettled orders, the cash summary and drawer report, the
// day-end summary. Each is one call of a helper of commands/kit/run.hpp,
// after the checks that need no session (the drawer report's range).

#include <optional>
#include <string>
#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "common/result.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"

namespace tavolyn::day_end {

using commands::CommandContext;

Result<models::CashDeclaration> save_cash_declaration_command(CommandContext& ctx,
                                                              commands::SaveCashDeclarationArgs args);
Result<std::optional<models::CashDeclaration>> get_cash_declaration_command(CommandContext& ctx,
                                                                            commands::ReportDateArgs args);

Result<models::ConsolidatedZReport> get_consolidated_z_report_command(CommandContext& ctx,
                                                                      commands::ReportDateArgs args);
Result<std::vector<models::ConsolidatedZReportHistoryEntry>> get_consolidated_z_report_history_command(
    CommandContext& ctx, commands::ConsolidatedHistoryArgs args);
Result<std::vector<models::ConsolidatedUnsettledDate>> get_consolidated_unsettled_dates_command(
    CommandContext& ctx, commands::TokenArgs args);
Result<std::optional<std::string>> get_consolidated_previous_business_date_command(CommandContext& ctx,
                                                                                   commands::ReportDateArgs args);

Result<std::vector<models::UnsettledDate>> get_unsettled_dates_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::optional<std::string>> get_previous_business_date_command(CommandContext& ctx,
                                                                      commands::ReportDateArgs args);
Result<models::UnsettledOrdersCount> get_unsettled_orders_count_command(CommandContext& ctx,
                                                                        commands::ReportDateArgs args);
// A row of start-up's (subsystem 1); any live session may ask.
Result<std::string> get_current_business_date_command(CommandContext& ctx, commands::TokenArgs args);

Result<models::CashSummary> get_cash_summary_command(CommandContext& ctx, commands::ReportDateArgs args);
// Checks the range before the session, so a bad range is told even with a bad token.
Result<models::CashDrawerReport> get_cash_drawer_report_command(CommandContext& ctx,
                                                                commands::CashDrawerReportArgs args);

Result<models::DayEndSummary> get_day_end_summary_command(CommandContext& ctx, commands::ReportDateArgs args);

}  // namespace tavolyn::day_end
