/*
 * Defines what the credit commands store and return, and how each record maps to JSON.
 * CreditTransaction is the one record with table columns; the statement, report, eligibility and
 * account records are assembled by other code and only written out under their keys. Each struct
 * has a json_record overload selected by its type, and nested lists such as the statement's
 * entries rely on the overload of their element type. The structs compute nothing, so derived
 * figures are only as current as the code that filled them.
 */
#pragma once
// Customer credit: the ledger row of `credit_transactions` and the results of
// the credit commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct CreditTransaction {
  std::string id;
  std::string customer_id;
  std::string transaction_type;  // "charge", "payment", "adjustment", "void" or "reversal"
  // From a balance of 500, a payment of 200 is held as amount -200 with balance_after 300. Code
  // that adds up rows must keep the sign and not subtract payments a second time.
  double amount = 0;             // signed change of the balance
  double balance_after = 0;
  // Optional because a row such as a payment need not belong to an order; order_number depends on
  // this link.
  std::optional<std::string> order_id;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> notes;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> created_by;
  std::optional<std::string> created_by_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
  // The linked order's number, found through the orders when listing; never
  // stored with the row. Null where there is none, also on the row a write
  // returns: the record always has its 15 keys.
  std::optional<std::string> order_number;
};

// Taking std::type_identity lets the overload be chosen without building a record, and lookup goes
// through the record's namespace, so the function must stay beside its struct. As a template, its
// body is compiled only when used.
template <class = void>
constexpr auto json_record(std::type_identity<CreditTransaction>) {
  using namespace json;
  using T = CreditTransaction;
  // The first fourteen fields have a column and orderNumber does not, so reading a bare ledger row
  // leaves it null. Giving it a column would make the mapping expect one that the table does not
  // store.
  return record<T>("CreditTransaction",
      field("id", &T::id).column("id"),
      field("customerId", &T::customer_id).column("customer_id"),
      field("transactionType", &T::transaction_type).column("transaction_type"),
      field("amount", &T::amount).column("amount"),
      field("balanceAfter", &T::balance_after).column("balance_after"),
      field("orderId", &T::order_id).column("order_id"),
      field("paymentMethod", &T::payment_method).column("payment_method"),
      field("referenceNumber", &T::reference_number).column("reference_number"),
      field("notes", &T::notes).column("notes"),
      field("idempotencyKey", &T::idempotency_key).column("idempotency_key"),
      field("createdBy", &T::created_by).column("created_by"),
      field("createdByName", &T::created_by_name).column("created_by_name"),
      field("terminalId", &T::terminal_id).column("terminal_id"),
      field("createdAt", &T::created_at).column("created_at"),
      field("orderNumber", &T::order_number));
}

// One line of a statement: exactly one of the two amounts holds a value for
// the five known transaction types.
struct CreditStatementEntry {
  std::string id;
  std::string date;
  std::string transaction_type;
  std::optional<std::string> order_number;
  // For an unknown transaction type the one-amount rule does not hold, so a reader must not take
  // an empty charge as proof of a payment.
  std::optional<double> charge_amount;
  // A ledger amount of -200 shows here as 200. The direction lies in which of the two members is
  // filled, not in a sign.
  std::optional<double> payment_amount;  // without its sign
  double balance = 0;
  std::optional<std::string> notes;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditStatementEntry>) {
  using namespace json;
  using T = CreditStatementEntry;
  return record<T>("CreditStatementEntry",
      field("id", &T::id),
      field("date", &T::date),
      field("transactionType", &T::transaction_type),
      field("orderNumber", &T::order_number),
      field("chargeAmount", &T::charge_amount),
      field("paymentAmount", &T::payment_amount),
      field("balance", &T::balance),
      field("notes", &T::notes));
}

struct CreditStatement {
  std::string customer_id;
  std::string customer_name;
  std::string customer_phone;
  std::string start_date;
  std::string end_date;
  // Amounts are binary doubles, so sums can be off in the last digits: 0.1 + 0.2 does not compare
  // equal to 0.3. Compare totals and balances with a tolerance.
  double opening_balance = 0;
  double closing_balance = 0;
  double total_charges = 0;
  double total_payments = 0;
  std::vector<CreditStatementEntry> entries;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditStatement>) {
  using namespace json;
  using T = CreditStatement;
  return record<T>("CreditStatement",
      field("customerId", &T::customer_id),
      field("customerName", &T::customer_name),
      field("customerPhone", &T::customer_phone),
      field("startDate", &T::start_date),
      field("endDate", &T::end_date),
      field("openingBalance", &T::opening_balance),
      field("closingBalance", &T::closing_balance),
      field("totalCharges", &T::total_charges),
      field("totalPayments", &T::total_payments),
      field("entries", &T::entries));
}

// The labels share their edges, so a label alone does not tell which bucket an age of exactly 30
// days falls into.
struct CreditReportBucket {
  std::string label;  // "0-30 days", "30-60 days", "60-90 days" or "90+ days"
  std::int32_t count = 0;
  double total_amount = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditReportBucket>) {
  using namespace json;
  using T = CreditReportBucket;
  return record<T>("CreditReportBucket",
      field("label", &T::label),
      field("count", &T::count),
      field("totalAmount", &T::total_amount));
}

struct OutstandingAccount {
  std::string customer_id;
  std::string customer_name;
  std::string customer_phone;
  double credit_balance = 0;
  // Already resolved to one figure, so a reader cannot tell from it whether the customer has a
  // limit of their own.
  double credit_limit = 0;  // the customer's own, else the default limit
  std::optional<std::string> last_charge_at;
  std::optional<std::string> last_payment_at;
  // Null means there is no figure, which differs from 0, a payment less than a day old. Do not
  // replace null with 0 when sorting or filtering.
  std::optional<std::int32_t> days_since_last_payment;
  // Defaults to true, so code that builds the record has to clear it for an inactive customer.
  bool is_active = true;
};

template <class = void>
constexpr auto json_record(std::type_identity<OutstandingAccount>) {
  using namespace json;
  using T = OutstandingAccount;
  return record<T>("OutstandingAccount",
      field("customerId", &T::customer_id),
      field("customerName", &T::customer_name),
      field("customerPhone", &T::customer_phone),
      field("creditBalance", &T::credit_balance),
      field("creditLimit", &T::credit_limit),
      field("lastChargeAt", &T::last_charge_at),
      field("lastPaymentAt", &T::last_payment_at),
      field("daysSinceLastPayment", &T::days_since_last_payment),
      field("isActive", &T::is_active));
}

struct CreditReport {
  std::string start_date;
  std::string end_date;
  double total_credit_sales = 0;
  double total_credit_payments = 0;
  double net_outstanding_movement = 0;
  double current_total_outstanding = 0;
  std::int32_t total_credit_customers = 0;
  // With twelve debtors two are left out, so adding up this list can fall short of
  // current_total_outstanding. Use that member for the total.
  std::vector<OutstandingAccount> top_debtors;  // at most ten, largest balance first
  // A bucket without accounts is still present with count 0, so readers can rely on four entries.
  std::vector<CreditReportBucket> aging_buckets;  // always the four buckets
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditReport>) {
  using namespace json;
  using T = CreditReport;
  return record<T>("CreditReport",
      field("startDate", &T::start_date),
      field("endDate", &T::end_date),
      field("totalCreditSales", &T::total_credit_sales),
      field("totalCreditPayments", &T::total_credit_payments),
      field("netOutstandingMovement", &T::net_outstanding_movement),
      field("currentTotalOutstanding", &T::current_total_outstanding),
      field("totalCreditCustomers", &T::total_credit_customers),
      field("topDebtors", &T::top_debtors),
      field("agingBuckets", &T::aging_buckets));
}

struct CreditEligibility {
  // Defaults to a refusal: a result that is returned before the checks fill it in does not grant
  // credit.
  bool eligible = false;
  // A stored figure that does not follow later changes to the balance or limit beside it; set all
  // three together.
  double available_credit = 0;
  double credit_balance = 0;
  double credit_limit = 0;
  std::optional<std::string> reason;   // absent when eligible
  // Show it even when eligible is true, since a warning does not mean refusal.
  std::optional<std::string> warning;  // may accompany either answer
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditEligibility>) {
  using namespace json;
  using T = CreditEligibility;
  return record<T>("CreditEligibility",
      field("eligible", &T::eligible),
      field("availableCredit", &T::available_credit),
      field("creditBalance", &T::credit_balance),
      field("creditLimit", &T::credit_limit),
      field("reason", &T::reason),
      field("warning", &T::warning));
}

struct CreditAccountSummary {
  std::string customer_id;
  std::string customer_name;
  std::string customer_phone;
  double credit_limit = 0;
  double credit_balance = 0;
  double available_credit = 0;
  // Defaults to true, the opposite of CreditEligibility::eligible, so it must be set from the
  // customer's data and not left alone.
  bool credit_enabled = true;
  std::optional<std::string> last_charge_at;
  std::optional<std::string> last_payment_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditAccountSummary>) {
  using namespace json;
  using T = CreditAccountSummary;
  // No field has a column, so this record cannot be filled from a row by column name; the code
  // that builds it sets each member.
  return record<T>("CreditAccountSummary",
      field("customerId", &T::customer_id),
      field("customerName", &T::customer_name),
      field("customerPhone", &T::customer_phone),
      field("creditLimit", &T::credit_limit),
      field("creditBalance", &T::credit_balance),
      field("availableCredit", &T::available_credit),
      field("creditEnabled", &T::credit_enabled),
      field("lastChargeAt", &T::last_charge_at),
      field("lastPaymentAt", &T::last_payment_at));
}

}  // namespace tavolyn::models
