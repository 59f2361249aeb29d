/*
 * Puts the session and permission step in front of the four sales reports. Each handler gives
 * with_permission the token, the code of its own row in kSalesRows, the report function and that
 * report's arguments. The two range reports check their dates first and return that error without
 * reaching with_permission.
 */
#include "commands/reports/sales_commands.hpp"

#include "commands/day_end/report_dates.hpp"
#include "commands/kit/run.hpp"
#include "commands/reports/sales_report.hpp"
#include "commands/reports/sales_rows.hpp"

namespace tavolyn::reports {

using namespace commands;
using day_end::validate_report_date_range;

std::span<const CommandRow> sales_command_rows() { return kSalesRows; }

// row_code is given the handler's own address, so a handler copied for a new command must name
// itself there, or it would ask for the other command's code.
Result<models::SalesReport> get_sales_report_command(CommandContext& ctx, SalesReportArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_sales_report_command>(kSalesRows), get_sales_report,
                         args.start_date, args.end_date, args.order_type);
}

Result<models::SalesComparison> get_sales_comparison_command(CommandContext& ctx, ReportRangeArgs args) {
  TRY(validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_sales_comparison_command>(kSalesRows),
                         get_sales_comparison, args.start_date, args.end_date);
}

Result<std::vector<models::OrderTypeSales>> get_sales_by_order_type_command(CommandContext& ctx,
                                                                            ReportDateArgs args) {
  // The date goes on as it came; the report compares it with stored business dates.
  return with_permission(ctx, args.token, row_code<&get_sales_by_order_type_command>(kSalesRows),
                         get_sales_by_order_type, args.date);
}

Result<std::vector<models::PaymentMethodSales>> get_sales_by_payment_method_command(CommandContext& ctx,
                                                                                    ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&get_sales_by_payment_method_command>(kSalesRows),
                         get_sales_by_payment_method, args.date);
}

}  // namespace tavolyn::reports
