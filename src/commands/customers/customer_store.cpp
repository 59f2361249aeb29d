#include "commands/customers/customer_store.hpp"

#include <vector>

namespace tavolyn::customers {

// The stamp of a write whose caller gives none: an instant to the
// millisecond with its zone, which another terminal weighs against the
// stamps of its own copy of the row (a whole second would lose to a change
// made earlier in the same second).
#define TAVOLYN_STAMP_NOW "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"

db::DbResult<int> insert_customer(db::Connection& conn, const NewCustomer& c) {
  return conn.execute(
      "INSERT INTO customers (id, phone, name, email, notes, consent_marketing, consent_data_storage, "
      "consent_given_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?7, ?7)",
      c.id, c.phone, c.name, c.email, c.notes, c.consent_marketing, c.at);
}

db::DbResult<int> set_customer_fields(db::Connection& conn, std::string_view customer_id,
                                      const std::vector<std::string>& columns, const std::vector<db::Value>& values,
                                      std::string_view at) {
  std::string sql = "UPDATE customers SET ";
  for (const auto& column : columns) sql += column + " = ?, ";
  sql += "updated_at = ? WHERE id = ? AND is_active = 1";
  auto stmt = TRY(conn.prepare(sql));
  int index = 0;
  for (const auto& v : values) TRY(stmt.bind(++index, v));
  TRY(stmt.bind(++index, at));
  TRY(stmt.bind(++index, customer_id));
  TRY(stmt.step());
  return conn.changes();
}

db::DbResult<int> anonymise_customer(db::Connection& conn, std::string_view customer_id, std::string_view by,
                                     std::string_view at) {
  return conn.execute(
      "UPDATE customers SET is_active = 0, deleted_at = ?1, deleted_by = ?2, name = 'Deleted Customer', "
      "email = NULL, notes = NULL, phone = 'DELETED_' || id, consent_marketing = 0, consent_data_storage = 0, "
      "updated_at = ?1 WHERE id = ?3 AND is_active = 1",
      at, by, customer_id);
}

db::DbResult<int> count_customer_order(db::Connection& conn, std::string_view customer_id, double amount,
                                       std::string_view at) {
  return conn.execute(
      "UPDATE customers SET total_orders = total_orders + 1, total_spent = total_spent + ?2, "
      "lifetime_spent = lifetime_spent + ?2, last_order_at = ?3, updated_at = ?3 WHERE id = ?1 AND is_active = 1",
      customer_id, amount, at);
}

db::DbResult<int> set_customer_order_stats(db::Connection& conn, std::string_view customer_id, std::int64_t orders,
                                           double spent, const std::optional<std::string>& last_order_at,
                                           std::string_view at) {
  return conn.execute(
      "UPDATE customers SET total_orders = ?2, total_spent = ?3, lifetime_spent = ?3, last_order_at = ?4, "
      "updated_at = ?5 WHERE id = ?1 AND is_active = 1",
      customer_id, orders, spent, last_order_at, at);
}

db::DbResult<int> set_earned_loyalty_balance(db::Connection& conn, std::string_view customer_id,
                                             std::int32_t balance) {
  return conn.execute(
      "UPDATE customers SET loyalty_points = ?1, last_loyalty_activity_at = datetime('now'), "
      "updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?2",
      balance, customer_id);
}

db::DbResult<int> take_loyalty_points(db::Connection& conn, std::string_view customer_id, std::int32_t points) {
  return conn.execute(
      "UPDATE customers SET loyalty_points = loyalty_points - ?2, last_loyalty_activity_at = datetime('now'), "
      "updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?1 AND loyalty_points >= ?2",
      customer_id, points);
}

db::DbResult<int> set_loyalty_balance(db::Connection& conn, std::string_view customer_id, std::int32_t balance,
                                      std::optional<double> lifetime_spent) {
  if (lifetime_spent) {
    return conn.execute(
        "UPDATE customers SET loyalty_points = ?2, lifetime_spent = ?3, updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?1",
        customer_id, balance, *lifetime_spent);
  }
  return conn.execute("UPDATE customers SET loyalty_points = ?2, updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?1",
                      customer_id, balance);
}

db::DbResult<int> expire_loyalty_points(db::Connection& conn, std::string_view customer_id) {
  return conn.execute("UPDATE customers SET loyalty_points = 0, updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?1",
                      customer_id);
}

db::DbResult<int> set_loyalty_tier(db::Connection& conn, std::string_view customer_id, std::string_view tier) {
  return conn.execute("UPDATE customers SET loyalty_tier = ?1, updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?2", tier,
                      customer_id);
}

db::DbResult<int> set_credit_balance(db::Connection& conn, std::string_view customer_id, double balance,
                                     std::string_view at) {
  return conn.execute("UPDATE customers SET credit_balance = ?1, updated_at = ?2 WHERE id = ?3", balance, at,
                      customer_id);
}

db::DbResult<void> set_credit_terms(db::Connection& conn, std::string_view customer_id, const CreditTerms& terms) {
  std::string sql = "UPDATE customers SET ";
  std::vector<db::Value> values;
  if (terms.limit == CreditTerms::Limit::Default) {
    sql += "credit_limit = NULL, ";
  } else if (terms.limit == CreditTerms::Limit::Own) {
    values.emplace_back(terms.own_limit);
    sql += "credit_limit = ?" + std::to_string(values.size()) + ", ";
  }
  if (terms.enabled) {
    values.emplace_back(std::int64_t{*terms.enabled ? 1 : 0});
    sql += "credit_enabled = ?" + std::to_string(values.size()) + ", ";
  }
  values.emplace_back(std::string(customer_id));
  sql += "updated_at = " TAVOLYN_STAMP_NOW " WHERE id = ?" + std::to_string(values.size());
  auto stmt = TRY(conn.prepare(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
  TRY(stmt.step());
  return {};
}

}  // namespace tavolyn::customers
