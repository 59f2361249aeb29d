#pragma once
// The rows of day end and Z reports in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/day_end/day_end_args.hpp"
#include "commands/day_end/report_commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::day_end {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 28 Day end and Z reports
      not_built<AmendZReportArgs>("amend_z_report", 28, Mode::sync),
      not_built<NoArgs>("check_z_report_closed", 28, Mode::sync),
      not_built<CloseZReportArgs>("close_z_report", 28, Mode::sync),
      not_built<NoArgs>("generate_z_report", 28, Mode::sync),
      command<DateTokenArgs, &get_cash_declaration_command>("get_cash_declaration", 28, Mode::sync, needs("report:sales")),
      command<CashDrawerReportArgs, &get_cash_drawer_report_command>("get_cash_drawer_report", 28, Mode::sync, needs("report:sales")),
      command<TokenDateArgs, &get_cash_summary_command>("get_cash_summary", 28, Mode::sync, needs("report:sales")),
      command<DateTokenArgs, &get_consolidated_previous_business_date_command>("get_consolidated_previous_business_date", 28, Mode::sync),
      command<TokenArgs, &get_consolidated_unsettled_dates_command>("get_consolidated_unsettled_dates", 28, Mode::sync),
      command<DateTokenArgs, &get_consolidated_z_report_command>("get_consolidated_z_report", 28, Mode::sync, needs("manage:billing")),
      command<ConsolidatedHistoryArgs, &get_consolidated_z_report_history_command>("get_consolidated_z_report_history", 28, Mode::sync),
      command<TokenDateArgs, &get_day_end_summary_command>("get_day_end_summary", 28, Mode::sync, needs("report:sales")),
      command<DateTokenArgs, &get_previous_business_date_command>("get_previous_business_date", 28, Mode::sync),
      command<TokenArgs, &get_unsettled_dates_command>("get_unsettled_dates", 28, Mode::sync),
      command<DateTokenArgs, &get_unsettled_orders_count_command>("get_unsettled_orders_count", 28, Mode::sync),
      not_built<NoArgs>("get_z_report", 28, Mode::sync),
      not_built<NoArgs>("get_z_report_amendments", 28, Mode::sync),
      not_built<NoArgs>("get_z_report_history", 28, Mode::sync),
      command<SaveCashDeclarationArgs, &save_cash_declaration_command>("save_cash_declaration", 28, Mode::sync, needs("report:sales")),
  };
}();

}  // namespace tavolyn::day_end
