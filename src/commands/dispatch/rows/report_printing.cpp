// The command table's rows of print commands for reports and previews.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 31 Print commands for reports and previews
    not_built<NoArgs>("preview_liquor_stock_report", 31, Mode::sync),
    not_built<NoArgs>("print_liquor_stock_report", 31, Mode::sync),
};

}  // namespace

std::span<const CommandRow> report_printing() { return kRows; }

}  // namespace tavolyn::commands::rows
