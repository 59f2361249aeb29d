#include "commands/aggregator/commands.hpp"

#include "commands/aggregator/rows.hpp"

namespace tavolyn::aggregator {

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::aggregator
