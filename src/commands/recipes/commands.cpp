#include "commands/recipes/commands.hpp"

#include "commands/recipes/rows.hpp"

namespace tavolyn::recipes {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::recipes
