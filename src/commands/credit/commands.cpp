/*
 * Connects each credit command to the operation that does its work, with no SQL or ledger rule of
 * its own. The reads pass through with_session, the payment and the settings change through
 * with_permission, and the two corrections through approved_correction, which cuts the work into
 * three stages around the PIN check. The permission codes come from kRows, the same table that
 * command_rows hands out.
 */
#include "commands/credit/commands.hpp"

#include "commands/credit/adjustments.hpp"
#include "commands/credit/credit.hpp"
#include "commands/credit/rows.hpp"
#include "commands/credit/statements.hpp"
#include "commands/kit/run.hpp"
#include "records/money.hpp"

namespace tavolyn::credit {

using namespace commands;

// The code is found in kRows by this function's own address, so the command and its table row have
// to be kept together.
Result<CreditTransaction> record_credit_payment_command(CommandContext& ctx, RecordCreditPaymentArgs args) {
  return with_permission(ctx, args.token, row_code<&record_credit_payment_command>(kRows), record_credit_payment,
                         args.input);
}

// The amount goes on as sent, without money_input, since this command only asks and books nothing.
Result<CreditEligibility> check_credit_eligibility_command(CommandContext& ctx, CheckCreditEligibilityArgs args) {
  return with_session(ctx, args.token, check_credit_eligibility, args.customer_id, args.amount);
}

// The whole record is handed on, because the operation itself has to see which optional fields
// were given.
Status update_customer_credit_settings_command(CommandContext& ctx, UpdateCustomerCreditSettingsArgs args) {
  return with_permission(ctx, args.token, row_code<&update_customer_credit_settings_command>(kRows),
                         update_customer_credit_settings, args);
}

Result<std::vector<CreditTransaction>> get_credit_transactions_command(CommandContext& ctx,
                                                                       CreditTransactionsArgs args) {
  return with_session(ctx, args.token, get_credit_transactions, args.customer_id, args.start_date, args.end_date,
                      args.limit);
}

Result<CreditAccountSummary> get_credit_account_summary_command(CommandContext& ctx, CustomerIdArgs args) {
  return with_session(ctx, args.token, get_credit_account_summary, args.customer_id);
}

Result<CreditStatement> get_credit_statement_command(CommandContext& ctx, CreditStatementArgs args) {
  return with_session(ctx, args.token, get_credit_statement, args.customer_id, args.start_date, args.end_date);
}

Result<std::vector<models::OutstandingAccount>> get_outstanding_accounts_command(CommandContext& ctx,
                                                                                 OutstandingAccountsArgs args) {
  return with_session(ctx, args.token, get_outstanding_accounts, args.sort_by, args.limit);
}

Result<models::CreditReport> get_credit_report_command(CommandContext& ctx, CreditReportArgs args) {
  return with_session(ctx, args.token, get_credit_report, args.start_date, args.end_date);
}

namespace {

// Both corrections: the key and the PIN read under the lock, the bcrypt check
// without it, and the booking under the lock again; `code` is the
// correction's row's.
template <class Args, class Book>
Result<CreditTransaction> approved_correction(CommandContext& ctx, RowCode code, const Args& args, Book book) {
  // Only the CreditApproval passes from stage to stage. The lock is given up in the middle, so no
  // balance or ledger row is carried over from the first stage.
  return run_staged(
      ctx, Permitted{args.token, code},
      [&](db::Connection& conn, const Services& s, const Actor&) {
        return approve_credit_correction(conn, s, args.idempotency_key, args.manager_pin);
      },
      verify_credit_approval,
      [&](db::Connection& conn, const Services& s, const Actor& actor, CreditApproval&& approval) {
        return book(conn, s, actor, args, std::move(approval));
      });
}

}  // namespace

Result<CreditTransaction> adjust_credit_balance_command(CommandContext& ctx, AdjustCreditBalanceArgs args) {
  // Refused before a manager PIN is spent on it.
  TRY(commands::money_input(args.amount, "Adjustment amount"));
  // Only the refusal of the check above is used: the value it returns is dropped, and args goes on
  // unchanged.
  return approved_correction(ctx, row_code<&adjust_credit_balance_command>(kRows), args, adjust_credit_balance);
}

// Takes no amount from the caller, so there is no bound to check ahead of the PIN.
Result<CreditTransaction> void_credit_transaction_command(CommandContext& ctx, VoidCreditTransactionArgs args) {
  return approved_correction(ctx, row_code<&void_credit_transaction_command>(kRows), args, void_credit_transaction);
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::credit
