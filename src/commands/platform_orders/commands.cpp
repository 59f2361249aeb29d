#include "commands/platform_orders/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/platform_orders/counter_orders.hpp"
#include "commands/platform_orders/kitchen_handoff.hpp"
#include "commands/platform_orders/processor.hpp"
#include "commands/platform_orders/rejection.hpp"
#include "commands/platform_orders/rows.hpp"

namespace tavolyn::platform_orders {

using namespace commands;

Status mock_receive_aggregator_order_command(CommandContext&, MockReceiveAggregatorOrderArgs) {
  return err("Mock commands are only available in debug builds");
}

Status accept_aggregator_order_command(CommandContext& ctx, AcceptAggregatorOrderArgs args) {
  return with_session(ctx, args.token, accept_aggregator_order, args.aggregator_order_id, args.prep_time_minutes);
}

Result<std::int64_t> queue_order_rejected_event_command(CommandContext& ctx, QueueOrderRejectedEventArgs args) {
  return with_session(ctx, args.token, reject_aggregator_order, args.platform, args.platform_order_id, args.reason,
                      args.pos_order_id);
}

Status send_aggregator_order_to_kitchen_command(CommandContext& ctx, PosOrderNoticeArgs args) {
  return with_session(ctx, args.token, send_aggregator_order_to_kitchen, args.pos_order_id);
}

Status link_aggregator_order_command(CommandContext& ctx, LinkAggregatorOrderArgs args) {
  return with_permission(ctx, args.token, row_code<&link_aggregator_order_command>(kRows), link_aggregator_order,
                         args.input);
}

Result<models::Order> create_manual_aggregator_order_command(CommandContext& ctx,
                                                             CreateManualAggregatorOrderArgs args) {
  auto plan = TRY(plan_manual_order(std::move(args.input)));
  return with_connection(ctx, record_manual_aggregator_order,
                         PermissionCheck{args.token, row_code<&create_manual_aggregator_order_command>(kRows)}, plan);
}

std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::platform_orders
