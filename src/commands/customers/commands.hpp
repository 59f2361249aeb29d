#pragma once
// The customer register's commands as the command table calls them: each is
// one call of a helper of commands/kit/run.hpp.

#include <optional>
#include <span>
#include <vector>

#include "commands/customers/customers_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "common/result.hpp"
#include "models/customers/customer.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::customers {

using commands::CommandContext;

Result<models::Customer> create_customer_command(CommandContext& ctx, commands::CreateCustomerArgs args);
Result<models::Customer> update_customer_command(CommandContext& ctx, commands::UpdateCustomerArgs args);
Status delete_customer_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::Customer> get_customer_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<std::optional<models::Customer>> get_customer_by_phone_command(CommandContext& ctx,
                                                                      commands::GetCustomerByPhoneArgs args);
Result<std::vector<models::CustomerSummary>> search_customers_command(CommandContext& ctx,
                                                                      commands::SearchCustomersArgs args);
Result<std::vector<models::Customer>> list_customers_command(CommandContext& ctx, commands::ListCustomersArgs args);
Result<models::CustomerPage> list_customers_paginated_command(CommandContext& ctx,
                                                              commands::ListCustomersPaginatedArgs args);

Result<std::vector<models::CustomerOrderSummary>> get_customer_orders_command(CommandContext& ctx,
                                                                              commands::CustomerOrdersArgs args);
Result<std::int32_t> link_customer_history_command(CommandContext& ctx, commands::CustomerIdArgs args);

// The rows of the customer register (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::customers
