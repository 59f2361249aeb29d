#include "commands/credit/statements.hpp"

#include <algorithm>
#include <cmath>

namespace tavolyn::credit {
namespace {

constexpr const char* kReportDate = "COALESCE(o.business_date, substr(t.created_at, 1, 10))";

}  // namespace

Result<std::vector<CreditTransaction>> get_credit_transactions(db::Connection& conn, const Services&, const Actor&,
                                                               const std::string& customer_id,
                                                               const std::optional<std::string>& start_date,
                                                               const std::optional<std::string>& end_date,
                                                               std::optional<std::int32_t> limit) {
  // A negative LIMIT would lift the cap altogether.
  std::int32_t rows = limit ? std::clamp(*limit, 0, 500) : 100;
  std::string sql =
      "SELECT t.id, t.customer_id, t.transaction_type, t.amount, t.balance_after, t.order_id, t.payment_method, "
      "t.reference_number, t.notes, t.idempotency_key, t.created_by, t.created_by_name, t.terminal_id, t.created_at, "
      "o.order_number FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id WHERE t.customer_id = ?1";
  std::vector<std::string> values{customer_id};
  if (start_date) {
    values.push_back(*start_date);
    sql += std::string(" AND ") + kReportDate + " >= ?" + std::to_string(values.size());
  }
  if (end_date) {
    values.push_back(*end_date);
    sql += std::string(" AND ") + kReportDate + " <= ?" + std::to_string(values.size());
  }
  sql += " ORDER BY t.created_at DESC LIMIT " + std::to_string(rows);
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
  std::vector<CreditTransaction> out;
  while (TRY(stmt.step())) out.push_back(TRY(read_credit_transaction_row(stmt.row(), true)));
  return out;
}

Result<CreditAccountSummary> get_credit_account_summary(db::Connection& conn, const Services&, const Actor&,
                                                        const std::string& customer_id) {
  auto summary = conn.query_row(
      "SELECT c.name, c.phone, c.credit_limit, COALESCE(c.credit_balance, 0), COALESCE(c.credit_enabled, 1), "
      "COALESCE(s.default_credit_limit, 5000.0), "
      "(SELECT MAX(created_at) FROM credit_transactions WHERE customer_id = c.id AND transaction_type = 'charge'), "
      "(SELECT MAX(created_at) FROM credit_transactions WHERE customer_id = c.id AND transaction_type = 'payment') "
      "FROM customers c, settings s WHERE c.id = ?1 AND c.is_active = 1 AND s.id = 1",
      [&](const db::Row& row) -> db::DbResult<CreditAccountSummary> {
        CreditAccountSummary s;
        s.customer_id = customer_id;
        s.customer_name = TRY(row.get<std::string>(0));
        s.customer_phone = TRY(row.get<std::string>(1));
        auto own = TRY(row.get<std::optional<double>>(2));
        s.credit_balance = TRY(row.get<double>(3));
        s.credit_enabled = TRY(row.get<std::int64_t>(4)) == 1;
        s.credit_limit = own ? *own : TRY(row.get<double>(5));
        s.available_credit = round2(s.credit_limit - s.credit_balance);
        s.last_charge_at = TRY(row.get<std::optional<std::string>>(6));
        s.last_payment_at = TRY(row.get<std::optional<std::string>>(7));
        return s;
      },
      customer_id);
  if (!summary) return err("Customer not found");
  return std::move(summary).value();
}

Result<CreditStatement> build_credit_statement(db::Connection& conn, const std::string& customer_id,
                                               const std::string& start_date, const std::string& end_date) {
  CreditStatement st;
  auto who = conn.query_row(
      "SELECT name, phone FROM customers WHERE id = ?1",
      [](const db::Row& row) -> db::DbResult<std::pair<std::string, std::string>> {
        return std::pair{TRY(row.get<std::string>(0)), TRY(row.get<std::string>(1))};
      },
      customer_id);
  if (!who) return err("Customer not found");
  st.customer_id = customer_id;
  st.customer_name = who->first;
  st.customer_phone = who->second;
  st.start_date = start_date;
  st.end_date = end_date;

  auto opening = conn.query_optional<double>(
      std::string("SELECT t.balance_after FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id "
                  "WHERE t.customer_id = ?1 AND ") +
          kReportDate + " < ?2 ORDER BY t.created_at DESC, t.id DESC LIMIT 1",
      customer_id, start_date);
  st.opening_balance = opening && *opening ? **opening : 0.0;

  auto stmt = TRY(conn.prepare_cached(
      std::string("SELECT t.id, t.created_at, t.transaction_type, o.order_number, t.amount, t.balance_after, t.notes "
                  "FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id WHERE t.customer_id = ?1 AND ") +
      kReportDate + " >= ?2 AND " + kReportDate + " <= ?3 ORDER BY t.created_at ASC"));
  TRY(stmt.bind_all(customer_id, start_date, end_date));
  double charges = 0;
  double payments = 0;
  while (TRY(stmt.step())) {
    const db::Row row = stmt.row();
    models::CreditStatementEntry e;
    e.id = TRY(row.get<std::string>(0));
    e.date = TRY(row.get<std::string>(1));
    e.transaction_type = TRY(row.get<std::string>(2));
    e.order_number = TRY(row.get<std::optional<std::string>>(3));
    double amount = TRY(row.get<double>(4));
    e.balance = TRY(row.get<double>(5));
    e.notes = TRY(row.get<std::optional<std::string>>(6));
    const std::string& type = e.transaction_type;
    bool as_charge = type == "charge" || ((type == "adjustment" || type == "void") && amount > 0);
    bool as_payment = type == "payment" || type == "reversal" || ((type == "adjustment" || type == "void") && amount <= 0);
    if (as_charge) {
      e.charge_amount = amount;
      charges += amount;
    } else if (as_payment) {
      e.payment_amount = std::fabs(amount);
      payments += std::fabs(amount);
    }
    st.entries.push_back(std::move(e));
  }
  st.closing_balance = st.entries.empty() ? st.opening_balance : st.entries.back().balance;
  st.total_charges = round2(charges);
  st.total_payments = round2(payments);
  return st;
}

Result<CreditStatement> get_credit_statement(db::Connection& conn, const Services&, const Actor&,
                                             const std::string& customer_id, const std::string& start_date,
                                             const std::string& end_date) {
  return build_credit_statement(conn, customer_id, start_date, end_date);
}

}  // namespace tavolyn::credit
