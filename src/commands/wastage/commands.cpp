#include "commands/wastage/commands.hpp"

#include "commands/wastage/rows.hpp"

namespace tavolyn::wastage {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::wastage
