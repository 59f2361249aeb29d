#include "commands/bar/commands.hpp"

#include "commands/bar/rows.hpp"

namespace tavolyn::bar {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::bar
