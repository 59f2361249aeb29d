#pragma once
// Booking a bill on a customer's credit account: one "charge" row of
// `credit_transactions` per order, the customer's balance raised by the
// amount, and an audit entry. Runs on the caller's connection inside the
// caller's open transaction; the caller rolls back on an error, so a refused
// or failed charge leaves neither the row, the balance nor the audit entry.

#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::customers {

struct CreditCharge {
  std::string customer_id;
  std::string order_id;
  double amount = 0;
  std::string user_id;
  std::string username;
  std::optional<std::string> terminal_id;
  std::optional<std::string> notes;
};

// Refusals: "Customer not found for credit charge: " + text (also an
// inactive customer), "Credit payments are not enabled. Enable in Settings.",
// "Credit is disabled for this customer", "Credit limit exceeded. Available:
// A, requested: R. Balance may have changed from another terminal.", "Credit
// charge already recorded for this order (duplicate)". Failures: "Failed to
// record credit charge: ", "Failed to update customer credit balance: ",
// "Audit log failed: " + the cause.
Status record_credit_charge(db::Connection& conn, const commands::Services& services, const CreditCharge& charge);

inline constexpr const char* kNoCreditCharge = "NO_CREDIT_CHARGE";

struct CreditReversal {
  std::string order_id;
  double amount = 0;
  std::string user_id;
  std::string username;
  std::optional<std::string> terminal_id;
  std::optional<std::string> reference;  // a credit note number
  std::optional<std::string> payment_id;
};

// Gives back a charged amount: a "reversal" row (negative amount) with the
// key "reversal:" + order + ":" + payment + ":" + customer, the balance
// lowered (it may go below 0: the customer is then owed money) and an audit
// entry "credit_reversal". A reversal already recorded under the key succeeds
// without writing. kNoCreditCharge when the order has no charge; otherwise
// "Customer not found for credit reversal: ", "Failed to record credit
// reversal: ", "Failed to update customer credit balance: ", "Audit log
// failed: " + the cause.
Status reverse_credit_charge(db::Connection& conn, const commands::Services& services, const CreditReversal& r);

}  // namespace tavolyn::customers
