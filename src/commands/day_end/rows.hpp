#pragma once
// The rows of day end and Z reports in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/day_end/day_end_args.hpp"
#include "commands/day_end/z_report_commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::day_end {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 28 Day end and Z reports
      command<AmendZReportArgs, &amend_z_report_command>("amend_z_report", 28, Mode::sync, needs("manage:billing")),
      read_command<ReportDateArgs, &check_z_report_closed_command>("check_z_report_closed", 28, Mode::sync),
      command<CloseZReportArgs, &close_z_report_command>("close_z_report", 28, Mode::sync, needs("manage:billing")),
      command<ReportDateArgs, &generate_z_report_command>("generate_z_report", 28, Mode::sync, needs("report:sales")),
      not_built<NoArgs>("get_cash_declaration", 28, Mode::sync),
      not_built<NoArgs>("get_cash_drawer_report", 28, Mode::sync),
      not_built<NoArgs>("get_cash_summary", 28, Mode::sync),
      not_built<NoArgs>("get_consolidated_previous_business_date", 28, Mode::sync),
      not_built<NoArgs>("get_consolidated_unsettled_dates", 28, Mode::sync),
      not_built<NoArgs>("get_consolidated_z_report", 28, Mode::sync),
      not_built<NoArgs>("get_consolidated_z_report_history", 28, Mode::sync),
      not_built<NoArgs>("get_day_end_summary", 28, Mode::sync),
      not_built<NoArgs>("get_previous_business_date", 28, Mode::sync),
      not_built<NoArgs>("get_unsettled_dates", 28, Mode::sync),
      not_built<NoArgs>("get_unsettled_orders_count", 28, Mode::sync),
      read_command<ReportDateArgs, &get_z_report_command>("get_z_report", 28, Mode::sync),
      read_command<ReportDateArgs, &get_z_report_amendments_command>("get_z_report_amendments", 28, Mode::sync),
      read_command<ZReportHistoryArgs, &get_z_report_history_command>("get_z_report_history", 28, Mode::sync),
      not_built<SaveCashDeclarationArgs>("save_cash_declaration", 28, Mode::sync),
  };
}();

}  // namespace tavolyn::day_end
