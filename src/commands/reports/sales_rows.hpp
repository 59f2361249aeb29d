#pragma once
// The rows of the sales, tax and item reports in the command table: each
// command's name, the subsystem that owns it, how it runs and the permission
// it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/reports/sales_commands.hpp"

namespace tavolyn::reports {

inline constexpr auto kSalesRows = [] {
  using namespace commands;
  return std::array{
      // 29 Sales and operational reports
      read_command<ReportRangeArgs, &get_sales_comparison_command>("get_sales_comparison", 29, Mode::sync, needs("report:sales")),
      read_command<ReportDateArgs, &get_sales_by_order_type_command>("get_sales_by_order_type", 29, Mode::sync, needs("report:sales")),
      read_command<ReportDateArgs, &get_sales_by_payment_method_command>("get_sales_by_payment_method", 29, Mode::sync, needs("report:sales")),
      read_command<SalesReportArgs, &get_sales_report_command>("get_sales_report", 29, Mode::sync, needs("report:sales")),
  };
}();

}  // namespace tavolyn::reports
