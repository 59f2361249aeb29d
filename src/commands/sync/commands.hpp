#pragma once
// The commands of sync between terminals as the command table calls them; none is built yet,
// so only their rows are here.

#include <span>

#include "commands/kit/command_row.hpp"

namespace tavolyn::sync_commands {

// The rows of sync between terminals (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::sync_commands
