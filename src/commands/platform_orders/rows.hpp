#pragma once
// The rows of the platform orders in the command table: each command's name,
// the subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/platform_orders/commands.hpp"

namespace tavolyn::platform_orders {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 43 Aggregator commands and payout reconciliation
      command<AcceptAggregatorOrderArgs, &accept_aggregator_order_command>("accept_aggregator_order", 43, Mode::sync),
      command<CreateManualAggregatorOrderArgs, &create_manual_aggregator_order_command>(
          "create_manual_aggregator_order", 43, Mode::sync, needs("order:create")),
      command<LinkAggregatorOrderArgs, &link_aggregator_order_command>("link_aggregator_order", 43, Mode::sync,
                                                                       needs("order:create")),
      command<MockReceiveAggregatorOrderArgs, &mock_receive_aggregator_order_command>(
          "mock_receive_aggregator_order", 43, Mode::task),
      command<QueueOrderRejectedEventArgs, &queue_order_rejected_event_command>("queue_order_rejected_event", 43,
                                                                                Mode::sync),
      command<PosOrderNoticeArgs, &send_aggregator_order_to_kitchen_command>("send_aggregator_order_to_kitchen", 43,
                                                                             Mode::sync),
  };
}();

}  // namespace tavolyn::platform_orders
