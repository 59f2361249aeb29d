#include "commands/reports/operations_commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/reports/dashboard.hpp"
#include "commands/reports/operations_rows.hpp"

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

}  // namespace tavolyn::reports
