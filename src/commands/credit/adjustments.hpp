#pragma once
// Manager-approved corrections of a credit account: an adjustment books a
// signed amount, a void books the opposite of an earlier row and may move
// the voided amount to another customer. Both only append ledger rows, each
// writes its rows, the balances and the audit entries in one immediate
// transaction, and a repeated idempotency key answers with the stored row.
//
// Each command runs in three steps (commands/kit/run.hpp): under the lock the
// key is checked and the manager PIN read, the bcrypt check runs without the
// lock, and the booking runs under the lock again.

#include <string>

#include "commands/auth/manager_pin.hpp"
#include "commands/credit/credit_ledger.hpp"
#include "commands/credit/credit_args.hpp"

namespace tavolyn::credit {

struct CreditApproval {
  std::string key;  // the trimmed idempotency key
  auth::ManagerPinCheck pin_check;
};
// "Idempotency key is required" (before the PIN is looked at), then the
// manager-PIN check's refusals.
Result<CreditApproval> approve_credit_correction(db::Connection& conn, const Services& services,
                                                 std::string_view idempotency_key, std::string_view manager_pin);
// The bcrypt step, without the lock.
void verify_credit_approval(CreditApproval& approval);

// "Adjustment would exceed credit limit (L). Current balance: B, adjusted
// would be: A" when `adjusted` passes the customer's limit + 0.01.
Status check_adjustment_within_limit(db::Connection& conn, std::string_view customer_id, double current,
                                     double adjusted);

// Errors in order: the PIN's outcome, the bound of commands::money_input ("Adjustment amount"), BEGIN's text, the rate limit, "Customer
// not found", the limit, "Failed to record credit adjustment: ", "Failed to
// update customer balance: ", "Audit log failed: " + cause, the commit's text.
Result<CreditTransaction> adjust_credit_balance(db::Connection& conn, const Services& services, const Actor& actor,
                                                const commands::AdjustCreditBalanceArgs& args,
                                                CreditApproval&& approval);

// A row counts as voided when a void row's note starts with
// "[void_of:" + its id + "]". Errors in order: the PIN's outcome, BEGIN's
// text, "Transaction not found", "Cannot void a void transaction", "This
// transaction has already been voided", "Original customer not found",
// "Failed to create void transaction: ", "Failed to update customer
// balance: ", "Audit log failed: ", "Cannot redirect to the same customer",
// "Redirect customer not found", "Failed to create redirect transaction: ",
// "Failed to update redirect customer balance: ", the commit's text. Any
// failure leaves nothing written. The result is the void row.
Result<CreditTransaction> void_credit_transaction(db::Connection& conn, const Services& services, const Actor& actor,
                                                  const commands::VoidCreditTransactionArgs& args,
                                                  CreditApproval&& approval);

// "[void_of:<id>]", the head of every void row's note.
std::string void_note_head(std::string_view transaction_id);

// Inside the caller's transaction, once a credit note is voided: the reversal
// that the note booked against the order's credit charge (the key that
// reverse_credit_charge wrote with the note's id) is voided as any ledger row
// is, so that the customer owes that part of the bill again. Nothing is
// written when the note reversed no credit, or when its reversal is voided
// already. Errors: "Failed to create void transaction: ", "Failed to update
// customer balance: ", "Audit log failed: " + cause.
Status void_credit_reversal_of_note(db::Connection& conn, const Services& services, const Actor& actor,
                                    std::string_view order_id, std::string_view credit_note_id,
                                    std::string_view credit_note_number);

}  // namespace tavolyn::credit
