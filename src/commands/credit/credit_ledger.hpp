#pragma once
// The credit ledger ("khata"): `credit_transactions`, one appended row per
// movement of a customer's `credit_balance`, never changed afterwards. A
// row's `amount` is the signed change of what the customer owes and its
// `balance_after` the balance right after it; every writer inserts the row
// and sets the customer's balance to that `balance_after` in the same
// transaction, so the balance always equals the newest row's `balance_after`
// and the sum of the amounts.
//
// The operations here run on the caller's locked connection and inside the
// caller's transaction: they never begin, commit or roll back. A failure may
// leave the row or the balance written; the caller rolls back what it gives
// up. Amounts are rounded to 2 decimals (halves away from zero) before they
// are stored or compared; limits allow a tolerance of 0.01. Log lines go to
// `tavolyn_lib::commands::credit`.

#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/credit.hpp"

namespace tavolyn::credit {

using commands::Actor;
using commands::Services;
using models::CreditTransaction;

inline constexpr double kCreditTolerance = 0.01;
inline constexpr double kFallbackCreditLimit = 5000.0;
inline constexpr int kRateLimitSeconds = 5;

// Halves away from zero.
double round2(double value);
// "%.2f".
std::string two_decimals(double value);

// The 14 stored columns, for reads by `read_credit_transaction_row`.
inline constexpr const char* kCreditTransactionColumns =
    "id, customer_id, transaction_type, amount, balance_after, order_id, payment_method, reference_number, notes, "
    "idempotency_key, created_by, created_by_name, terminal_id, created_at";

// One ledger row by its columns' names; with `with_order_number` a column
// `order_number` holds the order's number. An integer amount reads as a number; a NULL in a
// required column fails.
db::DbResult<CreditTransaction> read_credit_transaction_row(const db::Row& row, bool with_order_number);

// The active customer's account with the restaurant's switch and default
// limit, read in one query; none when no active customer has the id.
struct CreditStanding {
  double balance = 0;                       // as stored, NULL as 0
  std::optional<double> own_limit;          // NULL: the default applies
  double default_limit = kFallbackCreditLimit;
  bool customer_enabled = true;             // the customer's switch is 1
  bool restaurant_enabled = false;          // the setting is 1
  double limit() const { return own_limit ? *own_limit : default_limit; }
  double available() const { return round2(limit() - balance); }
};
db::DbResult<CreditStanding> read_credit_standing(db::Connection& conn, std::string_view customer_id);

// The current local time as the ledger writes it (RFC 3339 with the offset).
std::string ledger_timestamp(const Services& services);

struct CreditCharge {
  std::string customer_id;
  std::string order_id;
  double amount = 0;  // positive; the caller refuses anything else
  std::optional<std::string> notes;
};
// Books a bill paid on credit: key "charge:" + order + ":" + customer.
// Errors: "Customer not found for credit charge: " + cause, "Credit payments
// are not enabled. Enable in Settings.", "Credit is disabled for this
// customer", "Credit limit exceeded. Available: A, requested: R. Balance may
// have changed from another terminal.", "Credit charge already recorded for
// this order (duplicate)", "Failed to record credit charge: ",
// "Failed to update customer credit balance: ", "Audit log failed: " + cause.
Status record_credit_charge(db::Connection& conn, const Services& services, const Actor& actor,
                            const CreditCharge& charge);

// Books the reversal of (part of) an order's credit charge for the order's
// charged customer, at most once per key "reversal:" + order [+ ":" + credit
// note number] [+ ":" + payment id] + ":" + customer; a repeated call
// succeeds without writing. The balance may go below 0 (logged); what the
// order's reversals take back stays within its charges
// (records/credit/ledger_rules.hpp). The caller refunds or cancels a credit
// payment, so an order with no charge row here is one whose charge has not
// arrived yet: "The credit charge of order <number> has not reached this
// terminal yet, so the credit cannot be taken back here. Try again in a
// moment."; else "Customer not found for credit reversal: ", "Failed to
// record credit reversal: ", "Failed to update customer credit balance: ",
// "Order <id>: " + the reversal rule's fault, "Audit log failed: " + cause.
Status reverse_credit_charge(db::Connection& conn, const Services& services, const Actor& actor,
                             std::string_view order_id, double amount,
                             const std::optional<std::string>& credit_note_number,
                             const std::optional<std::string>& payment_id);

// One ledger row as written; `terminal_id` and the acting user come from the
// connection and the actor.
struct LedgerRow {
  std::string id;
  std::string customer_id;
  std::string type;
  double amount = 0;
  double balance_after = 0;
  std::optional<std::string> order_id = std::nullopt;
  std::optional<std::string> payment_method = std::nullopt;
  std::optional<std::string> reference_number = std::nullopt;
  std::optional<std::string> notes = std::nullopt;
  std::optional<std::string> idempotency_key = std::nullopt;
  std::string created_at;
};
// The insert alone; the error is the database's text.
db::DbResult<void> insert_ledger_row(db::Connection& conn, const Actor& actor, const LedgerRow& row);
// The customer's balance and `updated_at` after the row; the database's text.
Status apply_ledger_row(db::Connection& conn, const LedgerRow& row);
// Both of the above; a failure reads the given prefix + the database's text.
Status book_ledger_row(db::Connection& conn, const Actor& actor, const LedgerRow& row,
                       std::string_view insert_failure,
                       std::string_view balance_failure);
// The record of a row just written by `actor` (no order number).
CreditTransaction written_transaction(db::Connection& conn, const Actor& actor, const LedgerRow& row);

// A compact JSON object for audit details, keys in the order added; numbers
// in their shortest exact form with whole values as 250.0.
class AuditDetails {
 public:
  AuditDetails& number(std::string_view key, double value);
  AuditDetails& text(std::string_view key, std::string_view value);
  AuditDetails& optional_text(std::string_view key, const std::optional<std::string>& value);  // null when none
  // The shortest exact form without a forced fraction: 250, 99.5.
  AuditDetails& plain_number(std::string_view key, double value);
  std::string str() const { return body_ + "}"; }

 private:
  void key(std::string_view key);
  std::string body_ = "{";
};
// Appends an audit entry of entity type "credit_transactions"; a failure
// reads "Audit log failed: " + cause.
Status audit_credit(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
                    std::string entity_id, std::string details, std::optional<std::string> terminal_id);

// Refuses a second row of `type` for the customer within 5 seconds; a failed
// query lets the write through.
Status check_credit_rate_limit(db::Connection& conn, const Services& services, std::string_view customer_id,
                               std::string_view type);

// The row that carries this idempotency key; none also when the read fails.
std::optional<CreditTransaction> find_by_idempotency_key(db::Connection& conn, std::string_view key);

}  // namespace tavolyn::credit
