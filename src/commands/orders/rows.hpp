#pragma once
// The rows of orders in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/orders/commands.hpp"
#include "commands/orders/orders_args.hpp"

namespace tavolyn::orders {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 9 Orders
      command<AddOrderItemArgs, &add_order_item_command>("add_order_item", 9, Mode::task, needs("order:create")),
      command<CreateOrderArgs, &create_order_command>("create_order", 9, Mode::task, needs("order:create")),
      read_command<GetItemKotStatusArgs, &get_item_kot_status_command>("get_item_kot_status", 9, Mode::sync),
      read_command<TokenArgs, &get_open_order_count_command>("get_open_order_count", 9, Mode::task),
      read_command<GetOrderArgs, &get_order_command>("get_order", 9, Mode::sync),
      read_command<OrderIdArgs, &get_order_items_command>("get_order_items", 9, Mode::sync),
      read_command<ListAgingCodOrdersArgs, &list_aging_cod_orders_command>("list_aging_cod_orders", 9, Mode::sync),
      read_command<TokenArgs, &list_needs_repayment_orders_command>("list_needs_repayment_orders", 9, Mode::sync),
      read_command<ListOrdersArgs, &list_orders_command>("list_orders", 9, Mode::sync),
      read_command<TokenArgs, &list_pending_cod_orders_command>("list_pending_cod_orders", 9, Mode::sync),
      read_command<TokenArgs, &list_ready_for_pickup_orders_command>("list_ready_for_pickup_orders", 9, Mode::sync),
      command<OrderIdArgs, &mark_order_picked_up_command>("mark_order_picked_up", 9, Mode::task),
      command<RedeemOrderPointsArgs, &redeem_order_points_command>("redeem_order_points", 9, Mode::task,
                                                                   needs("order:edit")),
      command<UpdateOrderArgs, &update_order_command>("update_order", 9, Mode::task, needs("order:edit")),
  };
}();

}  // namespace tavolyn::orders
