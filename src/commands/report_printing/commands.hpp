#pragma once
// The report print and preview commands as the command table calls them:
// each is one call of a helper of commands/kit/run.hpp.

#include <span>
#include <string>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/report_printing/report_printing_args.hpp"
#include "common/result.hpp"
#include "printing/printer.hpp"

namespace tavolyn::report_printing {

using commands::CommandContext;

Result<printing::PrintResult> print_z_report_command(CommandContext& ctx, commands::ReportPrintDateArgs args);
Result<std::string> preview_z_report_command(CommandContext& ctx, commands::ReportPreviewDateArgs args);

Result<printing::PrintResult> print_day_end_report_command(CommandContext& ctx, commands::ReportPrintDateArgs args);
Result<std::string> preview_day_end_report_command(CommandContext& ctx, commands::ReportPreviewDateArgs args);

Result<printing::PrintResult> print_consolidated_z_report_command(CommandContext& ctx,
                                                                  commands::ReportPrintDateArgs args);
Result<std::string> preview_consolidated_z_report_command(CommandContext& ctx, commands::ReportPreviewDateArgs args);

Result<printing::PrintResult> print_cash_declaration_command(CommandContext& ctx, commands::ReportPrintDateArgs args);
Result<std::string> preview_cash_declaration_command(CommandContext& ctx, commands::ReportPrintDateArgs args);

Result<printing::PrintResult> print_shift_close_report_command(CommandContext& ctx,
                                                               commands::ShiftClosePrintArgs args);
Result<std::string> preview_shift_close_report_command(CommandContext& ctx, commands::ShiftClosePreviewArgs args);

Result<printing::PrintResult> print_sales_report_command(CommandContext& ctx, commands::ReportRangePrintArgs args);
Result<std::string> preview_sales_report_command(CommandContext& ctx, commands::ReportRangePreviewArgs args);
Result<printing::PrintResult> print_items_report_command(CommandContext& ctx, commands::ReportRangePrintArgs args);
Result<std::string> preview_items_report_command(CommandContext& ctx, commands::ReportRangePreviewArgs args);

Result<printing::PrintResult> print_shift_report_command(CommandContext& ctx, commands::ShiftReportArgs args);
Result<std::string> preview_shift_report_command(CommandContext& ctx, commands::ShiftReportArgs args);

Result<printing::PrintResult> print_stock_overview_command(CommandContext& ctx, commands::StockOverviewPrintArgs args);
Result<std::string> preview_stock_overview_command(CommandContext& ctx, commands::StockOverviewPreviewArgs args);

Result<printing::PrintResult> print_wastage_report_command(CommandContext& ctx, commands::ReportRangePrintArgs args);
Result<std::string> preview_wastage_report_command(CommandContext& ctx, commands::ReportRangePreviewArgs args);

Result<printing::PrintResult> print_bar_sync_history_command(CommandContext& ctx,
                                                             commands::ReportRangePrintArgs args);
Result<std::string> preview_bar_sync_history_command(CommandContext& ctx, commands::ReportRangePreviewArgs args);

Result<printing::PrintResult> print_aggregator_report_command(CommandContext& ctx,
                                                              commands::ReportRangePrintArgs args);
Result<std::string> preview_aggregator_report_command(CommandContext& ctx, commands::ReportRangePreviewArgs args);

// The liquor stock register of the range in litres; the dates are passed on
// unchecked.
Result<printing::PrintResult> print_liquor_stock_report_command(CommandContext& ctx,
                                                                commands::ReportRangePrintArgs args);
Result<std::string> preview_liquor_stock_report_command(CommandContext& ctx, commands::ReportRangePreviewArgs args);

// A cancelled order (status exactly "cancelled") is refused before the
// printer is looked at; the preview shows an order of any status.
Result<printing::PrintResult> print_purchase_order_command(CommandContext& ctx, commands::PurchaseOrderPrintArgs args);
Result<std::string> preview_purchase_order_command(CommandContext& ctx, commands::PurchaseOrderPreviewArgs args);

// The bar's excise register of one date; the print resolves the printer
// before the date is checked.
Result<printing::PrintResult> print_excise_register_command(CommandContext& ctx, commands::ReportPrintDateArgs args);
Result<std::string> preview_excise_register_command(CommandContext& ctx, commands::ReportPreviewDateArgs args);

// A session is enough. A failed send answers "Print failed: <text>" and logs
// nothing; the credit report's preview takes the bill printer's paper, so it
// needs a bill printer too.
Result<printing::PrintResult> print_credit_report_command(CommandContext& ctx, commands::ReportRangePrintArgs args);
Result<std::string> preview_credit_report_command(CommandContext& ctx, commands::ReportRangePrintArgs args);
Result<printing::PrintResult> print_credit_statement_command(CommandContext& ctx,
                                                             commands::CreditStatementPrintArgs args);

// The rows of report printing (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::report_printing
