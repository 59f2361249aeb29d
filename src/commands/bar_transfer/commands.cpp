#include "commands/bar_transfer/commands.hpp"

#include "commands/bar_transfer/rows.hpp"

namespace tavolyn::bar_transfer {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::bar_transfer
