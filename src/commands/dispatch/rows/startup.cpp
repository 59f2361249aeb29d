// The command table's rows of start-up, managed state and database.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 1 Start-up, managed state and database
    not_built<NoArgs>("get_current_business_date", 1, Mode::sync),
};

}  // namespace

std::span<const CommandRow> startup() { return kRows; }

}  // namespace tavolyn::commands::rows
