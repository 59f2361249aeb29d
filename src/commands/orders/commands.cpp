#include "commands/orders/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "commands/orders/orders.hpp"
#include "commands/orders/rows.hpp"

namespace tavolyn::orders {

using namespace commands;

// A table that runs an order takes no second one, whoever holds its lock:
// the caller goes on with that order (create_order refuses the second where
// it writes).
Result<Order> create_order_command(CommandContext& ctx, CreateOrderArgs args) {
  return opening_at_table(
      ctx, args.input,
      [&] { return with_permission(ctx, args.token, row_code<&create_order_command>(kRows), create_order, args.input); },
      [](const Order& order) { return order.id; });
}

Result<OrderItem> add_order_item_command(CommandContext& ctx, AddOrderItemArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<OrderItem> {
    TRY(check_order_item_input(args.input));
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_permission(ctx, args.token, row_code<&add_order_item_command>(kRows), add_order_item, args.order_id,
                           args.input);
  });
}

// The reprints go to the printers with no lock held.
Result<Order> update_order_command(CommandContext& ctx, UpdateOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.id, [&]() -> Result<Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.id));
    return run_staged(
        ctx, Permitted{args.token, row_code<&update_order_command>(kRows)},
        [&](db::Connection& conn, const Services& s, const Actor& actor) {
          return update_order(conn, s, actor, args.id, args.input);
        },
        [&](EditedOrder& edited) { send_reprints(ctx.services.printer_driver(), edited); },
        [](db::Connection&, const Services&, const Actor&, EditedOrder&& edited) {
          return Result<Order>(std::move(edited.order));
        });
  });
}

Result<Order> redeem_order_points_command(CommandContext& ctx, RedeemOrderPointsArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_permission(ctx, args.token, row_code<&redeem_order_points_command>(kRows), redeem_order_points,
                           std::string_view(args.order_id), args.points);
  });
}

Result<Order> get_order_command(CommandContext& ctx, GetOrderArgs args) {
  return with_session(ctx, args.token, get_order, args.id);
}

Result<std::vector<OrderItemView>> get_order_items_command(CommandContext& ctx, OrderIdArgs args) {
  return with_session(ctx, args.token, get_order_items, args.order_id);
}

Result<std::vector<Order>> list_orders_command(CommandContext& ctx, ListOrdersArgs args) {
  return with_session(ctx, args.token, list_orders, args.status, args.limit);
}

Result<std::optional<std::string>> get_item_kot_status_command(CommandContext& ctx, GetItemKotStatusArgs args) {
  return with_session(ctx, args.token, get_item_kot_status, args.order_item_id);
}

Result<std::int32_t> get_open_order_count_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_open_order_count);
}

Result<Order> mark_order_picked_up_command(CommandContext& ctx, OrderIdArgs args) {
  return with_session(ctx, args.token, mark_order_picked_up, args.order_id);
}

Result<std::vector<Order>> list_pending_cod_orders_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, list_pending_cod_orders);
}

Result<std::vector<Order>> list_aging_cod_orders_command(CommandContext& ctx, ListAgingCodOrdersArgs args) {
  return with_session(ctx, args.token, list_aging_cod_orders, args.threshold_minutes);
}

Result<std::vector<Order>> list_needs_repayment_orders_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, list_needs_repayment_orders);
}

Result<std::vector<Order>> list_ready_for_pickup_orders_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, list_ready_for_pickup_orders);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::orders
