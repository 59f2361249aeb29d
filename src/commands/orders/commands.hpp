#pragma once
// The order commands as the command table calls them: each is one call of a
// helper of commands/kit/run.hpp, after the input checks that need no session.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "commands/orders/orders_args.hpp"
#include "common/result.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::orders {

using commands::CommandContext;

Result<models::Order> create_order_command(CommandContext& ctx, commands::CreateOrderArgs args);
Result<models::OrderItem> add_order_item_command(CommandContext& ctx, commands::AddOrderItemArgs args);
Result<models::Order> update_order_command(CommandContext& ctx, commands::UpdateOrderArgs args);
Result<models::Order> get_order_command(CommandContext& ctx, commands::GetOrderArgs args);
Result<std::vector<models::OrderItemView>> get_order_items_command(CommandContext& ctx, commands::OrderIdArgs args);
Result<std::vector<models::Order>> list_orders_command(CommandContext& ctx, commands::ListOrdersArgs args);
Result<std::optional<std::string>> get_item_kot_status_command(CommandContext& ctx,
                                                               commands::GetItemKotStatusArgs args);
Result<std::int32_t> get_open_order_count_command(CommandContext& ctx, commands::TokenArgs args);
Result<models::Order> redeem_order_points_command(CommandContext& ctx, commands::RedeemOrderPointsArgs args);
Result<models::Order> mark_order_picked_up_command(CommandContext& ctx, commands::OrderIdArgs args);
Result<std::vector<models::Order>> list_pending_cod_orders_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::Order>> list_aging_cod_orders_command(CommandContext& ctx,
                                                                 commands::ListAgingCodOrdersArgs args);
Result<std::vector<models::Order>> list_needs_repayment_orders_command(CommandContext& ctx, commands::TokenArgs args);
Result<std::vector<models::Order>> list_ready_for_pickup_orders_command(CommandContext& ctx,
                                                                        commands::TokenArgs args);

// A new order opens with its table's lock: no other terminal (or waiter)
// opens or edits an order there meanwhile. The lock of `input`'s table (a
// dine-in order's) is taken before `open()` runs the
// command's locked operation, let go again when that fails, and given the
// opened order (`order_id_of` its result) when it succeeds. A refusal of the
// lock is take_table_for_order's. Opening the order is the act a take-over
// of the bare table may wait for (commands/kit/take_overs.hpp).
template <class Open, class OrderIdOf>
auto opening_at_table(CommandContext& ctx, const models::CreateOrderInput& input, Open&& open,
                      OrderIdOf&& order_id_of) -> decltype(open()) {
  const std::optional<std::string> table = input.order_type == "dine_in" ? input.table_number : std::nullopt;
  if (!table) return open();
  const commands::TakeOverWait wait(*ctx.db, ctx.services, *table);
  auto opened = [&]() -> decltype(open()) {
    const bool taken = TRY(commands::take_table_for_order(*ctx.db, ctx.services, *table));
    auto made = open();
    if (!made && taken) commands::release_table_lock(ctx.services, *table, false);
    return made;
  }();
  wait.settle(opened ? commands::ActOutcome::stood : commands::ActOutcome::refused);
  if (opened) commands::attach_order_to_table(ctx.services, *table, order_id_of(*opened));
  return opened;
}

// The rows of orders (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::orders
