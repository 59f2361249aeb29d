// The command table's rows of print commands for reports and previews.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 31 Print commands for reports and previews
    not_built<NoArgs>("preview_aggregator_report", 31, Mode::sync),
    not_built<NoArgs>("preview_bar_sync_history", 31, Mode::sync),
    not_built<NoArgs>("preview_credit_report", 31, Mode::sync),
    not_built<NoArgs>("preview_excise_register", 31, Mode::sync),
    not_built<NoArgs>("preview_liquor_stock_report", 31, Mode::sync),
    not_built<NoArgs>("preview_purchase_order", 31, Mode::sync),
    not_built<NoArgs>("preview_stock_overview", 31, Mode::sync),
    not_built<NoArgs>("preview_wastage_report", 31, Mode::sync),
    not_built<NoArgs>("print_aggregator_report", 31, Mode::sync),
    not_built<NoArgs>("print_bar_sync_history", 31, Mode::sync),
    not_built<NoArgs>("print_credit_report", 31, Mode::sync),
    not_built<NoArgs>("print_credit_statement", 31, Mode::sync),
    not_built<NoArgs>("print_excise_register", 31, Mode::sync),
    not_built<NoArgs>("print_liquor_stock_report", 31, Mode::sync),
    not_built<NoArgs>("print_purchase_order", 31, Mode::sync),
    not_built<NoArgs>("print_stock_overview", 31, Mode::sync),
    not_built<NoArgs>("print_wastage_report", 31, Mode::sync),
};

}  // namespace

std::span<const CommandRow> report_printing() { return kRows; }

}  // namespace tavolyn::commands::rows
