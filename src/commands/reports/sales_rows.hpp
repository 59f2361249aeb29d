/*
 * Builds the table of report commands at compile time, so a wrong handler or argument type stops
 * the build instead of failing at run time. Each row ties a public command name to its handler and
 * to the argument struct that handler takes: a date range, a single date, or a struct of its own
 * where a report has further filters. The rows are registered as reads and run in sync mode. Tax
 * figures ask for "report:tax" and the other reports for "report:sales", so a role can hold one
 * without the other.
 */
#pragma once
// The rows of the sales, tax and item reports in the command table: each
// command's name, the subsystem that owns it, how it runs and the permission
// it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/reports/floor_commands.hpp"
#include "commands/reports/item_commands.hpp"
#include "commands/reports/sales_commands.hpp"
#include "commands/reports/tax_commands.hpp"

namespace tavolyn::reports {

// The lambda is called on the spot, which keeps `using namespace commands` inside it and out of
// every file that includes this header.
inline constexpr auto kSalesRows = [] {
  using namespace commands;
  // The array's length is deduced from the rows, so a new report needs only its own line here.
  // Deduction also requires that each `read_command` call yields the same type, whatever its
  // argument struct.
  return std::array{
      // 29 Sales and operational reports
      read_command<ReportRangeArgs, &get_discount_report_command>("get_discount_report", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_gstr1_data_command>("get_gstr1_data", 29, Mode::sync, needs("report:tax")),
      read_command<ReportRangeArgs, &get_hourly_distribution_command>("get_hourly_distribution", 29, Mode::sync, needs("report:sales")),
      read_command<ReportDateArgs, &get_hourly_sales_command>("get_hourly_sales", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_hsn_summary_command>("get_hsn_summary", 29, Mode::sync, needs("report:tax")),
      read_command<ItemProfitabilityArgs, &get_item_profitability_command>("get_item_profitability", 29, Mode::sync, needs("report:sales")),
      read_command<ItemSalesReportArgs, &get_item_sales_report_command>("get_item_sales_report", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_sales_comparison_command>("get_sales_comparison", 29, Mode::sync, needs("report:sales")),
      read_command<ReportDateArgs, &get_sales_by_order_type_command>("get_sales_by_order_type", 29, Mode::sync, needs("report:sales")),
      read_command<ReportDateArgs, &get_sales_by_payment_method_command>("get_sales_by_payment_method", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_sales_heatmap_command>("get_sales_heatmap", 29, Mode::sync, needs("report:sales")),
      read_command<SalesReportArgs, &get_sales_report_command>("get_sales_report", 29, Mode::sync, needs("report:sales")),
      read_command<TableReportArgs, &get_table_report_command>("get_table_report", 29, Mode::sync, needs("report:sales")),
      read_command<ReportRangeArgs, &get_tax_report_extended_command>("get_tax_report_extended", 29, Mode::sync, needs("report:tax")),
      read_command<ReportDateArgs, &get_tax_summary_command>("get_tax_summary", 29, Mode::sync, needs("report:tax")),
  };
}();

}  // namespace tavolyn::reports
