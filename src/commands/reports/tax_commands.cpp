/*
 * Each command hands its own report function, with the dates as that function's last arguments, to
 * with_permission, which takes the session token and a permission code. That code is looked up in
 * kSalesRows by the command's own address.
 */
#include "commands/reports/tax_commands.hpp"

#include "commands/day_end/report_dates.hpp"
#include "commands/kit/run.hpp"
#include "commands/reports/sales_rows.hpp"
#include "commands/reports/tax_report.hpp"

namespace tavolyn::reports {

using namespace commands;
using day_end::validate_report_date_range;

Result<models::Gstr1Report> get_gstr1_data_command(CommandContext& ctx, ReportRangeArgs args) {
  // get_gstr1_data cuts the return's period out of start_date by position (2024-04-01 gives
  // 042024), so the range is checked before it runs.
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_gstr1_data_command>(kSalesRows), get_gstr1_data,
                         args.start_date, args.end_date);
}

Result<models::HsnSummary> get_hsn_summary_command(CommandContext& ctx, ReportRangeArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_hsn_summary_command>(kSalesRows), get_hsn_summary,
                         args.start_date, args.end_date);
}

Result<models::TaxSummary> get_tax_summary_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&get_tax_summary_command>(kSalesRows), get_tax_summary,
                         args.date);
}

Result<models::TaxReportExtended> get_tax_report_extended_command(CommandContext& ctx, ReportRangeArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  // The template argument names this command and the next argument the report it runs; a copy must
  // change both.
  return with_permission(ctx, args.token, row_code<&get_tax_report_extended_command>(kSalesRows),
                         get_tax_report_extended, args.start_date, args.end_date);
}

}  // namespace tavolyn::reports
