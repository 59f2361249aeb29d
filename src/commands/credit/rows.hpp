#pragma once
// The rows of customer credit in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/credit/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::credit {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 19 Customers, credit and loyalty
      command<AdjustCreditBalanceArgs, &adjust_credit_balance_command>("adjust_credit_balance", 19, Mode::task, needs("settings:edit_billing")),
      command<CheckCreditEligibilityArgs, &check_credit_eligibility_command>("check_credit_eligibility", 19, Mode::task),
      command<CustomerIdArgs, &get_credit_account_summary_command>("get_credit_account_summary", 19, Mode::task),
      command<CreditReportArgs, &get_credit_report_command>("get_credit_report", 19, Mode::task),
      command<CreditStatementArgs, &get_credit_statement_command>("get_credit_statement", 19, Mode::task),
      command<CreditTransactionsArgs, &get_credit_transactions_command>("get_credit_transactions", 19, Mode::task),
      command<OutstandingAccountsArgs, &get_outstanding_accounts_command>("get_outstanding_accounts", 19, Mode::task),
      command<RecordCreditPaymentArgs, &record_credit_payment_command>("record_credit_payment", 19, Mode::task, needs("payment:process")),
      command<UpdateCustomerCreditSettingsArgs, &update_customer_credit_settings_command>("update_customer_credit_settings", 19, Mode::task, needs("settings:edit_billing")),
      command<VoidCreditTransactionArgs, &void_credit_transaction_command>("void_credit_transaction", 19, Mode::task, needs("settings:edit_billing")),
  };
}();

}  // namespace tavolyn::credit
