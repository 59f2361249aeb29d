#include "commands/day_end/report_commands.hpp"

#include "commands/day_end/business_dates.hpp"
#include "commands/day_end/cash_declarations.hpp"
#include "commands/day_end/cash_summary.hpp"
#include "commands/day_end/consolidated.hpp"
#include "commands/day_end/day_end_summary.hpp"
#include "commands/day_end/report_dates.hpp"
#include "commands/day_end/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::day_end {

using namespace commands;

Result<CashDeclaration> save_cash_declaration_command(CommandContext& ctx, SaveCashDeclarationArgs args) {
  return with_permission(ctx, args.token, row_code<&save_cash_declaration_command>(kRows), save_cash_declaration,
                         args.input);
}

Result<std::optional<CashDeclaration>> get_cash_declaration_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&get_cash_declaration_command>(kRows), get_cash_declaration,
                         args.date);
}

Result<models::ConsolidatedZReport> get_consolidated_z_report_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&get_consolidated_z_report_command>(kRows),
                         get_consolidated_z_report, args.date);
}

Result<std::vector<models::ConsolidatedZReportHistoryEntry>> get_consolidated_z_report_history_command(
    CommandContext& ctx, ConsolidatedHistoryArgs args) {
  return with_session(ctx, args.token, get_consolidated_z_report_history, args.start_date, args.end_date);
}

Result<std::vector<models::ConsolidatedUnsettledDate>> get_consolidated_unsettled_dates_command(CommandContext& ctx,
                                                                                                TokenArgs args) {
  return with_session(ctx, args.token, get_consolidated_unsettled_dates);
}

Result<std::optional<std::string>> get_consolidated_previous_business_date_command(CommandContext& ctx,
                                                                                   ReportDateArgs args) {
  return with_session(ctx, args.token, get_consolidated_previous_business_date, args.date);
}

Result<std::vector<models::UnsettledDate>> get_unsettled_dates_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_unsettled_dates);
}

Result<std::optional<std::string>> get_previous_business_date_command(CommandContext& ctx, ReportDateArgs args) {
  return with_session(ctx, args.token, get_previous_business_date, args.date);
}

Result<models::UnsettledOrdersCount> get_unsettled_orders_count_command(CommandContext& ctx, ReportDateArgs args) {
  return with_session(ctx, args.token, get_unsettled_orders_count, args.date);
}

Result<std::string> get_current_business_date_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_current_business_date);
}

Result<models::CashSummary> get_cash_summary_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&get_cash_summary_command>(kRows), get_cash_summary, args.date);
}

Result<models::CashDrawerReport> get_cash_drawer_report_command(CommandContext& ctx, CashDrawerReportArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_cash_drawer_report_command>(kRows), get_cash_drawer_report,
                         args.start_date, args.end_date);
}

Result<models::DayEndSummary> get_day_end_summary_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&get_day_end_summary_command>(kRows), get_day_end_summary,
                         args.date);
}

}  // namespace tavolyn::day_end
