#pragma once
// The commands of the bar as the command table calls them; none is built yet,
// so only their rows are here.

#include <span>

#include "commands/kit/command_row.hpp"

namespace tavolyn::bar {

// The rows of the bar (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::bar
