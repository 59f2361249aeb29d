#include "commands/customers/commands.hpp"

#include "commands/customers/customers.hpp"
#include "commands/customers/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::customers {

using namespace commands;

Result<Customer> create_customer_command(CommandContext& ctx, CreateCustomerArgs args) {
  return with_permission(ctx, args.token, row_code<&create_customer_command>(kRows), create_customer, args.input);
}

Result<Customer> update_customer_command(CommandContext& ctx, UpdateCustomerArgs args) {
  return with_permission(ctx, args.token, row_code<&update_customer_command>(kRows), update_customer, args.id,
                         args.input);
}

Status delete_customer_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_customer_command>(kRows), delete_customer, args.id);
}

Result<Customer> get_customer_command(CommandContext& ctx, TokenIdArgs args) {
  return with_session(ctx, args.token, get_customer, args.id);
}

Result<std::optional<Customer>> get_customer_by_phone_command(CommandContext& ctx, GetCustomerByPhoneArgs args) {
  return with_session(ctx, args.token, get_customer_by_phone, args.phone);
}

Result<std::vector<CustomerSummary>> search_customers_command(CommandContext& ctx, SearchCustomersArgs args) {
  return with_session(ctx, args.token, search_customers, args.query);
}

Result<std::vector<Customer>> list_customers_command(CommandContext& ctx, ListCustomersArgs args) {
  return with_session(ctx, args.token, list_customers, args.filter);
}

Result<CustomerPage> list_customers_paginated_command(CommandContext& ctx, ListCustomersPaginatedArgs args) {
  return with_session(ctx, args.token, list_customers_paginated, args.input);
}

Result<std::vector<models::CustomerOrderSummary>> get_customer_orders_command(CommandContext& ctx,
                                                                              CustomerOrdersArgs args) {
  return with_session(ctx, args.token, get_customer_orders, args.customer_id, args.limit);
}

Result<std::int32_t> link_customer_history_command(CommandContext& ctx, CustomerIdArgs args) {
  return with_session(ctx, args.token, link_customer_history, args.customer_id);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::customers
