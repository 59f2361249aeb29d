#include "commands/aggregator/commands.hpp"

#include "commands/aggregator/configs.hpp"
#include "commands/aggregator/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::aggregator {

using namespace commands;

Result<std::vector<models::AggregatorConfig>> get_aggregator_configs_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_aggregator_configs);
}

Result<models::AggregatorConfig> update_aggregator_config_command(CommandContext& ctx,
                                                                  UpdateAggregatorConfigArgs args) {
  return with_permission(ctx, args.token, row_code<&update_aggregator_config_command>(kRows),
                         update_aggregator_config, args.platform, args.input);
}

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::aggregator
