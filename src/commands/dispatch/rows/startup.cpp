// The command table's rows of start-up, managed state and database.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/day_end/report_commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 1 Start-up, managed state and database
    command<TokenArgs, &day_end::get_current_business_date_command>("get_current_business_date", 1, Mode::sync),
};

}  // namespace

std::span<const CommandRow> startup() { return kRows; }

}  // namespace tavolyn::commands::rows
