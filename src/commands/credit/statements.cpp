/*
 * Answers read-only questions about customer credit: a customer's ledger rows, account summary and
 * statement, the accounts with a balance, and a report over a date range. Queries are read into
 * small row structs whose column lists name the SQL aliases, and the values are then moved into
 * the models handed out. Date ranges go by the order's business date where there is one and
 * otherwise by the first ten characters of the row's own time, while sorting goes by instant with
 * the rowid as tie-break. The statement and report builders take their dates as arguments; the
 * report command adds today's date from the services' clock.
 */
#include "commands/credit/statements.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::credit {
namespace {

// Ledger times come in more than one text form (this terminal's clock, rows
// synced from others, imports), so rows are ordered by instant, never by text.
constexpr const char* kReportDate = "COALESCE(o.business_date, substr(t.created_at, 1, 10))";

// The eight columns `read_outstanding_account` reads, for customers `c`; ?1
// is the limit of a customer without one of its own (default_limit()).
constexpr const char* kOutstandingColumns =
    "SELECT c.id AS customer_id, c.name AS customer_name, c.phone AS customer_phone, "
    "COALESCE(c.credit_balance, 0) AS credit_balance, COALESCE(c.credit_limit, ?1) AS credit_limit, "
    "(SELECT created_at FROM credit_transactions WHERE customer_id = c.id AND transaction_type = 'charge' "
    "ORDER BY julianday(created_at) DESC LIMIT 1) AS last_charge_at, "
    "(SELECT created_at FROM credit_transactions WHERE customer_id = c.id AND transaction_type = 'payment' "
    "ORDER BY julianday(created_at) DESC LIMIT 1) AS last_payment_at, c.is_active FROM customers c ";

// Holds the same value as kFallbackCreditLimit in credit_ledger.hpp but is a separate constant, so
// a change to one does not reach the other.
constexpr double kDefaultCreditLimit = 5000.0;

// The settings' limit for customers without one of their own; the default
// also when there is no settings row.
db::DbResult<double> default_limit(db::Connection& conn) {
  // A failed read goes back to the caller as an error; only a missing row or a missing value falls
  // back to 5000.
  auto credit = TRY(models::find_settings<models::CreditSettings>(conn));
  if (!credit) return kDefaultCreditLimit;
  return credit->default_credit_limit.value_or(kDefaultCreditLimit);
}

using models::column;

// An account as kOutstandingColumns selects it; the flag as stored, active only at exactly 1.
struct OutstandingRow {
  std::string customer_id;
  std::string customer_name;
  std::string customer_phone;
  double credit_balance = 0;
  double credit_limit = 0;
  std::optional<std::string> last_charge_at;
  std::optional<std::string> last_payment_at;
  std::int64_t is_active = 0;
};
// These names are the aliases that kOutstandingColumns selects, so an alias renamed there has to
// be renamed here too.
constexpr auto json_record(std::type_identity<OutstandingRow>) {
  using R = OutstandingRow;
  return json::record<R>("OutstandingRow", column("customer_id", &R::customer_id),
                         column("customer_name", &R::customer_name), column("customer_phone", &R::customer_phone),
                         column("credit_balance", &R::credit_balance), column("credit_limit", &R::credit_limit),
                         column("last_charge_at", &R::last_charge_at), column("last_payment_at", &R::last_payment_at),
                         column("is_active", &R::is_active));
}

// The account summary's columns.
struct SummaryRow {
  std::string customer_name;
  std::string customer_phone;
  // None when the customer has no limit of its own; the settings' default then applies.
  std::optional<double> own_limit;
  double credit_balance = 0;
  // The query turns NULL into 1, so a customer whose switch was never set counts as enabled.
  std::int64_t credit_enabled = 0;
  std::optional<std::string> last_charge_at;
  std::optional<std::string> last_payment_at;
};
constexpr auto json_record(std::type_identity<SummaryRow>) {
  using R = SummaryRow;
  return json::record<R>("SummaryRow", column("customer_name", &R::customer_name),
                         column("customer_phone", &R::customer_phone), column("own_limit", &R::own_limit),
                         column("credit_balance", &R::credit_balance), column("credit_enabled", &R::credit_enabled),
                         column("last_charge_at", &R::last_charge_at),
                         column("last_payment_at", &R::last_payment_at));
}

// Who a statement is for.
struct StatementHolder {
  std::string name;
  std::string phone;
};
constexpr auto json_record(std::type_identity<StatementHolder>) {
  using R = StatementHolder;
  return json::record<R>("StatementHolder", column("name", &R::name), column("phone", &R::phone));
}

// One ledger row of a statement, its amount signed.
struct StatementRow {
  std::string id;
  std::string created_at;
  std::string transaction_type;
  std::optional<std::string> order_number;
  double amount = 0;
  double balance_after = 0;
  std::optional<std::string> notes;
};
constexpr auto json_record(std::type_identity<StatementRow>) {
  using R = StatementRow;
  return json::record<R>("StatementRow", column("id", &R::id), column("created_at", &R::created_at),
                         column("transaction_type", &R::transaction_type), column("order_number", &R::order_number),
                         column("amount", &R::amount), column("balance_after", &R::balance_after),
                         column("notes", &R::notes));
}

// What the customers owe together.
struct OwedTotal {
  double total = 0;
  std::int32_t customers = 0;
};
constexpr auto json_record(std::type_identity<OwedTotal>) {
  using R = OwedTotal;
  return json::record<R>("OwedTotal", column("total", &R::total), column("customers", &R::customers));
}

// An owing customer's balance and first charge, for the ageing buckets.
struct AgedBalance {
  double balance = 0;
  // None when the customer owes without having a charge row, for example after an adjustment
  // alone.
  std::optional<std::string> first_charge;
};
constexpr auto json_record(std::type_identity<AgedBalance>) {
  using R = AgedBalance;
  return json::record<R>("AgedBalance", column("balance", &R::balance), column("first_charge", &R::first_charge));
}

// Reads the first ten characters as year-month-day and ignores what follows, so
// "2024-03-05T23:10:00+05:30" is 5 March whatever the offset. Shorter text, text without the three
// numbers and dates outside the calendar such as 2024-02-30 give none.
std::optional<std::chrono::sys_days> parse_day(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(std::string(text.substr(0, 10)).c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return std::nullopt;
  std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days{day};
}

// Whole days from the date that `stamp` begins with to `today`.
std::optional<std::int64_t> days_since(std::string_view stamp, std::string_view today) {
  // Both dates are taken as written, without converting time zones. From 2024-02-28 to 2024-03-01
  // is 2 days because of the leap day; a stamp later than today gives a negative count.
  auto from = parse_day(stamp);
  auto to = parse_day(today);
  if (!from || !to) return std::nullopt;
  return (*to - *from).count();
}

// Works only on rows selected with kOutstandingColumns; a row that does not fit the struct is
// returned as an error.
db::DbResult<models::OutstandingAccount> read_outstanding_account(const db::Row& row, std::string_view today) {
  OutstandingRow r = TRY(models::from_row<OutstandingRow>(row));
  models::OutstandingAccount a;
  a.customer_id = std::move(r.customer_id);
  a.customer_name = std::move(r.customer_name);
  a.customer_phone = std::move(r.customer_phone);
  a.credit_balance = r.credit_balance;
  a.credit_limit = r.credit_limit;
  a.last_charge_at = std::move(r.last_charge_at);
  a.last_payment_at = std::move(r.last_payment_at);
  if (a.last_payment_at) {
    // The day count is left unset when there is no payment or its date cannot be read. Years have
    // at most four digits here, so the difference fits 32 bits.
    if (auto days = days_since(*a.last_payment_at, today)) a.days_since_last_payment = static_cast<std::int32_t>(*days);
  }
  a.is_active = r.is_active == 1;
  return a;
}

// Relies on the clock's text beginning with the date in the form that parse_day reads.
std::string today_of(const Services& services) { return services.now_text().substr(0, 10); }

}  // namespace

// Newest rows first, with both date bounds inclusive and optional. The limit is 100 when none is
// given and is otherwise held to 0 through 500: 900 becomes 500, and -3 becomes 0, which gives an
// empty list.
Result<std::vector<CreditTransaction>> get_credit_transactions(db::Connection& conn, const Services&, const Actor&,
                                                               const std::string& customer_id,
                                                               const std::optional<std::string>& start_date,
                                                               const std::optional<std::string>& end_date,
                                                               std::optional<std::int32_t> limit) {
  // A negative LIMIT would lift the cap altogether.
  std::int32_t rows = limit ? std::clamp(*limit, 0, 500) : 100;
  // The left join keeps rows that have no order; their order number is then NULL. The business
  // date matters after midnight: a charge made at 00:40 on 2 May for an order of business date 1
  // May is found under 1 May, while a row without an order made at the same moment is found under
  // 2 May.
  std::string sql =
      "SELECT t.id, t.customer_id, t.transaction_type, t.amount, t.balance_after, t.order_id, t.payment_method, "
      "t.reference_number, t.notes, t.idempotency_key, t.created_by, t.created_by_name, t.terminal_id, t.created_at, "
      "o.order_number FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id WHERE t.customer_id = ?1";
  // The value at index i belongs to placeholder ?(i+1), so the customer has to stay first.
  std::vector<std::string> values{customer_id};
  if (start_date) {
    values.push_back(*start_date);
    // The placeholder's number is the list's size after the push. With both dates the end date is
    // ?3, with the end date alone it is ?2, so the value must be added before the text is built.
    sql += std::string(" AND ") + kReportDate + " >= ?" + std::to_string(values.size());
  }
  if (end_date) {
    values.push_back(*end_date);
    sql += std::string(" AND ") + kReportDate + " <= ?" + std::to_string(values.size());
  }
  // Rows of the same instant come out with the later inserted one first. The limit can be joined
  // in as text because it is an integer already held to its range.
  sql += " ORDER BY julianday(t.created_at) DESC, t.rowid DESC LIMIT " + std::to_string(rows);
  auto stmt = TRY(conn.prepare_cached(sql));
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
  std::vector<CreditTransaction> out;
  while (TRY(stmt.step())) out.push_back(TRY(read_credit_transaction_row(stmt.row(), true)));
  return out;
}

Result<CreditAccountSummary> get_credit_account_summary(db::Connection& conn, const Services&, const Actor&,
                                                        const std::string& customer_id) {
  // Without a settings row no account is found, as for an unknown customer.
  auto credit = models::read_settings<models::CreditSettings>(conn);
  if (!credit) return err("Customer not found");
  // Only active customers are found. The two subqueries give NULL when the customer has no charge
  // or no payment yet.
  auto summary = conn.query_row(
      "SELECT c.name AS customer_name, c.phone AS customer_phone, c.credit_limit AS own_limit, "
      "COALESCE(c.credit_balance, 0) AS credit_balance, COALESCE(c.credit_enabled, 1) AS credit_enabled, "
      "(SELECT created_at FROM credit_transactions WHERE customer_id = c.id AND transaction_type = 'charge' "
      "ORDER BY julianday(created_at) DESC LIMIT 1) AS last_charge_at, "
      "(SELECT created_at FROM credit_transactions WHERE customer_id = c.id AND transaction_type = 'payment' "
      "ORDER BY julianday(created_at) DESC LIMIT 1) AS last_payment_at "
      "FROM customers c WHERE c.id = ?1 AND c.is_active = 1",
      [&](const db::Row& row) -> db::DbResult<CreditAccountSummary> {
        SummaryRow r = TRY(models::from_row<SummaryRow>(row));
        CreditAccountSummary s;
        s.customer_id = customer_id;
        s.customer_name = std::move(r.customer_name);
        s.customer_phone = std::move(r.customer_phone);
        s.credit_balance = r.credit_balance;
        s.credit_enabled = r.credit_enabled == 1;
        // The test is for presence, not for size, so a customer's own limit of 0 stays 0 and is
        // not replaced by the default.
        s.credit_limit = r.own_limit ? *r.own_limit : credit->default_credit_limit.value_or(kDefaultCreditLimit);
        // May be negative: a limit of 5000 with a balance of 5200.50 leaves -200.50. A customer in
        // credit has more available than the limit.
        s.available_credit = round2(s.credit_limit - s.credit_balance);
        s.last_charge_at = std::move(r.last_charge_at);
        s.last_payment_at = std::move(r.last_payment_at);
        return s;
      },
      customer_id);
  // The caller sees this one text whether the query failed or no active customer has the id.
  if (!summary) return err("Customer not found");
  return std::move(summary).value();
}

// Unlike the account summary, this also serves inactive customers. With an opening balance of 200,
// a charge of 150 (balance 350) and a payment stored as -100 (balance 250), it gives charges 150,
// payments 100 and closing balance 250.
Result<CreditStatement> build_credit_statement(db::Connection& conn, const std::string& customer_id,
                                               const std::string& start_date, const std::string& end_date) {
  CreditStatement st;
  auto who = conn.query_row("SELECT name, phone FROM customers WHERE id = ?1", models::RowReader<StatementHolder>{},
                            customer_id);
  if (!who) return err("Customer not found");
  st.customer_id = customer_id;
  st.customer_name = who->name;
  st.customer_phone = who->phone;
  st.start_date = start_date;
  st.end_date = end_date;

  // The balance before the range is the running balance of the newest row dated before the start
  // date, so no earlier amounts need to be added up.
  auto opening = conn.query_optional<double>(
      std::string("SELECT t.balance_after FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id "
                  "WHERE t.customer_id = ?1 AND ") +
          kReportDate + " < ?2 ORDER BY julianday(t.created_at) DESC, t.rowid DESC LIMIT 1",
      customer_id, start_date);
  // The first test is for the query's success, the second for a row; a customer with no earlier
  // row opens at 0.
  st.opening_balance = opening && *opening ? **opening : 0.0;

  // Oldest first, because the closing balance is taken from the last entry; another order would
  // close the statement on the wrong row.
  auto stmt = TRY(conn.prepare_cached(
      std::string("SELECT t.id, t.created_at, t.transaction_type, o.order_number, t.amount, t.balance_after, t.notes "
                  "FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id WHERE t.customer_id = ?1 AND ") +
      kReportDate + " >= ?2 AND " + kReportDate + " <= ?3 ORDER BY julianday(t.created_at) ASC, t.rowid ASC"));
  TRY(stmt.bind_all(customer_id, start_date, end_date));
  double charges = 0;
  double payments = 0;
  models::RowReader<StatementRow> read_row;
  while (TRY(stmt.step())) {
    StatementRow r = TRY(read_row(stmt.row()));
    models::CreditStatementEntry e;
    e.id = std::move(r.id);
    e.date = std::move(r.created_at);
    e.transaction_type = std::move(r.transaction_type);
    e.order_number = std::move(r.order_number);
    const double amount = r.amount;
    e.balance = r.balance_after;
    e.notes = std::move(r.notes);
    // This refers to the string inside the entry, so it must not be used after the entry is moved
    // into the list.
    const std::string& type = e.transaction_type;
    // Adjustments and voids go by their sign: +50 is shown as a charge of 50, -50 as a payment of
    // 50, and 0 as a payment of 0. A type not named here gets neither amount, yet its entry is
    // listed and its balance can still close the statement.
    bool as_charge = type == "charge" || ((type == "adjustment" || type == "void") && amount > 0);
    bool as_payment = type == "payment" || type == "reversal" || ((type == "adjustment" || type == "void") && amount <= 0);
    if (as_charge) {
      e.charge_amount = amount;
      charges += amount;
    } else if (as_payment) {
      // Rows that lower the debt are stored negative; the statement shows and totals them without
      // the sign.
      e.payment_amount = std::fabs(amount);
      payments += std::fabs(amount);
    }
    st.entries.push_back(std::move(e));
  }
  // Comes from the ledger's own running balance and is not recomputed from the totals. A range
  // without rows closes at the opening balance.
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

// Lists every customer whose balance is not 0, so those in credit and inactive ones appear too.
// Without a known sort key the largest balance comes first.
Result<std::vector<models::OutstandingAccount>> get_outstanding_accounts(db::Connection& conn,
                                                                         const Services& services, const Actor&,
                                                                         const std::optional<std::string>& sort_by,
                                                                         std::optional<std::int32_t> limit) {
  const char* order = "COALESCE(c.credit_balance, 0) DESC";
  // The first term is 0 for customers who never paid, which puts them ahead of everyone else; the
  // rest follow with the longest-past payment first. The caller's text is only compared and never
  // becomes part of the SQL.
  if (sort_by == "oldest") order = "last_payment_at IS NOT NULL, julianday(last_payment_at) ASC";
  else if (sort_by == "name") order = "c.name ASC";
  std::int32_t rows = limit ? std::clamp(*limit, 0, 500) : 100;
  std::string today = today_of(services);
  const double fallback = TRY(default_limit(conn));
  // The default limit is bound as ?1, which kOutstandingColumns needs in any query built on it.
  return conn.query_map(std::string(kOutstandingColumns) + "WHERE COALESCE(c.credit_balance, 0) != 0 ORDER BY " +
                            order + " LIMIT " + std::to_string(rows),
                        [&](const db::Row& row) { return read_outstanding_account(row, today); }, fallback);
}

// The dates bound only the sales, the payments and their difference. The outstanding total, the
// top debtors and the ageing buckets show the balances as they stand now, whatever range is asked
// for.
Result<models::CreditReport> build_credit_report(db::Connection& conn, const std::string& start_date,
                                                 const std::string& end_date, const std::string& today) {
  models::CreditReport report;
  report.start_date = start_date;
  report.end_date = end_date;
  // Sums one transaction type over the range, both ends included. The expression is joined into
  // the SQL as text, so it must be a fixed string from this function; an empty range sums to 0.
  auto range_sum = [&](const char* expression, const char* type) {
    auto sum = conn.query_one<double>(std::string("SELECT COALESCE(SUM(") + expression +
                                          "), 0) FROM credit_transactions t LEFT JOIN orders o ON o.id = t.order_id "
                                          "WHERE t.transaction_type = ?1 AND " + kReportDate + " >= ?2 AND " +
                                          kReportDate + " <= ?3",
                                      std::string(type), start_date, end_date);
    return sum ? *sum : 0.0;
  };
  double sales = range_sum("t.amount", "charge");
  // Payments are stored negative, so the absolute value is needed for the subtraction below: sales
  // of 1200 and payments of 500 give a movement of 700.
  double payments = range_sum("ABS(t.amount)", "payment");
  report.total_credit_sales = round2(sales);
  report.total_credit_payments = round2(payments);
  // Rounded once from the unrounded sums. Reversals, adjustments and voids are not part of it, so
  // it can differ from the real change in balances.
  report.net_outstanding_movement = round2(sales - payments);

  // Customers in credit are left out, so their negative balances do not reduce what the others
  // owe.
  auto owed = conn.query_row(
      "SELECT COALESCE(SUM(credit_balance), 0) AS total, COUNT(*) AS customers FROM customers "
      "WHERE COALESCE(credit_balance, 0) > 0",
      models::RowReader<OwedTotal>{});
  if (owed) {
    report.current_total_outstanding = round2(owed->total);
    report.total_credit_customers = owed->customers;
  }

  const double fallback = TRY(default_limit(conn));
  report.top_debtors = TRY(conn.query_map(std::string(kOutstandingColumns) +
                                              "WHERE COALESCE(c.credit_balance, 0) > 0 "
                                              "ORDER BY COALESCE(c.credit_balance, 0) DESC LIMIT 10",
                                          [&](const db::Row& row) { return read_outstanding_account(row, today); },
                                          fallback));

  struct Bucket {
    const char* label;
    // The lower bound belongs to the bucket and the upper one does not: 29 days falls in "0-30
    // days", 30 days in "30-60 days".
    std::int64_t from, below;
  };
  constexpr Bucket kBuckets[] = {{"0-30 days", 0, 30},
                                 {"30-60 days", 30, 60},
                                 {"60-90 days", 60, 90},
                                 {"90+ days", 90, std::numeric_limits<std::int64_t>::max()}};
  // Both lists run parallel to kBuckets; a bucket added there needs these sizes and the loop
  // bounds changed as well.
  std::vector<double> totals(4, 0.0);
  std::vector<std::int32_t> counts(4, 0);
  // The age counts from the customer's first charge on record, and the whole balance goes into
  // that one bucket. With a first charge on 2024-01-10 and today 2024-03-15 the age is 65 days, so
  // all of it lands in "60-90 days".
  auto aged = conn.query_map(
      "SELECT COALESCE(c.credit_balance, 0) AS balance, (SELECT created_at FROM credit_transactions "
      "WHERE customer_id = c.id AND transaction_type = 'charge' ORDER BY julianday(created_at) ASC LIMIT 1) "
      "AS first_charge FROM customers c "
      "WHERE COALESCE(c.credit_balance, 0) > 0",
      models::RowReader<AgedBalance>{});
  auto ages = TRY(std::move(aged));
  for (const auto& [balance, first_charge] : ages) {
    // A customer without a charge, or with a charge date that cannot be read, counts as 0 days
    // old.
    std::int64_t age = 0;
    if (first_charge) age = days_since(*first_charge, today).value_or(0);
    for (std::size_t i = 0; i < 4; ++i) {
      if (kBuckets[i].from <= age && age < kBuckets[i].below) {
        ++counts[i];
        totals[i] += balance;
        break;
      }
    }
  }
  // Buckets without customers are reported too, with a count and total of 0, so the list has the
  // same four labels in the same order. Totals are rounded only here, after adding up.
  for (std::size_t i = 0; i < 4; ++i) report.aging_buckets.push_back({kBuckets[i].label, counts[i], round2(totals[i])});
  return report;
}

Result<models::CreditReport> get_credit_report(db::Connection& conn, const Services& services, const Actor&,
                                               const std::string& start_date, const std::string& end_date) {
  return build_credit_report(conn, start_date, end_date, today_of(services));
}

}  // namespace tavolyn::credit
