#include "commands/reports/operations_commands.hpp"

#include "commands/day_end/report_dates.hpp"
#include "commands/kit/run.hpp"
#include "commands/reports/dashboard.hpp"
#include "commands/reports/delivery_reports.hpp"
#include "commands/reports/adjustment_reports.hpp"
#include "commands/reports/kitchen_reports.hpp"
#include "commands/reports/operations_rows.hpp"
#include "commands/reports/reservation_report.hpp"
#include "commands/reports/staff_reports.hpp"

namespace tavolyn::reports {

using namespace commands;

std::span<const CommandRow> operations_command_rows() { return kOperationsRows; }

Result<models::DashboardSummary> get_dashboard_summary_command(CommandContext& ctx, TokenArgs args) {
  return with_permission(ctx, args.token, row_code<&get_dashboard_summary_command>(kOperationsRows),
                         get_dashboard_summary,
                         std::string_view(in_body_code<&get_dashboard_summary_command>(kOperationsRows, "report:sales")));
}

Result<std::vector<models::RecentOrder>> get_recent_orders_command(CommandContext& ctx, RecentOrdersArgs args) {
  return with_permission(ctx, args.token, row_code<&get_recent_orders_command>(kOperationsRows), get_recent_orders,
                         std::string_view(in_body_code<&get_recent_orders_command>(kOperationsRows, "report:sales")),
                         args.limit);
}

Result<models::DailyAggregate> compute_daily_aggregate_command(CommandContext& ctx, ReportDateArgs args) {
  return with_permission(ctx, args.token, row_code<&compute_daily_aggregate_command>(kOperationsRows),
                         compute_daily_aggregate, args.date);
}

// The staff reports check their dates before the lock and the session.

Result<models::WaiterSalesReport> get_waiter_sales_report_command(CommandContext& ctx, WaiterSalesArgs args) {
  TRY(day_end::validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_waiter_sales_report_command>(kOperationsRows),
                         get_waiter_sales_report, args.start_date, args.end_date, args.waiter_id);
}

Result<models::WaiterPerformanceReport> get_waiter_performance_command(CommandContext& ctx,
                                                                       WaiterPerformanceArgs args) {
  TRY(day_end::validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_waiter_performance_command>(kOperationsRows),
                         get_waiter_performance, args.start_date, args.end_date, args.staff_id);
}

Result<models::StaffAttendanceSummary> get_staff_attendance_summary_command(CommandContext& ctx,
                                                                            ReportRangeArgs args) {
  TRY(day_end::validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_staff_attendance_summary_command>(kOperationsRows),
                         get_staff_attendance_summary, args.start_date, args.end_date);
}

Result<models::KotTimingReport> get_kot_timing_report_command(CommandContext& ctx, KotTimingArgs args) {
  TRY(day_end::validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_kot_timing_report_command>(kOperationsRows),
                         get_kot_timing_report, args.start_date, args.end_date, args.station);
}

// The permission comes before the range here; the operations check it.

Result<models::CancellationReport> get_cancellation_report_command(CommandContext& ctx, ReportRangeArgs args) {
  return with_permission(ctx, args.token, row_code<&get_cancellation_report_command>(kOperationsRows),
                         get_cancellation_report, args.start_date, args.end_date);
}

Result<models::CreditNoteReport> get_credit_note_report_command(CommandContext& ctx, ReportRangeArgs args) {
  return with_permission(ctx, args.token, row_code<&get_credit_note_report_command>(kOperationsRows),
                         get_credit_note_report, args.start_date, args.end_date);
}

Result<models::ReservationReport> get_reservation_report_command(CommandContext& ctx, ReportRangeArgs args) {
  return with_permission(ctx, args.token, row_code<&get_reservation_report_command>(kOperationsRows),
                         get_reservation_report, args.start_date, args.end_date);
}

Result<models::AggregatorReport> get_aggregator_report_command(CommandContext& ctx, AggregatorReportArgs args) {
  return with_permission(ctx, args.token, row_code<&get_aggregator_report_command>(kOperationsRows),
                         get_aggregator_report, args.start_date, args.end_date, args.platform);
}

// The range before the session, as the other staff reports.
Result<models::AuthorizationLog> get_authorization_log_command(CommandContext& ctx, AuthorizationLogArgs args) {
  TRY(day_end::validate_report_date_range(args.start_date, args.end_date));
  return with_permission(ctx, args.token, row_code<&get_authorization_log_command>(kOperationsRows),
                         get_authorization_log, args.start_date, args.end_date, args.action_filter, args.limit);
}

// Any signed-in user; the session is checked before the date.
Result<models::PriorPeriodAdjustments> get_prior_period_adjustments_command(CommandContext& ctx,
                                                                            ReportDateArgs args) {
  return with_session(ctx, args.token, get_prior_period_adjustments, args.date);
}

}  // namespace tavolyn::reports
