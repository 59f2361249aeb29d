#pragma once
// The commands of day end and Z reports as the command table calls them:
// their bodies live in z_report_commands.hpp and day_end_reports.hpp.

#include <span>

#include "commands/kit/command_row.hpp"

namespace tavolyn::day_end {

// The rows of day end and Z reports (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::day_end
