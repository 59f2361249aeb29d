#pragma once
// Argument records of the report print and preview commands. A preview's
// `paperWidth` is optional: only "width58mm" narrows it.

#include <optional>
#include <string>
#include <tuple>

#include "commands/kit/params.hpp"

namespace tavolyn::commands {

// `print_z_report`, `print_day_end_report`, `print_consolidated_z_report`,
// `print_cash_declaration`, `preview_cash_declaration`.
struct ReportPrintDateArgs {
  std::string token;
  std::string date;
  static constexpr auto kParams =
      std::tuple{param("token", &ReportPrintDateArgs::token), param("date", &ReportPrintDateArgs::date)};
};

// `preview_z_report`, `preview_day_end_report`, `preview_consolidated_z_report`.
struct ReportPreviewDateArgs {
  std::string token;
  std::string date;
  std::optional<std::string> paper_width;
  static constexpr auto kParams =
      std::tuple{param("token", &ReportPreviewDateArgs::token), param("date", &ReportPreviewDateArgs::date),
                 param("paperWidth", &ReportPreviewDateArgs::paper_width)};
};

// `print_shift_close_report`.
struct ShiftClosePrintArgs {
  std::string token;
  std::string shift_id;
  static constexpr auto kParams =
      std::tuple{param("token", &ShiftClosePrintArgs::token), param("shiftId", &ShiftClosePrintArgs::shift_id)};
};

// `preview_shift_close_report`.
struct ShiftClosePreviewArgs {
  std::string token;
  std::string shift_id;
  std::optional<std::string> paper_width;
  static constexpr auto kParams =
      std::tuple{param("token", &ShiftClosePreviewArgs::token), param("shiftId", &ShiftClosePreviewArgs::shift_id),
                 param("paperWidth", &ShiftClosePreviewArgs::paper_width)};
};

// `print_sales_report`, `print_items_report`, `print_bar_sync_history`,
// `print_wastage_report`, `print_aggregator_report`, `print_credit_report`,
// `preview_credit_report` (whose width is the bill printer's paper).
struct ReportRangePrintArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams =
      std::tuple{param("token", &ReportRangePrintArgs::token), param("startDate", &ReportRangePrintArgs::start_date),
                 param("endDate", &ReportRangePrintArgs::end_date)};
};

// `preview_sales_report`, `preview_items_report`, `preview_bar_sync_history`,
// `preview_wastage_report`, `preview_aggregator_report`.
struct ReportRangePreviewArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> paper_width;
  static constexpr auto kParams = std::tuple{
      param("token", &ReportRangePreviewArgs::token), param("startDate", &ReportRangePreviewArgs::start_date),
      param("endDate", &ReportRangePreviewArgs::end_date), param("paperWidth", &ReportRangePreviewArgs::paper_width)};
};

// `print_shift_report`, `preview_shift_report` (whose width is the bill
// printer's paper).
struct ShiftReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  std::optional<std::string> staff_id;
  static constexpr auto kParams =
      std::tuple{param("token", &ShiftReportArgs::token), param("startDate", &ShiftReportArgs::start_date),
                 param("endDate", &ShiftReportArgs::end_date), param("staffId", &ShiftReportArgs::staff_id)};
};

// `print_stock_overview`; `itemType` "liquor", "non_liquor" or anything else
// (all items, also when absent).
struct StockOverviewPrintArgs {
  std::string token;
  std::optional<std::string> item_type;
  static constexpr auto kParams = std::tuple{param("token", &StockOverviewPrintArgs::token),
                                             param("itemType", &StockOverviewPrintArgs::item_type)};
};

// `preview_stock_overview`.
struct StockOverviewPreviewArgs {
  std::string token;
  std::optional<std::string> item_type;
  std::optional<std::string> paper_width;
  static constexpr auto kParams = std::tuple{param("token", &StockOverviewPreviewArgs::token),
                                             param("itemType", &StockOverviewPreviewArgs::item_type),
                                             param("paperWidth", &StockOverviewPreviewArgs::paper_width)};
};

// `print_purchase_order`.
struct PurchaseOrderPrintArgs {
  std::string token;
  std::string po_id;
  static constexpr auto kParams =
      std::tuple{param("token", &PurchaseOrderPrintArgs::token), param("poId", &PurchaseOrderPrintArgs::po_id)};
};

// `preview_purchase_order`.
struct PurchaseOrderPreviewArgs {
  std::string token;
  std::string po_id;
  std::optional<std::string> paper_width;
  static constexpr auto kParams = std::tuple{param("token", &PurchaseOrderPreviewArgs::token),
                                             param("poId", &PurchaseOrderPreviewArgs::po_id),
                                             param("paperWidth", &PurchaseOrderPreviewArgs::paper_width)};
};

// `print_credit_statement`.
struct CreditStatementPrintArgs {
  std::string token;
  std::string customer_id;
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams = std::tuple{
      param("token", &CreditStatementPrintArgs::token), param("customerId", &CreditStatementPrintArgs::customer_id),
      param("startDate", &CreditStatementPrintArgs::start_date), param("endDate", &CreditStatementPrintArgs::end_date)};
};

}  // namespace tavolyn::commands
