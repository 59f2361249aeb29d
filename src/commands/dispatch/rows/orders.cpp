// The command table's rows of orders.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/dispatch/handlers.hpp"
#include "commands/orders/orders_args.hpp"
#include "commands/orders/commands.hpp"

namespace tavolyn::commands::rows {
namespace {

// Registers thirteen commands of the orders namespace, seven of them through read_command. Reading
// and mode are separate choices: get_open_order_count is a read_command with Mode::task, while the
// other six reads are Mode::sync. In the other direction, get_item_kot_status and
// list_aging_cod_orders are Mode::sync but use command, so they aren't marked as reads.
constexpr CommandRow kRows[] = {
    // 9 Orders
    command<AddOrderItemArgs, &orders::add_order_item_command>("add_order_item", 9, Mode::task),
    command<CreateOrderArgs, &orders::create_order_command>("create_order", 9, Mode::task),
    command<GetItemKotStatusArgs, &orders::get_item_kot_status_command>("get_item_kot_status", 9, Mode::sync),
    read_command<TokenArgs, &orders::get_open_order_count_command>("get_open_order_count", 9, Mode::task),
    read_command<GetOrderArgs, &orders::get_order_command>("get_order", 9, Mode::sync),
    read_command<OrderIdArgs, &orders::get_order_items_command>("get_order_items", 9, Mode::sync),
    command<ListAgingCodOrdersArgs, &orders::list_aging_cod_orders_command>("list_aging_cod_orders", 9, Mode::sync),
    read_command<TokenArgs, &orders::list_needs_repayment_orders_command>("list_needs_repayment_orders", 9, Mode::sync),
    read_command<ListOrdersArgs, &orders::list_orders_command>("list_orders", 9, Mode::sync),
    read_command<TokenArgs, &orders::list_pending_cod_orders_command>("list_pending_cod_orders", 9, Mode::sync),
    read_command<TokenArgs, &orders::list_ready_for_pickup_orders_command>("list_ready_for_pickup_orders", 9, Mode::sync),
    command<OrderIdArgs, &orders::mark_order_picked_up_command>("mark_order_picked_up", 9, Mode::task),
    command<UpdateOrderArgs, &orders::update_order_command>("update_order", 9, Mode::task),
};

}  // namespace

// Returning kRows converts the array to a span of a pointer and a length, so a call costs the same
// however many rows there are.
std::span<const CommandRow> orders() { return kRows; }

}  // namespace tavolyn::commands::rows
