#pragma once
// Reading the credit ledger: a customer's rows, the account summary and the
// statement of a date range. Plain reads on the caller's locked connection,
// no transaction.
//
// A row's report date is its order's business date, else the first ten
// characters of its `created_at`; date ranges compare report dates as
// "YYYY-MM-DD" texts, both ends included. Rows are always ordered by
// `created_at`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/credit/credit_ledger.hpp"
#include "models/customers/credit.hpp"

namespace tavolyn::credit {

using models::CreditAccountSummary;
using models::CreditStatement;

// Newest first, at most 100 (absent) or the given limit up to 500; a negative
// limit lists nothing. An unknown customer gives an empty list.
Result<std::vector<CreditTransaction>> get_credit_transactions(db::Connection& conn, const Services& services,
                                                               const Actor& actor, const std::string& customer_id,
                                                               const std::optional<std::string>& start_date,
                                                               const std::optional<std::string>& end_date,
                                                               std::optional<std::int32_t> limit);

// "Customer not found" for an unknown or deleted customer, or a failed read.
Result<CreditAccountSummary> get_credit_account_summary(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const std::string& customer_id);

// Also for a deleted customer. "Customer not found"; a failed read of the
// lines gives the database's text; a failed opening-balance read counts 0.
Result<CreditStatement> build_credit_statement(db::Connection& conn, const std::string& customer_id,
                                               const std::string& start_date, const std::string& end_date);

Result<CreditStatement> get_credit_statement(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& customer_id, const std::string& start_date,
                                             const std::string& end_date);

// Every customer whose balance is not zero (deleted ones too, negative
// balances too), by "oldest" last payment, "name", else balance descending;
// the limit as for the transactions.
Result<std::vector<models::OutstandingAccount>> get_outstanding_accounts(db::Connection& conn,
                                                                         const Services& services, const Actor& actor,
                                                                         const std::optional<std::string>& sort_by,
                                                                         std::optional<std::int32_t> limit);

// Sales and payments of the range, what is owed now, the ten largest debtors
// and the ageing of positive balances by each customer's first charge, with
// `today` the local "YYYY-MM-DD".
Result<models::CreditReport> build_credit_report(db::Connection& conn, const std::string& start_date,
                                                 const std::string& end_date, const std::string& today);

Result<models::CreditReport> get_credit_report(db::Connection& conn, const Services& services, const Actor& actor,
                                               const std::string& start_date, const std::string& end_date);

}  // namespace tavolyn::credit
