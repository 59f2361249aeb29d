/*
 * Holds plain records that carry a command's input to its operation, tying each field to the
 * camelCase name that callers send. The operations do the checking: amounts, dates and keys are
 * stored here as they come. A std::optional field lets the operation tell a value that was not
 * given from one that was. Renaming a member stays inside the program, whereas changing one of the
 * quoted names changes what callers must send.
 */
#pragma once
// Argument records of the credit commands (the customers' running accounts),
// and the parameters of those commands that take them. Each record is
// declared once; its object and array forms are read from that declaration
// (json/record.hpp). A command that names only a customer takes
// CustomerIdArgs (commands/customers/customers_args.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// Has no token of its own: RecordCreditPaymentArgs wraps it, and the command reads args.token and
// args.input.
struct RecordCreditPaymentInput {
  std::string customer_id;
  // A positive sum; record_credit_payment negates it for the ledger row.
  double amount = 0;
  std::string payment_method;
  // Reference and notes are copied to the ledger row as given, and stay empty there when left out.
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  // Trimmed before use and refused when nothing is left.
  std::string idempotency_key;
};
// As a template it is instantiated only where the record's description is asked for. The using
// directive inside the body keeps the json names out of the files that include this header.
template <class = void>
constexpr auto json_record(std::type_identity<RecordCreditPaymentInput>) {
  using namespace tavolyn::json;
  return record<RecordCreditPaymentInput>("RecordCreditPaymentInput",
      field("customerId", &RecordCreditPaymentInput::customer_id),
      field("amount", &RecordCreditPaymentInput::amount),
      field("paymentMethod", &RecordCreditPaymentInput::payment_method),
      field("referenceNumber", &RecordCreditPaymentInput::reference_number),
      field("notes", &RecordCreditPaymentInput::notes),
      field("idempotencyKey", &RecordCreditPaymentInput::idempotency_key));
}

struct CheckCreditEligibilityArgs {
  std::string token;
  std::string customer_id;
  // Compared with the available credit as sent, without rounding.
  double amount = 0;
  // Has to stand below the fields: the initializer of a static member sees only the members
  // declared above it. The same holds for the other kParams in this file.
  static constexpr auto kParams = std::tuple{param("token", &CheckCreditEligibilityArgs::token),
                                             param("customerId", &CheckCreditEligibilityArgs::customer_id),
                                             param("amount", &CheckCreditEligibilityArgs::amount)};
};

// `useDefaultLimit` true puts the customer back on the restaurant's default
// limit (the column becomes NULL) and wins over a `creditLimit` sent with it.
struct UpdateCustomerCreditSettingsArgs {
  std::string token;
  std::string customer_id;
  // Below 0 is refused, unless use_default_limit is true; 0 itself is accepted as a limit.
  std::optional<double> credit_limit;
  // Has three states: on, off, or left out, which leaves the switch out of the change.
  std::optional<bool> credit_enabled;
  // Only true has an effect; false is treated like a missing value.
  std::optional<bool> use_default_limit;
  static constexpr auto kParams = std::tuple{param("token", &UpdateCustomerCreditSettingsArgs::token),
                                             param("customerId", &UpdateCustomerCreditSettingsArgs::customer_id),
                                             param("creditLimit", &UpdateCustomerCreditSettingsArgs::credit_limit),
                                             param("creditEnabled", &UpdateCustomerCreditSettingsArgs::credit_enabled),
                                             param("useDefaultLimit", &UpdateCustomerCreditSettingsArgs::use_default_limit)};
};

struct CreditTransactionsArgs {
  std::string token;
  std::string customer_id;
  // Dates and limit left out reach get_credit_transactions as empty optionals; no default is
  // filled in on the way.
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{param("token", &CreditTransactionsArgs::token),
                                             param("customerId", &CreditTransactionsArgs::customer_id),
                                             param("startDate", &CreditTransactionsArgs::start_date),
                                             param("endDate", &CreditTransactionsArgs::end_date),
                                             param("limit", &CreditTransactionsArgs::limit)};
};

struct CreditStatementArgs {
  std::string token;
  std::string customer_id;
  // Both ends of the period are plain strings, so the record itself cannot say that one was left
  // out.
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams = std::tuple{param("token", &CreditStatementArgs::token),
                                             param("customerId", &CreditStatementArgs::customer_id),
                                             param("startDate", &CreditStatementArgs::start_date),
                                             param("endDate", &CreditStatementArgs::end_date)};
};

struct OutstandingAccountsArgs {
  std::string token;
  // Free text at this point; neither the record nor the command checks it before
  // get_outstanding_accounts.
  std::optional<std::string> sort_by;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{param("token", &OutstandingAccountsArgs::token),
                                             param("sortBy", &OutstandingAccountsArgs::sort_by),
                                             param("limit", &OutstandingAccountsArgs::limit)};
};

// Shares the two dates of CreditStatementArgs but names no customer.
struct CreditReportArgs {
  std::string token;
  std::string start_date;
  std::string end_date;
  static constexpr auto kParams = std::tuple{param("token", &CreditReportArgs::token),
                                             param("startDate", &CreditReportArgs::start_date),
                                             param("endDate", &CreditReportArgs::end_date)};
};

// A manager-approved correction of a customer's balance: positive raises
// what the customer owes, negative lowers it.
struct AdjustCreditBalanceArgs {
  std::string token;
  std::string customer_id;
  // Goes through money_input before the manager PIN is looked at, so an amount out of bounds costs
  // no PIN check.
  double amount = 0;
  std::optional<std::string> notes;
  // Separate from the token: the token stands for the session of the caller, while the PIN brings
  // a manager's approval for this one correction.
  std::string manager_pin;
  std::string idempotency_key;
  static constexpr auto kParams = std::tuple{param("token", &AdjustCreditBalanceArgs::token),
                                             param("customerId", &AdjustCreditBalanceArgs::customer_id),
                                             param("amount", &AdjustCreditBalanceArgs::amount),
                                             param("notes", &AdjustCreditBalanceArgs::notes),
                                             param("managerPin", &AdjustCreditBalanceArgs::manager_pin),
                                             param("idempotencyKey", &AdjustCreditBalanceArgs::idempotency_key)};
};

// Cancels one ledger row by its opposite; `redirectCustomerId` books the
// voided amount to another customer in the same transaction.
struct VoidCreditTransactionArgs {
  std::string token;
  // Names the ledger row to cancel. Customer and amount have no field here, as they belong to that
  // row.
  std::string transaction_id;
  std::string manager_pin;
  std::optional<std::string> reason;
  // Left out, the row is only voided. Naming the customer of the voided row is refused, and the
  // void is then not kept either.
  std::optional<std::string> redirect_customer_id;
  std::string idempotency_key;
  static constexpr auto kParams =
      std::tuple{param("token", &VoidCreditTransactionArgs::token),
                 param("transactionId", &VoidCreditTransactionArgs::transaction_id),
                 param("managerPin", &VoidCreditTransactionArgs::manager_pin),
                 param("reason", &VoidCreditTransactionArgs::reason),
                 param("redirectCustomerId", &VoidCreditTransactionArgs::redirect_customer_id),
                 param("idempotencyKey", &VoidCreditTransactionArgs::idempotency_key)};
};

using RecordCreditPaymentArgs = TokenInputArgs<RecordCreditPaymentInput>;

}  // namespace tavolyn::commands
