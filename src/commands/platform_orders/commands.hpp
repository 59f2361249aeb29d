#pragma once
// The platform orders' commands as the command table calls them.

#include <span>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::platform_orders {

using commands::CommandContext;

// The development door that would book a platform order without its
// webhook. A booking that needs no signature would let any session put a
// prepaid, accepted order in front of the kitchen and the platform, so it
// always refuses: once its arguments have been read it answers "Mock
// commands are only available in debug builds", looks up no session and
// touches no table.
Status mock_receive_aggregator_order_command(CommandContext& ctx, commands::MockReceiveAggregatorOrderArgs args);

// A received platform order accepted with its KOTs (kitchen_handoff.hpp);
// any session.
Status accept_aggregator_order_command(CommandContext& ctx, commands::AcceptAggregatorOrderArgs args);
// A platform order rejected at the counter (rejection.hpp); any session.
Result<std::int64_t> queue_order_rejected_event_command(CommandContext& ctx,
                                                        commands::QueueOrderRejectedEventArgs args);
// The panel's "Send to Kitchen" (kitchen_handoff.hpp); any session.
Status send_aggregator_order_to_kitchen_command(CommandContext& ctx, commands::PosOrderNoticeArgs args);

// A till order linked to its platform order (counter_orders.hpp); guarded
// by "order:create".
Status link_aggregator_order_command(CommandContext& ctx, commands::LinkAggregatorOrderArgs args);
// A platform order recorded whole; "order:create" is checked inside the
// order's transaction, after the duplicate test.
Result<models::Order> create_manual_aggregator_order_command(CommandContext& ctx,
                                                             commands::CreateManualAggregatorOrderArgs args);

// The rows of the platform orders (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::platform_orders
