#include "commands/day_end/commands.hpp"

#include "commands/day_end/rows.hpp"

namespace tavolyn::day_end {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::day_end
