/*
 * Declares the entry points of customer credit. Each command takes the context and one argument
 * record by value and answers with a Result or a Status, so a refusal comes back as a value. The
 * commands that change something are guarded by a permission, while the reads ask for a session
 * only.
 */
#pragma once
// The credit commands as the command table calls them.

#include "commands/credit/credit_args.hpp"
#include "commands/customers/customers_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include <span>
#include <vector>

#include "common/result.hpp"
#include "models/customers/credit.hpp"

namespace tavolyn::credit {

using commands::CommandContext;

// Guarded by "payment:process", the catalogue's right to take any payment.
Result<models::CreditTransaction> record_credit_payment_command(CommandContext& ctx,
                                                                commands::RecordCreditPaymentArgs args);
// Credit refused to the customer is a normal answer with a reason in it, not an error.
Result<models::CreditEligibility> check_credit_eligibility_command(CommandContext& ctx,
                                                                   commands::CheckCreditEligibilityArgs args);

Status update_customer_credit_settings_command(CommandContext& ctx, commands::UpdateCustomerCreditSettingsArgs args);

// Dates and limit may be left out here, unlike the dates of the statement and the report.
Result<std::vector<models::CreditTransaction>> get_credit_transactions_command(CommandContext& ctx,
                                                                               commands::CreditTransactionsArgs args);
Result<models::CreditAccountSummary> get_credit_account_summary_command(CommandContext& ctx,
                                                                        commands::CustomerIdArgs args);
Result<models::CreditStatement> get_credit_statement_command(CommandContext& ctx, commands::CreditStatementArgs args);

Result<std::vector<models::OutstandingAccount>> get_outstanding_accounts_command(
    CommandContext& ctx, commands::OutstandingAccountsArgs args);
// Both need "settings:edit_billing" and the manager PIN.
Result<models::CreditTransaction> adjust_credit_balance_command(CommandContext& ctx,
                                                                commands::AdjustCreditBalanceArgs args);
// Answers with the void row, also when the voided amount moves to another customer.
Result<models::CreditTransaction> void_credit_transaction_command(CommandContext& ctx,
                                                                  commands::VoidCreditTransactionArgs args);

// Covers a period and names no customer.
Result<models::CreditReport> get_credit_report_command(CommandContext& ctx, commands::CreditReportArgs args);

// The rows of customer credit (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::credit
