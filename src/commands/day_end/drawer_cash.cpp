#include "commands/day_end/drawer_cash.hpp"

#include <algorithm>
#include <string>

#include "db/business_date.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/reports/sale_figures.hpp"
#include "commands/payments/shift_span.hpp"
#include "json/write.hpp"
#include "models/money/projections.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/payments/payment_store.hpp"

namespace tavolyn::day_end {
namespace {

using models::column;

// Every query takes the first date as ?1, the last as ?2 and the terminal as ?3.
#define DATES_OF(table) table ".business_date >= ?1 AND " table ".business_date <= ?2 AND " table ".terminal_id = ?3"

constexpr const char* kCashEntries =
    "SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_in' THEN amount END), 0) AS cash_in, "
    "COALESCE(SUM(CASE WHEN entry_type = 'cash_out' THEN amount END), 0) AS cash_out "
    "FROM cash_entries e WHERE " DATES_OF("e");

// A business day's float is that of the first shift opened in it; SQLite
// takes the bare column from the row that MIN picked.
constexpr const char* kOpeningCash =
    "SELECT COALESCE(SUM(opening), 0) FROM (SELECT COALESCE(opening_cash, 0) AS opening, MIN(julianday(start_at)) "
    "FROM shifts WHERE terminal_id = ?3 AND business_date >= ?1 AND business_date <= ?2 GROUP BY business_date)";

#undef DATES_OF

// Each date's first shift's opening, then what crossed the drawer before it,
// by the drawer's own rules below and in shift_span.hpp. The opening is
// kept to the second: a row written in that second when no shift was open
// on the drawer (it names none, '') came before the count, and so did one
// that names a shift opened before it (the drawer carried into the day,
// closed in that second and handed over): the count holds both.
#define FIRST_COUNTS                                                                                          \
  "WITH firsts AS (SELECT business_date AS day, MIN(julianday(start_at, 'utc')) AS first_jd FROM shifts "      \
  "WHERE terminal_id = ?3 AND business_date >= ?1 AND business_date <= ?2 GROUP BY business_date) "
#define BEFORE_FIRST(x, jd)                                                                           \
  "(" jd " < f.first_jd OR (" jd " < f.first_jd + 1.0 / 86400 AND (" x "drawer_shift_id = '' OR EXISTS ("    \
  "SELECT 1 FROM shifts hs WHERE hs.id = " x "drawer_shift_id AND julianday(hs.start_at, 'utc') < f.first_jd))))"
constexpr const char* kBeforeFirstShift =
    FIRST_COUNTS
    "SELECT COALESCE((SELECT SUM(COALESCE(p.received_amount, p.amount) - COALESCE(p.change_amount, 0)) "
    "FROM firsts f CROSS JOIN orders o ON o.business_date = f.day CROSS JOIN payments p ON p.order_id = o.id "
    "WHERE p.payment_method = 'cash' AND " TAVOLYN_PAYMENT_DRAWER("p.", "o.") " = ?3 AND "
    TAVOLYN_TAKEN_PAYMENT("p.", "o.") " AND " BEFORE_FIRST("p.", "julianday(p.created_at)") "), 0) "
    "- COALESCE((SELECT SUM" TAVOLYN_REFUND_PAID_BACK("r.") " FROM firsts f CROSS JOIN credit_notes n "
    "ON n.business_date = f.day CROSS JOIN payment_refunds r ON r.credit_note_id = n.id WHERE n.terminal_id = ?3 "
    "AND r.refund_method = 'cash' AND r.status = 'completed' AND " BEFORE_FIRST("r.", TAVOLYN_STAMP_JD("r.created_at"))
    "), 0) "
    "+ COALESCE((SELECT SUM(CASE WHEN e.entry_type = 'cash_in' THEN e.amount WHEN e.entry_type = 'cash_out' "
    "THEN -e.amount ELSE 0 END) FROM firsts f CROSS JOIN cash_entries e ON e.business_date = f.day "
    "WHERE e.terminal_id = ?3 AND " BEFORE_FIRST("e.", TAVOLYN_STAMP_JD("e.created_at")) "), 0)";
#undef BEFORE_FIRST
#undef FIRST_COUNTS

double figure(db::Connection& conn, const char* sql, std::string_view start, std::string_view end,
              std::string_view terminal) {
  auto value = conn.query_one<double>(sql, std::string(start), std::string(end), std::string(terminal));
  return value ? *value : 0;
}

struct MethodRow {
  std::string method;
  std::int64_t payments = 0;
  double taken = 0;
  double received = 0;
  double change = 0;
  double refunded = 0;
};

constexpr auto json_record(std::type_identity<MethodRow>) {
  using M = MethodRow;
  return json::record<M>("MethodRow", column("method", &M::method), column("payments", &M::payments),
                         column("taken", &M::taken), column("received", &M::received), column("change", &M::change),
                         column("refunded", &M::refunded));
}

// ?1 and ?2 the dates, ?3 the terminal or NULL for all, ?4 an order type or
// NULL for all.
//
// A payment counts for the till that took it (TAKEN_AT), which need not be
// its order's terminal, so the run's orders of every terminal are read. They
// lead the loop (CROSS JOIN keeps that order), each then reaching its few
// payments: left to choose, the planner starts from the payments' status
// index on a year's statistics and reads every payment ever taken (the OR of
// the taken rule) to find the run's.
//
// A refund is the money it paid back (TAVOLYN_REFUND_PAID_BACK: a cash one
// in whole rupees). It leaves the drawer on the day it is made: under its credit note's
// date and terminal, like the note itself. Counted under the order's day
// alone, a refund of a day already closed would be in no drawer. A refund
// without a note (its foreign key keeps any note it names) counts on its
// order's day, in the drawer that paid it out; those few are found first,
// as the notes of the run are before their refunds (CROSS JOIN keeps each
// order), so a year's range never walks the year's orders, nor a refund
// method every refund, to find them. A note's refund counts even with its
// order gone.
//
// The drawer's own figures read the cash alone: over a year's range the
// other methods' payments are as many again to step over.
#define TAKEN_AT(p) "COALESCE(" p ".terminal_id, o.terminal_id)"
#define OF_TERMINAL(till) "(?3 IS NULL OR " till " = ?3)"
#define OF_TYPE "(?4 IS NULL OR o.order_type = ?4)"
// `method` a further condition on the payment `p`, `refund` on the refund `r`.
#define TAKEN_ROWS(method)                                                                                      \
  "SELECT p.payment_method AS method, COUNT(*) AS payments, SUM(p.amount) AS taken, "                         \
  "SUM(COALESCE(p.received_amount, p.amount)) AS received, SUM(COALESCE(p.change_amount, 0)) AS change, "     \
  "0 AS refunded FROM orders o CROSS JOIN payments p ON p.order_id = o.id "                                    \
  "WHERE o.business_date >= ?1 AND o.business_date <= ?2 AND " OF_TERMINAL(TAKEN_AT("p")) " AND " OF_TYPE     \
  method " AND " TAVOLYN_TAKEN_PAYMENT("p.", "o.") " GROUP BY p.payment_method"
#define REFUND_ROWS(refund)                                                                                     \
  "SELECT r.refund_method AS method, 0 AS payments, 0 AS taken, 0 AS received, 0 AS change, "                 \
  "SUM" TAVOLYN_REFUND_PAID_BACK("r.") " AS refunded FROM credit_notes n CROSS JOIN payment_refunds r "        \
  "ON r.credit_note_id = n.id "                                                                                 \
  "LEFT JOIN orders o ON o.id = r.order_id WHERE n.business_date >= ?1 AND n.business_date <= ?2 AND "        \
  OF_TERMINAL("n.terminal_id") " AND " OF_TYPE refund " AND r.status = 'completed' GROUP BY r.refund_method "  \
  "UNION ALL SELECT r.refund_method, 0, 0, 0, 0, SUM" TAVOLYN_REFUND_PAID_BACK("r.") " FROM payment_refunds r " \
  "CROSS JOIN orders o "                                                                                        \
  "ON o.id = r.order_id WHERE r.credit_note_id IS NULL AND o.business_date >= ?1 AND o.business_date <= ?2 "  \
  "AND " OF_TERMINAL(TAKEN_AT("r")) " AND " OF_TYPE refund " AND r.status = 'completed' GROUP BY r.refund_method"
#define BY_METHOD(rows)                                                                                         \
  "SELECT method, SUM(payments) AS payments, SUM(taken) AS taken, SUM(received) AS received, "                \
  "SUM(change) AS change, SUM(refunded) AS refunded FROM (" rows ") WHERE method IS NOT NULL GROUP BY method " \
  "ORDER BY method"
constexpr const char* kMethodMoney = BY_METHOD(TAKEN_ROWS("") " UNION ALL " REFUND_ROWS(""));
constexpr const char* kCashMoney =
    BY_METHOD(TAKEN_ROWS(" AND p.payment_method = 'cash'") " UNION ALL " REFUND_ROWS(" AND r.refund_method = 'cash'"));
constexpr const char* kRefundsByMethod = BY_METHOD(REFUND_ROWS(""));
#undef BY_METHOD
#undef REFUND_ROWS
#undef TAKEN_ROWS
#undef OF_TYPE
#undef OF_TERMINAL
#undef TAKEN_AT

std::vector<MethodMoney> method_rows(db::Connection& conn, const char* sql, std::string_view start,
                                     std::string_view end, std::optional<std::string> terminal,
                                     std::optional<std::string> order_type) {
  std::vector<MethodMoney> out;
  auto rows = conn.query_map(sql, [](const db::Row& r) { return models::from_row<MethodRow>(r); },
                              std::string(start), std::string(end), terminal, order_type);
  if (!rows) return out;
  for (auto& row : *rows) {
    out.push_back({std::move(row.method), row.payments, commands::whole_paise(row.taken),
                   commands::whole_paise(row.refunded), commands::whole_paise(row.received),
                   commands::whole_paise(row.change)});
  }
  return out;
}

template <class Amount>
std::string method_object(const std::vector<MethodMoney>& methods, Amount&& amount) {
  std::string out = "{";
  for (const MethodMoney& m : methods) {
    if (amount(m) == 0) continue;
    if (out.size() > 1) out += ',';
    json::write_string(out, m.method);
    out += ':';
    json::write_double(out, amount(m));
  }
  return out + "}";
}

}  // namespace

std::string taken_by_method(const std::vector<MethodMoney>& methods) {
  return method_object(methods, [](const MethodMoney& m) { return m.taken; });
}

std::string refunded_by_method(const std::vector<MethodMoney>& methods) {
  return method_object(methods, [](const MethodMoney& m) { return m.refunded; });
}

std::vector<MethodMoney> money_by_method(db::Connection& conn, std::string_view start_date,
                                         std::string_view end_date, std::optional<std::string_view> terminal) {
  return method_rows(conn, kMethodMoney, start_date, end_date,
                     terminal ? std::optional<std::string>(std::string(*terminal)) : std::nullopt, std::nullopt);
}

std::vector<MethodMoney> refunds_by_method(db::Connection& conn, std::string_view start_date,
                                           std::string_view end_date, std::optional<std::string> order_type) {
  return method_rows(conn, kRefundsByMethod, start_date, end_date, std::nullopt, std::move(order_type));
}

DrawerCash drawer_cash_of(db::Connection& conn, std::string_view start_date, std::string_view end_date,
                          std::string_view terminal, const std::vector<MethodMoney>& methods) {
  const std::string start(start_date), end(end_date), id(terminal);
  DrawerCash out;
  for (const MethodMoney& m : methods) {
    if (m.method != "cash") continue;
    out.cash_sales = m.taken;
    out.cash_received = m.received;
    out.change_given = m.change;
    out.cash_refunds = m.refunded;
  }
  out.opening_cash = commands::whole_paise(figure(conn, kOpeningCash, start, end, id));
  if (auto carried = cash_carried_into(conn, start, id)) {
    out.opening_cash = commands::whole_paise(out.opening_cash + *carried);
    out.shift_carried_in = true;
  }
  const auto entries = sums_or_zero<models::CashEntryTotals>(conn, kCashEntries, start, end, id);
  out.cash_in = commands::whole_paise(entries.cash_in);
  out.cash_out = commands::whole_paise(entries.cash_out);
  out.before_first_shift = commands::whole_paise(figure(conn, kBeforeFirstShift, start, end, id));
  return out;
}

std::optional<double> cash_carried_into(db::Connection& conn, std::string_view date_view,
                                        std::string_view terminal_view) {
  const std::string date(date_view), terminal(terminal_view);
  auto opened_in_day = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM shifts WHERE terminal_id = ?2 AND business_date = ?1", date, terminal);
  if (!opened_in_day || *opened_in_day > 0) return std::nullopt;
  // The last shift opened before the day: any shift still open as the day
  // began closed after that one opened, so only those are looked at.
  auto last = conn.query_row(
      "SELECT business_date, start_at FROM shifts WHERE terminal_id = ?2 AND business_date < ?1 "
      "ORDER BY business_date DESC, julianday(start_at) DESC LIMIT 1",
      models::RowReader<models::ShiftOpening>{}, date, terminal);
  if (!last) return std::nullopt;
  auto ends = conn.query_column<std::optional<std::string>>(
      "SELECT end_at FROM shifts WHERE terminal_id = ?2 AND business_date < ?1 AND "
      "(end_at IS NULL OR julianday(end_at) >= julianday(?3))",
      date, terminal, last->start_at);
  if (!ends) return std::nullopt;
  // Closed in this day or a later one, it was open as this day began.
  const bool ran_into = std::any_of(ends->begin(), ends->end(), [&](const std::optional<std::string>& end) {
    return !end || db::business_date_open_at(conn, *end, terminal) >= date;
  });
  if (!ran_into) return std::nullopt;
  auto before = conn.query_one<std::string>("SELECT date(?1, '-1 day')", date);
  if (!before) return std::nullopt;
  return compute_drawer_cash(conn, last->business_date, *before, terminal).expected_cash();
}

DrawerCash compute_drawer_cash(db::Connection& conn, std::string_view start_date, std::string_view end_date,
                               std::string_view terminal) {
  return drawer_cash_of(conn, start_date, end_date, terminal,
                        method_rows(conn, kCashMoney, start_date, end_date, std::string(terminal), std::nullopt));
}

}  // namespace tavolyn::day_end
