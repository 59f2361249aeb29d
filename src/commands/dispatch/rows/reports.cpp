// The command table's rows of sales and operational reports, dashboard.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 29 Sales and operational reports, dashboard
    not_built<NoArgs>("save_export_file", 29, Mode::sync),
};

}  // namespace

std::span<const CommandRow> reports() { return kRows; }

}  // namespace tavolyn::commands::rows
