#include "commands/stock/commands.hpp"

#include "commands/stock/rows.hpp"

namespace tavolyn::stock {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::stock
