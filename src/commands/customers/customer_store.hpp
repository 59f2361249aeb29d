#pragma once
// The customers table's one home: the register's own writes (a new customer,
// an edit, the anonymising delete, the order statistics) and the named writes
// through which the loyalty and credit families change a customer's row:
// points, tier, lifetime spend, the credit balance and the credit terms.
//
// One statement each, on the caller's connection and inside the caller's
// transaction or savepoint; none checks that the customer is active, and none
// announces anything. Each gives the number of rows changed (0 for an unknown
// id), or the database's error unchanged, so the caller words its refusal.
// `updated_at` is the caller's text, or this instant to the millisecond in
// UTC where a write takes no stamp; `last_loyalty_activity_at` is datetime('now').

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::customers {

// ---- The register ----

// A new active customer who consented to data storage at `at` (also its
// creation and update time); absent email and notes are NULL.
struct NewCustomer {
  std::string id;
  std::string phone;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> notes;
  bool consent_marketing = false;
  std::string at;
};
db::DbResult<int> insert_customer(db::Connection& conn, const NewCustomer& customer);
// The given columns (the caller's constants, never input) take the values in
// the same order, with `updated_at` = `at`, on an active customer only.
db::DbResult<int> set_customer_fields(db::Connection& conn, std::string_view customer_id,
                                      const std::vector<std::string>& columns, const std::vector<db::Value>& values,
                                      std::string_view at);
// The active customer is deleted by anonymising: no name, contact or consent
// is kept, and the phone becomes "DELETED_" + id so that it can be reused.
db::DbResult<int> anonymise_customer(db::Connection& conn, std::string_view customer_id, std::string_view by,
                                     std::string_view at);
// One more order of `amount` on an active customer's statistics.
db::DbResult<int> count_customer_order(db::Connection& conn, std::string_view customer_id, double amount,
                                       std::string_view at);
// An active customer's statistics set to what their completed orders add up to.
db::DbResult<int> set_customer_order_stats(db::Connection& conn, std::string_view customer_id, std::int64_t orders,
                                           double spent, const std::optional<std::string>& last_order_at,
                                           std::string_view at);

// ---- Loyalty ----

// The balance after points were earned; marks loyalty activity now.
db::DbResult<int> set_earned_loyalty_balance(db::Connection& conn, std::string_view customer_id,
                                             std::int32_t balance);
// `points` taken off the balance when it holds at least that many (else 0
// rows); marks loyalty activity now.
db::DbResult<int> take_loyalty_points(db::Connection& conn, std::string_view customer_id, std::int32_t points);
// A balance set back by a reversal or restore, without marking activity; with
// `lifetime_spent`, the lifetime spend too.
db::DbResult<int> set_loyalty_balance(db::Connection& conn, std::string_view customer_id, std::int32_t balance,
                                      std::optional<double> lifetime_spent = std::nullopt);
// The whole balance expires.
db::DbResult<int> expire_loyalty_points(db::Connection& conn, std::string_view customer_id);
db::DbResult<int> set_loyalty_tier(db::Connection& conn, std::string_view customer_id, std::string_view tier);

// ---- Credit ----

// The balance after a ledger row, stamped with the row's time.
db::DbResult<int> set_credit_balance(db::Connection& conn, std::string_view customer_id, double balance,
                                     std::string_view at);

// A change of a customer's credit terms, stamped now.
struct CreditTerms {
  enum class Limit { Keep, Default, Own };
  Limit limit = Limit::Keep;
  double own_limit = 0;          // with Limit::Own
  std::optional<bool> enabled;   // absent: left as it is
};
db::DbResult<void> set_credit_terms(db::Connection& conn, std::string_view customer_id, const CreditTerms& terms);

}  // namespace tavolyn::customers
