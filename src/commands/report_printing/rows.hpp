#pragma once
// The rows of report printing in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/report_printing/commands.hpp"
#include "commands/report_printing/report_printing_args.hpp"

namespace tavolyn::report_printing {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 31 Print commands for reports and previews
      read_command<ReportPrintDateArgs, &preview_cash_declaration_command>("preview_cash_declaration", 31, Mode::sync, needs("report:export")),
      read_command<ReportPreviewDateArgs, &preview_consolidated_z_report_command>("preview_consolidated_z_report", 31, Mode::sync, needs("manage:billing")),
      read_command<ReportPreviewDateArgs, &preview_day_end_report_command>("preview_day_end_report", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePreviewArgs, &preview_items_report_command>("preview_items_report", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePreviewArgs, &preview_sales_report_command>("preview_sales_report", 31, Mode::sync, needs("report:export")),
      read_command<ShiftClosePreviewArgs, &preview_shift_close_report_command>("preview_shift_close_report", 31, Mode::sync),
      read_command<ShiftReportArgs, &preview_shift_report_command>("preview_shift_report", 31, Mode::sync, needs("report:export")),
      read_command<ReportPreviewDateArgs, &preview_z_report_command>("preview_z_report", 31, Mode::sync, needs("report:export")),
      command<ReportPrintDateArgs, &print_cash_declaration_command>("print_cash_declaration", 31, Mode::sync, needs("report:export")),
      command<ReportPrintDateArgs, &print_consolidated_z_report_command>("print_consolidated_z_report", 31, Mode::sync, needs("manage:billing")),
      command<ReportPrintDateArgs, &print_day_end_report_command>("print_day_end_report", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_items_report_command>("print_items_report", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_sales_report_command>("print_sales_report", 31, Mode::sync, needs("report:export")),
      command<ShiftClosePrintArgs, &print_shift_close_report_command>("print_shift_close_report", 31, Mode::sync),
      command<ShiftReportArgs, &print_shift_report_command>("print_shift_report", 31, Mode::sync, needs("report:export")),
      command<ReportPrintDateArgs, &print_z_report_command>("print_z_report", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePreviewArgs, &preview_aggregator_report_command>("preview_aggregator_report", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePreviewArgs, &preview_bar_sync_history_command>("preview_bar_sync_history", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePrintArgs, &preview_credit_report_command>("preview_credit_report", 31, Mode::sync),
      read_command<ReportPreviewDateArgs, &preview_excise_register_command>("preview_excise_register", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePreviewArgs, &preview_liquor_stock_report_command>("preview_liquor_stock_report", 31, Mode::sync, needs("report:export")),
      read_command<PurchaseOrderPreviewArgs, &preview_purchase_order_command>("preview_purchase_order", 31, Mode::sync, needs("purchase_order:manage")),
      read_command<StockOverviewPreviewArgs, &preview_stock_overview_command>("preview_stock_overview", 31, Mode::sync, needs("report:export")),
      read_command<ReportRangePreviewArgs, &preview_wastage_report_command>("preview_wastage_report", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_aggregator_report_command>("print_aggregator_report", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_bar_sync_history_command>("print_bar_sync_history", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_credit_report_command>("print_credit_report", 31, Mode::sync),
      command<CreditStatementPrintArgs, &print_credit_statement_command>("print_credit_statement", 31, Mode::sync),
      command<ReportPrintDateArgs, &print_excise_register_command>("print_excise_register", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_liquor_stock_report_command>("print_liquor_stock_report", 31, Mode::sync, needs("report:export")),
      command<PurchaseOrderPrintArgs, &print_purchase_order_command>("print_purchase_order", 31, Mode::sync, needs("purchase_order:manage")),
      command<StockOverviewPrintArgs, &print_stock_overview_command>("print_stock_overview", 31, Mode::sync, needs("report:export")),
      command<ReportRangePrintArgs, &print_wastage_report_command>("print_wastage_report", 31, Mode::sync, needs("report:export")),
  };
}();

}  // namespace tavolyn::report_printing
