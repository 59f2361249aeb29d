#pragma once
// The rows of the operations reports in the command table: each command's
// name, the subsystem that owns it, how it runs and the permission it needs.

#include <array>
#include <string_view>

#include "commands/kit/handlers.hpp"
#include "commands/reports/operations_commands.hpp"

namespace tavolyn::reports {

// The dashboard needs "screen:dashboard" and "report:sales" together.
inline constexpr std::string_view kDashboardSalesCodes[] = {"report:sales"};

inline constexpr auto kOperationsRows = [] {
  using namespace commands;
  return std::array{
      // 29 Sales and operational reports, dashboard
      command<ReportDateArgs, &compute_daily_aggregate_command>("compute_daily_aggregate", 29, Mode::sync, needs("report:sales")),
      read_command<AggregatorReportArgs, &get_aggregator_report_command>("get_aggregator_report", 29, Mode::sync, needs("report:sales")),
      read_command<AuthorizationLogArgs, &get_authorization_log_command>("get_authorization_log", 29, Mode::sync, needs("report:staff")),
      read_command<ReportRangeArgs, &get_cancellation_report_command>("get_cancellation_report", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_credit_note_report_command>("get_credit_note_report", 29, Mode::sync, needs("report:tax")),
      read_command<TokenArgs, &get_dashboard_summary_command>("get_dashboard_summary", 29, Mode::sync, needs("screen:dashboard").and_in_body(kDashboardSalesCodes)),
      read_command<KotTimingArgs, &get_kot_timing_report_command>("get_kot_timing_report", 29, Mode::sync, needs("report:staff")),
      read_command<ReportRangeArgs, &get_reservation_report_command>("get_reservation_report", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_staff_attendance_summary_command>("get_staff_attendance_summary", 29, Mode::sync, needs("report:staff")),
      read_command<WaiterPerformanceArgs, &get_waiter_performance_command>("get_waiter_performance", 29, Mode::sync, needs("report:staff")),
      read_command<WaiterSalesArgs, &get_waiter_sales_report_command>("get_waiter_sales_report", 29, Mode::sync, needs("report:staff")),
      read_command<ReportDateArgs, &get_prior_period_adjustments_command>("get_prior_period_adjustments", 29, Mode::sync),
      read_command<RecentOrdersArgs, &get_recent_orders_command>("get_recent_orders", 29, Mode::sync, needs("screen:dashboard").and_in_body(kDashboardSalesCodes)),
  };
}();

}  // namespace tavolyn::reports
