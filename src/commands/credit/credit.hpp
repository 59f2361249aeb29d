#pragma once
// The credit commands' operations: paying down a customer's balance and
// asking whether a bill may go on credit. Both run on the caller's locked
// connection; the payment opens its own immediate transaction (row, balance
// and audit entry commit together or not at all) and announces
// "credit_payment_recorded" to the other terminals through the services,
// which hold it until the lock is released.

#include <string_view>

#include "commands/credit/credit_ledger.hpp"
#include "commands/credit/credit_args.hpp"
#include "models/customers/credit.hpp"

namespace tavolyn::credit {

using models::CreditEligibility;

// A repeated idempotency key returns the stored row and writes nothing.
// The amount is taken in whole paise (records/money.hpp), and may be at
// most the balance owed.
// Errors in order: the bound of money_input, "Payment amount must be positive", "Idempotency key is
// required", the database's text for BEGIN, the rate limit, "Customer not
// found", "Payment amount (A) exceeds outstanding balance (B)", "Failed to
// record credit payment: ", "Failed to update customer balance: ",
// "Audit log failed: " + cause, the commit's text.
Result<CreditTransaction> record_credit_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                                const commands::RecordCreditPaymentInput& input);

// Reads only. Every refusal (a missing or deleted customer included) is an
// answer with `eligible` false and a reason, never an error.
Result<CreditEligibility> check_credit_eligibility(db::Connection& conn, const Services& services,
                                                   const Actor& actor, std::string_view customer_id, double amount);

// Writes the customer's own limit and switch (no ledger row, no balance).
// "Credit limit cannot be negative" before anything is written; "Failed to
// update customer credit settings: " + cause. Nothing given: nothing written
// or audited. An unknown id changes nothing and still succeeds, audited.
Status update_customer_credit_settings(db::Connection& conn, const Services& services, const Actor& actor,
                                       const commands::UpdateCustomerCreditSettingsArgs& args);

}  // namespace tavolyn::credit
