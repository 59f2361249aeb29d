// The command table's rows of sales and operational reports, dashboard.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 29 Sales and operational reports, dashboard
    not_built<NoArgs>("get_discount_report", 29, Mode::sync),
    not_built<NoArgs>("get_gstr1_data", 29, Mode::sync),
    not_built<NoArgs>("get_hourly_distribution", 29, Mode::sync),
    not_built<NoArgs>("get_hourly_sales", 29, Mode::sync),
    not_built<NoArgs>("get_hsn_summary", 29, Mode::sync),
    not_built<NoArgs>("get_item_profitability", 29, Mode::sync),
    not_built<NoArgs>("get_item_sales_report", 29, Mode::sync),
    not_built<NoArgs>("get_sales_by_order_type", 29, Mode::sync),
    not_built<NoArgs>("get_sales_by_payment_method", 29, Mode::sync),
    not_built<NoArgs>("get_sales_comparison", 29, Mode::sync),
    not_built<NoArgs>("get_sales_heatmap", 29, Mode::sync),
    not_built<NoArgs>("get_sales_report", 29, Mode::sync),
    not_built<NoArgs>("get_table_report", 29, Mode::sync),
    not_built<NoArgs>("get_tax_report_extended", 29, Mode::sync),
    not_built<NoArgs>("get_tax_summary", 29, Mode::sync),
    not_built<NoArgs>("save_export_file", 29, Mode::sync),
};

}  // namespace

std::span<const CommandRow> reports() { return kRows; }

}  // namespace tavolyn::commands::rows
