#pragma once
// The operations reports as the command table calls them: the dashboard,
// recent orders and the daily aggregate; staff, kitchen, delivery and
// adjustment reports. Each body is one call of a helper of
// commands/kit/run.hpp; range reports check their dates where their rows say.

#include <span>
#include <vector>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/params.hpp"
#include "commands/reports/reports_args.hpp"
#include "common/result.hpp"
#include "models/money/daily_aggregate.hpp"
#include "models/reports/adjustment_reports.hpp"
#include "models/reports/aggregator_report.hpp"
#include "models/reports/kitchen_reports.hpp"
#include "models/reports/reservation_report.hpp"
#include "models/reports/staff_reports.hpp"

namespace tavolyn::reports {

using commands::CommandContext;

Result<models::DashboardSummary> get_dashboard_summary_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::RecentOrder>> get_recent_orders_command(CommandContext& ctx,
                                                                   commands::RecentOrdersArgs args);
Result<models::DailyAggregate> compute_daily_aggregate_command(CommandContext& ctx, commands::ReportDateArgs args);

Result<models::WaiterSalesReport> get_waiter_sales_report_command(CommandContext& ctx, commands::WaiterSalesArgs args);
Result<models::WaiterPerformanceReport> get_waiter_performance_command(CommandContext& ctx,
                                                                       commands::WaiterPerformanceArgs args);
Result<models::StaffAttendanceSummary> get_staff_attendance_summary_command(CommandContext& ctx,
                                                                            commands::ReportRangeArgs args);
Result<models::KotTimingReport> get_kot_timing_report_command(CommandContext& ctx, commands::KotTimingArgs args);
Result<models::CancellationReport> get_cancellation_report_command(CommandContext& ctx, commands::ReportRangeArgs args);
Result<models::CreditNoteReport> get_credit_note_report_command(CommandContext& ctx, commands::ReportRangeArgs args);
Result<models::PriorPeriodAdjustments> get_prior_period_adjustments_command(CommandContext& ctx,
                                                                            commands::ReportDateArgs args);
Result<models::ReservationReport> get_reservation_report_command(CommandContext& ctx, commands::ReportRangeArgs args);
Result<models::AggregatorReport> get_aggregator_report_command(CommandContext& ctx,
                                                               commands::AggregatorReportArgs args);
Result<models::AuthorizationLog> get_authorization_log_command(CommandContext& ctx,
                                                               commands::AuthorizationLogArgs args);

// The rows of the operations reports (operations_rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> operations_command_rows();

}  // namespace tavolyn::reports
