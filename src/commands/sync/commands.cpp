#include "commands/sync/commands.hpp"

#include "commands/sync/rows.hpp"

namespace tavolyn::sync_commands {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::sync_commands
