#pragma once
// The rows of the customer register in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/customers/commands.hpp"
#include "commands/customers/customers_args.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::customers {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 19 Customers, credit and loyalty
      command<CreateCustomerArgs, &create_customer_command>("create_customer", 19, Mode::task, needs("customer:create")),
      command<TokenIdArgs, &delete_customer_command>("delete_customer", 19, Mode::task, needs("customer:delete")),
      command<TokenIdArgs, &get_customer_command>("get_customer", 19, Mode::task),
      command<GetCustomerByPhoneArgs, &get_customer_by_phone_command>("get_customer_by_phone", 19, Mode::task),
      command<CustomerOrdersArgs, &get_customer_orders_command>("get_customer_orders", 19, Mode::task),
      command<CustomerIdArgs, &link_customer_history_command>("link_customer_history", 19, Mode::task),
      command<ListCustomersArgs, &list_customers_command>("list_customers", 19, Mode::task),
      command<ListCustomersPaginatedArgs, &list_customers_paginated_command>("list_customers_paginated", 19, Mode::task),
      command<SearchCustomersArgs, &search_customers_command>("search_customers", 19, Mode::task),
      command<UpdateCustomerArgs, &update_customer_command>("update_customer", 19, Mode::task, needs("customer:edit")),
  };
}();

}  // namespace tavolyn::customers
