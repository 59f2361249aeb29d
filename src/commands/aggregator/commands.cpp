#include "commands/aggregator/commands.hpp"

#include "commands/aggregator/configs.hpp"
#include "commands/aggregator/item_mappings.hpp"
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

Result<std::vector<models::AggregatorItemMapping>> get_aggregator_item_mappings_command(
    CommandContext& ctx, GetAggregatorItemMappingsArgs args) {
  return with_session(ctx, args.token, get_aggregator_item_mappings, args.platform);
}

Result<models::AggregatorItemMapping> create_aggregator_item_mapping_command(CommandContext& ctx,
                                                                             CreateAggregatorItemMappingArgs args) {
  return with_permission(ctx, args.token, row_code<&create_aggregator_item_mapping_command>(kRows),
                         create_aggregator_item_mapping, args.input);
}

Status delete_aggregator_item_mapping_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_aggregator_item_mapping_command>(kRows),
                         delete_aggregator_item_mapping, args.id);
}

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::aggregator
