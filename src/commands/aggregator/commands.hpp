#pragma once
// The commands of the delivery platforms as the command table calls them.

#include <span>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/aggregator/aggregator.hpp"

namespace tavolyn::aggregator {

using commands::CommandContext;

// Any session.
Result<std::vector<models::AggregatorConfig>> get_aggregator_configs_command(CommandContext& ctx,
                                                                             commands::TokenArgs args);
// Guarded by "settings:edit_restaurant".
Result<models::AggregatorConfig> update_aggregator_config_command(CommandContext& ctx,
                                                                  commands::UpdateAggregatorConfigArgs args);

// The rows of the delivery platforms (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::aggregator
