#pragma once
// The command table's rows of the areas that have no family yet, one file per
// subsystem. Every family keeps its own rows (commands/<family>/rows.hpp).

#include <span>

#include "commands/dispatch/command_table.hpp"

namespace tavolyn::commands::rows {

std::span<const CommandRow> startup();

}  // namespace tavolyn::commands::rows
