#include "commands/day_end/drawer_cash.hpp"

#include <string>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/sale_figures.hpp"
#include "models/money/projections.hpp"
#include "records/money.hpp"

namespace tavolyn::day_end {
namespace {

using models::column;

struct CashTaken {
  double sales = 0;
  double received = 0;
  double change = 0;
};

constexpr auto json_record(std::type_identity<CashTaken>) {
  using C = CashTaken;
  return json::record<C>("CashTaken", column("sales", &C::sales), column("received", &C::received),
                         column("change", &C::change));
}

// Every query takes the first date as ?1, the last as ?2 and the terminal as ?3.
#define DATES_OF(table) table ".business_date >= ?1 AND " table ".business_date <= ?2 AND " table ".terminal_id = ?3"

constexpr const char* kCashTaken =
    "SELECT COALESCE(SUM(p.amount), 0) AS sales, COALESCE(SUM(COALESCE(p.received_amount, p.amount)), 0) AS received, "
    "COALESCE(SUM(COALESCE(p.change_amount, 0)), 0) AS change FROM payments p JOIN orders o ON o.id = p.order_id "
    "WHERE " DATES_OF("o") " AND p.payment_method = 'cash' AND ((o.status IN ('completed', 'paid') AND "
    "p.status = 'completed') OR (p.status = 'cancelled' AND EXISTS (SELECT 1 FROM payment_refunds r "
    "WHERE r.original_payment_id = p.id AND r.status = 'completed')))";

// A cash refund leaves the drawer on the day it is made: under its credit
// note's date and terminal, like the note itself. Counted under the order's
// day alone, a refund of a day already closed would be in no drawer. A refund
// without a note (its foreign key keeps any note it names) counts on its
// order's day; those few are found first (CROSS JOIN keeps that order), so a
// year's range never walks the year's orders to find them.
constexpr const char* kCashRefunds =
    "SELECT (SELECT COALESCE(SUM(r.amount), 0) FROM credit_notes n JOIN payment_refunds r ON r.credit_note_id = n.id "
    "WHERE " DATES_OF("n") " AND r.status = 'completed' AND r.refund_method = 'cash') + "
    "(SELECT COALESCE(SUM(r.amount), 0) FROM payment_refunds r CROSS JOIN orders o ON o.id = r.order_id WHERE "
    "r.credit_note_id IS NULL AND " DATES_OF("o") " AND r.status = 'completed' AND r.refund_method = 'cash')";

constexpr const char* kCashEntries =
    "SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_in' THEN amount END), 0) AS cash_in, "
    "COALESCE(SUM(CASE WHEN entry_type = 'cash_out' THEN amount END), 0) AS cash_out "
    "FROM cash_entries e WHERE " DATES_OF("e");

// A date's float is its first shift's; SQLite takes the bare column from the
// row that MIN picked.
constexpr const char* kOpeningCash =
    "SELECT COALESCE(SUM(opening), 0) FROM (SELECT COALESCE(opening_cash, 0) AS opening, MIN(start_at) "
    "FROM shifts WHERE terminal_id = ?3 AND start_at >= ?1 AND start_at < date(?2, '+1 day') "
    "GROUP BY substr(start_at, 1, 10))";

#undef DATES_OF

double figure(db::Connection& conn, const char* sql, std::string_view start, std::string_view end,
              std::string_view terminal) {
  auto value = conn.query_one<double>(sql, std::string(start), std::string(end), std::string(terminal));
  return value ? *value : 0;
}

struct MethodRow {
  std::string method;
  std::int64_t payments = 0;
  double taken = 0;
  double refunded = 0;
};

constexpr auto json_record(std::type_identity<MethodRow>) {
  using M = MethodRow;
  return json::record<M>("MethodRow", column("method", &M::method), column("payments", &M::payments),
                         column("taken", &M::taken), column("refunded", &M::refunded));
}

// ?1 and ?2 the dates, ?3 the terminal or NULL for all, ?4 an order type or
// NULL for all. Refunds are dated as kCashRefunds dates them.
#define OF_RUN(table) table ".business_date >= ?1 AND " table ".business_date <= ?2 AND (?3 IS NULL OR " table \
  ".terminal_id = ?3)"
#define OF_TYPE "(?4 IS NULL OR o.order_type = ?4)"
constexpr const char* kRefundRows =
    "SELECT r.refund_method AS method, 0 AS payments, 0 AS taken, SUM(r.amount) AS refunded FROM credit_notes n "
    "JOIN payment_refunds r ON r.credit_note_id = n.id JOIN orders o ON o.id = r.order_id WHERE " OF_RUN("n")
    " AND " OF_TYPE " AND r.status = 'completed' GROUP BY r.refund_method UNION ALL "
    "SELECT r.refund_method, 0, 0, SUM(r.amount) FROM payment_refunds r CROSS JOIN orders o ON o.id = r.order_id "
    "WHERE r.credit_note_id IS NULL AND " OF_RUN("o") " AND " OF_TYPE " AND r.status = 'completed' "
    "GROUP BY r.refund_method";
const std::string kMethodMoney =
    std::string("SELECT method, SUM(payments) AS payments, SUM(taken) AS taken, SUM(refunded) AS refunded FROM ("
                "SELECT p.payment_method AS method, COUNT(*) AS payments, SUM(p.amount) AS taken, 0 AS refunded "
                "FROM payments p JOIN orders o ON o.id = p.order_id WHERE " OF_RUN("o") " AND " OF_TYPE " AND "
                TAVOLYN_TAKEN_PAYMENT("p.", "o.") " GROUP BY p.payment_method UNION ALL ") +
    kRefundRows + ") WHERE method IS NOT NULL GROUP BY method ORDER BY method";
const std::string kRefundsByMethod = std::string("SELECT method, 0 AS payments, 0 AS taken, SUM(refunded) AS refunded "
                                                 "FROM (") + kRefundRows +
                                     ") WHERE method IS NOT NULL GROUP BY method ORDER BY method";
#undef OF_TYPE
#undef OF_RUN

std::vector<MethodMoney> method_rows(db::Connection& conn, const std::string& sql, std::string_view start,
                                     std::string_view end, std::optional<std::string> terminal,
                                     std::optional<std::string> order_type) {
  std::vector<MethodMoney> out;
  auto rows = conn.query_map(sql, [](const db::Row& r) { return models::from_row<MethodRow>(r); },
                              std::string(start), std::string(end), terminal, order_type);
  if (!rows) return out;
  for (auto& row : *rows) {
    out.push_back({std::move(row.method), row.payments, commands::whole_paise(row.taken),
                   commands::whole_paise(row.refunded)});
  }
  return out;
}

}  // namespace

std::vector<MethodMoney> money_by_method(db::Connection& conn, std::string_view start_date,
                                         std::string_view end_date, std::optional<std::string_view> terminal) {
  return method_rows(conn, kMethodMoney, start_date, end_date,
                     terminal ? std::optional<std::string>(std::string(*terminal)) : std::nullopt, std::nullopt);
}

std::vector<MethodMoney> refunds_by_method(db::Connection& conn, std::string_view start_date,
                                           std::string_view end_date, std::optional<std::string> order_type) {
  return method_rows(conn, kRefundsByMethod, start_date, end_date, std::nullopt, std::move(order_type));
}

DrawerCash compute_drawer_cash(db::Connection& conn, std::string_view start_date, std::string_view end_date,
                               std::string_view terminal) {
  const std::string start(start_date), end(end_date), id(terminal);
  DrawerCash out;
  const auto taken = sums_or_zero<CashTaken>(conn, kCashTaken, start, end, id);
  out.cash_sales = taken.sales;
  out.cash_received = taken.received;
  out.change_given = taken.change;
  out.cash_refunds = figure(conn, kCashRefunds, start, end, id);
  out.opening_cash = figure(conn, kOpeningCash, start, end, id);
  const auto entries = sums_or_zero<models::CashEntryTotals>(conn, kCashEntries, start, end, id);
  out.cash_in = entries.cash_in;
  out.cash_out = entries.cash_out;
  // The amounts summed are whole paise, and so is each figure.
  for (double* figure :
       {&out.cash_sales, &out.cash_received, &out.change_given, &out.cash_refunds, &out.opening_cash, &out.cash_in,
        &out.cash_out}) {
    *figure = commands::whole_paise(*figure);
  }
  return out;
}

}  // namespace tavolyn::day_end
