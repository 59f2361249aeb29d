#pragma once
// The command table: every family's rows (commands/kit/command_row.hpp), as
// one list the dispatcher looks names up in. Fixed when the program is built;
// read-only and shared by every thread without a lock.

#include <span>
#include <string_view>

#include "commands/kit/command_row.hpp"

namespace tavolyn::commands {

// Every row, sorted by name.
std::span<const CommandRow> command_table();

// The row whose name equals `name` byte for byte, or nullptr. Allocates
// nothing and hashes nothing: rows are grouped by name length, then searched
// by bytes.
const CommandRow* find_command(std::string_view name);

}  // namespace tavolyn::commands
