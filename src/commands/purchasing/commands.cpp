#include "commands/purchasing/commands.hpp"

#include "commands/purchasing/rows.hpp"

namespace tavolyn::purchasing {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::purchasing
