#include "commands/customers/credit_charge.hpp"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "tax/tax.hpp"

namespace tavolyn::customers {
namespace {

using tax::round2;

std::string two_decimals(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

struct Account {
  double balance = 0;
  std::optional<double> own_limit;
  double default_limit = 5000.0;
  bool customer_enabled = true;
  bool credit_on = false;
};

constexpr const char* kReadAccount =
    "SELECT COALESCE(c.credit_balance, 0), c.credit_limit, "
    "(SELECT COALESCE(default_credit_limit, 5000.0) FROM settings WHERE id = 1), COALESCE(c.credit_enabled, 1), "
    "(SELECT COALESCE(credit_enabled, 0) FROM settings WHERE id = 1) "
    "FROM customers c WHERE c.id = ?1 AND c.is_active = 1";

}  // namespace

Status record_credit_charge(db::Connection& conn, const commands::Services& services, const CreditCharge& c) {
  double amount = round2(c.amount);
  auto account = conn.query_row(
      kReadAccount,
      [](const db::Row& r) -> db::DbResult<Account> {
        Account a;
        a.balance = TRY(r.get<double>(0));
        a.own_limit = TRY(r.get<std::optional<double>>(1));
        a.default_limit = r.is_null(2) ? 5000.0 : TRY(r.get<double>(2));
        a.customer_enabled = TRY(r.get<std::int64_t>(3)) == 1;
        a.credit_on = !r.is_null(4) && TRY(r.get<std::int64_t>(4)) == 1;
        return a;
      },
      c.customer_id);
  if (!account) return err("Customer not found for credit charge: " + account.error().text());
  if (!account->credit_on) return err("Credit payments are not enabled. Enable in Settings.");
  if (!account->customer_enabled) return err("Credit is disabled for this customer");
  double available = account->own_limit.value_or(account->default_limit) - account->balance;
  if (amount > available + 0.01) {
    return err("Credit limit exceeded. Available: " + two_decimals(available) + ", requested: " +
               two_decimals(amount) + ". Balance may have changed from another terminal.");
  }
  double new_balance = round2(account->balance + amount);
  std::string id = new_uuid_v4();
  std::string now = services.now_text();
  std::string key = "charge:" + c.order_id + ":" + c.customer_id;
  auto inserted = conn.execute(
      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
      "idempotency_key, created_by, created_by_name, terminal_id, created_at, notes) "
      "VALUES (?1, ?2, 'charge', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, c.customer_id, amount, new_balance, c.order_id, key, c.user_id, c.username, c.terminal_id, now, c.notes);
  if (!inserted) {
    if (inserted.error().text().find("UNIQUE constraint failed") != std::string::npos) {
      return err("Credit charge already recorded for this order (duplicate)");
    }
    return err("Failed to record credit charge: " + inserted.error().text());
  }
  auto updated = conn.execute("UPDATE customers SET credit_balance = ?1, updated_at = ?2 WHERE id = ?3", new_balance,
                              now, c.customer_id);
  if (!updated) return err("Failed to update customer credit balance: " + updated.error().text());
  audit::AuditEntry entry;
  entry.user_id = c.user_id;
  entry.username = c.username;
  entry.action = "credit_charge";
  entry.entity_type = "credit_transactions";
  entry.entity_id = id;
  entry.terminal_id = c.terminal_id;
  entry.details = audit::Details(audit::Details::Style::Compact)
                      .real("amount", amount)
                      .text("customer_id", c.customer_id)
                      .real("new_balance", new_balance)
                      .text("order_id", c.order_id)
                      .str();
  auto audited = audit::record_audit_entry(conn, services, entry);
  if (!audited) return err("Audit log failed: " + audited.error());
  log::get("tavolyn_lib::commands::credit")
      ->info("Credit charge: customer={}, order={}, amount={}, new_balance={}", c.customer_id, c.order_id,
             two_decimals(amount), two_decimals(new_balance));
  return {};
}

Status reverse_credit_charge(db::Connection& conn, const commands::Services& services, const CreditReversal& r) {
  auto log = log::get("tavolyn_lib::commands::credit");
  double amount = round2(r.amount);
  auto customer = conn.query_one<std::string>(
      "SELECT customer_id FROM credit_transactions WHERE order_id = ?1 AND transaction_type = 'charge' LIMIT 1",
      r.order_id);
  if (!customer) return err(kNoCreditCharge);
  std::string key = "reversal:" + r.order_id + ":" + r.payment_id.value_or("") + ":" + *customer;
  auto done = conn.query_one<std::int64_t>("SELECT EXISTS(SELECT 1 FROM credit_transactions WHERE idempotency_key = ?1)",
                                           key);
  if (done.ok() && *done != 0) {
    log->info("Credit reversal already processed for order {}, skipping", r.order_id);
    return {};
  }
  auto balance = conn.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1", *customer);
  if (!balance) return err("Customer not found for credit reversal: " + balance.error().text());
  double new_balance = round2(*balance - amount);
  if (new_balance < 0) {
    log->warn(
        "Credit reversal pushes balance negative: customer={}, order={}, current_balance={}, reversal={}, "
        "new_balance={} — customer is owed money",
        *customer, r.order_id, two_decimals(*balance), two_decimals(amount), two_decimals(new_balance));
  }
  std::string id = new_uuid_v4();
  std::string now = services.now_text();
  auto inserted = conn.execute(
      "INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, "
      "idempotency_key, created_by, created_by_name, terminal_id, created_at) "
      "VALUES (?1, ?2, 'reversal', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      id, *customer, -amount, new_balance, r.order_id, key, r.user_id, r.username, r.terminal_id, now);
  if (!inserted) return err("Failed to record credit reversal: " + inserted.error().text());
  auto updated = conn.execute("UPDATE customers SET credit_balance = ?1, updated_at = ?2 WHERE id = ?3", new_balance,
                              now, *customer);
  if (!updated) return err("Failed to update customer credit balance: " + updated.error().text());
  audit::AuditEntry entry;
  entry.user_id = r.user_id;
  entry.username = r.username;
  entry.action = "credit_reversal";
  entry.entity_type = "credit_transactions";
  entry.entity_id = id;
  entry.terminal_id = r.terminal_id;
  audit::Details details(audit::Details::Style::Compact);
  details.real("amount", amount).text("customer_id", *customer).real("new_balance", new_balance).text("order_id", r.order_id);
  if (r.reference) details.text("credit_note_number", *r.reference);
  entry.details = details.str();
  auto audited = audit::record_audit_entry(conn, services, entry);
  if (!audited) return err("Audit log failed: " + audited.error());
  return {};
}

}  // namespace tavolyn::customers
