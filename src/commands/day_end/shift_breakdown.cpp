#include "commands/day_end/shift_breakdown.hpp"

#include "commands/day_end/projections.hpp"
#include "commands/day_end/z_report_store.hpp"
#include "commands/payments/shift_span.hpp"
#include "commands/reports/sale_figures.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "models/money/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/money.hpp"
#include "records/orders/merged_away.hpp"
#include "records/payments/payment_store.hpp"
#include "records/payments/taken_payments.hpp"

namespace tavolyn::day_end {
namespace {

// The terminal's orders of the business date that its Z counts or that a
// refund cancelled whole, each with the moment it belongs to a shift by
// (payments/shift_span.hpp) as a Julian day, and the shift and moment of
// the refund that cancelled it. ?1 the date, ?2 the terminal. The day's
// orders are those its Z counts, so that the lines add up to its sales
// whatever the calendar said when they were paid (after an early close, the
// next day's sales are rung on the same calendar date); one refunded whole
// stays a sale of the shift that sold it when another shift refunded it
// (TAVOLYN_SHIFT_SALE), as that shift's close counted it. The day's refunds
// are those its Z pays back (day_end/drawer_cash.hpp): its credit notes',
// and the few without a note of its orders. An order merged into another is
// none of them (records/orders/merged_away.hpp). The flags are CASEs: SQLite
// works out both sides of an OR that is a value, and so the refunds'
// subqueries of every settled order.
constexpr std::string_view kPaidOnTheDay =
    "WITH day AS (SELECT o.id, o.grand_total, " TAVOLYN_ORDER_PAID_JD("o.", "sp") " AS paid_jd, "
    TAVOLYN_ORDER_PAID_SHIFT("o.", "sp") " AS paid_shift, CASE WHEN " TAVOLYN_SETTLED("o.") " THEN 1 ELSE 0 END "
    "AS settled, "
    "+o.status = 'cancelled' AS cancelled, CASE WHEN +o.status = 'cancelled' THEN "
    TAVOLYN_WHOLE_REFUND_SHIFT("o.") " END AS undone_shift, CASE WHEN +o.status = 'cancelled' THEN "
    TAVOLYN_WHOLE_REFUND_JD("o.") " END AS undone_jd FROM orders o " TAVOLYN_SETTLING_PAYMENT("o.", "sp")
    " WHERE o.business_date = ?1 AND o.terminal_id = ?2 AND (" TAVOLYN_SETTLED("o.") " OR (+o.status = 'cancelled' "
    "AND NOT " TAVOLYN_MERGED_AWAY("o.") "))), "
    "day_refunds AS (SELECT r.refund_method, " TAVOLYN_REFUND_PAID_BACK("r.") " AS paid_back, r.terminal_id, "
    "r.drawer_shift_id, r.created_at FROM credit_notes n CROSS JOIN payment_refunds r ON r.credit_note_id = n.id "
    "WHERE n.business_date = ?1 AND n.terminal_id = ?2 AND r.status = 'completed' UNION ALL "
    "SELECT r.refund_method, " TAVOLYN_REFUND_PAID_BACK("r.") ", r.terminal_id, r.drawer_shift_id, r.created_at "
    "FROM orders o CROSS JOIN payment_refunds r ON r.order_id = o.id WHERE r.credit_note_id IS NULL AND "
    "o.business_date = ?1 AND COALESCE(r.terminal_id, o.terminal_id) = ?2 AND r.status = 'completed') ";

// Which shift an order, a payment and a refund belong to is the drawer's
// one rule (payments/shift_span.hpp): an order by the payment that settled
// it, a payment and a refund by the shift it names (or its own moment). A
// row another till wrote names that till's shift, not one of this
// drawer's, and is placed by its moment. A shift's line takes ?3 its
// start, ?4 its end, ?5 its id and ?6 now; the last line takes ?3 now.
#define PAYMENT_SHIFT "(CASE WHEN COALESCE(p.terminal_id, ?2) = ?2 THEN p.drawer_shift_id END)"
#define REFUND_SHIFT "(CASE WHEN COALESCE(r.terminal_id, ?2) = ?2 THEN r.drawer_shift_id END)"
#define REFUND_JD TAVOLYN_STAMP_JD("r.created_at")
#define PAID_IN(named, jd) TAVOLYN_SHIFT_TAKES(named, jd, "?2", "?5", "?3", "?4", "?6")
constexpr std::string_view kOrderInShift =
    "(" PAID_IN("d.paid_shift", "d.paid_jd") " AND "
    TAVOLYN_SHIFT_SALE("d.settled", "d.cancelled", "d.undone_shift", "d.undone_jd", "?2", "?5", "?3", "?4", "?6") ")";
constexpr std::string_view kPaymentInShift = PAID_IN(PAYMENT_SHIFT, "julianday(p.created_at)");
constexpr std::string_view kRefundInShift = PAID_IN(REFUND_SHIFT, REFUND_JD);
#undef PAID_IN
constexpr std::string_view kOrderInNoShift =
    "(" TAVOLYN_NO_SHIFT_TAKES("d.paid_shift", "d.paid_jd", "?2", "?1", "?3") " AND "
    TAVOLYN_NO_SHIFT_SALE("d.settled", "d.cancelled", "d.undone_shift", "d.undone_jd", "?2", "?1", "?3") ")";
constexpr std::string_view kPaymentInNoShift =
    TAVOLYN_NO_SHIFT_TAKES(PAYMENT_SHIFT, "julianday(p.created_at)", "?2", "?1", "?3");
constexpr std::string_view kRefundInNoShift = TAVOLYN_NO_SHIFT_TAKES(REFUND_SHIFT, REFUND_JD, "?2", "?1", "?3");
#undef REFUND_JD
#undef REFUND_SHIFT
#undef PAYMENT_SHIFT

std::string hours_minutes(const std::string& time) { return time.size() < 16 ? time : time.substr(11, 5); }

struct ShiftRow {
  std::string id;
  std::string user_name;
  std::string start_at;
  std::string end;
  double cash_variance = 0;
};

// Sums per method of `sql` (its rows a method and an amount) into `into`.
template <class... Args>
void by_method(db::Connection& conn, const std::string& sql, std::vector<std::pair<std::string, double>>& into,
               const Args&... args) {
  auto methods = conn.prepare_cached(sql);
  if (!methods || !methods->bind_all(args...)) return;
  while (true) {
    auto more = methods->step();
    if (!more || !*more) break;
    auto total = models::from_row<models::PaymentMethodSum>(methods->row());
    if (total) into.emplace_back(std::move(total->payment_method), total->total);
  }
}

// Orders and sales of the day's orders matching `orders`; the money taken
// for the day's orders matching `payments`, per method, as the shift's own
// close counts it (a payment a refund gave back was taken all the same);
// and the day's refunds matching `refunds`, per method.
template <class... Args>
void fill(db::Connection& conn, std::string_view orders, std::string_view payments, std::string_view refunds,
          ShiftBreakdownEntry& entry, const Args&... args) {
  const std::string from = std::string(kPaidOnTheDay) + "SELECT ";
  auto totals = conn.query_row(
      from + "COUNT(DISTINCT d.id) AS orders, COALESCE(SUM(d.grand_total), 0) AS sales FROM day d WHERE " +
          std::string(orders),
      models::RowReader<DayOrderTotals>{}, args...);
  if (totals) {
    entry.total_orders = static_cast<std::int32_t>(totals->orders);
    entry.total_sales = totals->sales;
  }
  by_method(conn,
            from + "p.payment_method, SUM(p.amount) AS total FROM day d CROSS JOIN payments p ON p.order_id = d.id "
                   "JOIN orders o ON o.id = d.id WHERE " TAVOLYN_DRAWER_PAYMENT("p.", "o.") " AND " +
                std::string(payments) + " GROUP BY p.payment_method ORDER BY p.payment_method",
            entry.payment_breakdown, args...);
  by_method(conn,
            from + "r.refund_method AS payment_method, SUM(r.paid_back) AS total FROM day_refunds r WHERE " +
                std::string(refunds) + " GROUP BY r.refund_method ORDER BY r.refund_method",
            entry.refund_breakdown, args...);
  for (auto& [method, total] : entry.refund_breakdown) total = commands::whole_paise(total);
}

// The shifts opened in the business date, and those of another day that
// hold one of its orders (a shift opened before an early close runs on into
// the next day's sales, however many days were closed while it ran; one
// opened after midnight settles the bills of a day not yet closed).
// Candidates of another day are the drawer's shifts that were open between
// the day's first and last settled order, of the month of days before it or
// the two after: more days closed while one shift ran is beyond any till's
// use, and the drawer's index then reaches them, never a year of shifts.
std::vector<ShiftRow> shifts_of_the_day(db::Connection& conn, const std::string& date, const std::string& terminal,
                                        const std::string& now) {
  std::vector<ShiftRow> out;
  auto rows = conn.query_map(
      std::string(kPaidOnTheDay) +
          "SELECT s.id, s.user_name, s.start_at, COALESCE(s.end_at, ?3) AS shift_end, "
          "COALESCE(s.cash_variance, 0) AS cash_variance FROM shifts s WHERE s.terminal_id = ?2 AND "
          "s.business_date >= date(?1, '-31 day') AND s.business_date <= date(?1, '+2 day') AND "
          "(s.business_date = ?1 OR (julianday(s.start_at, 'utc') <= (SELECT MAX(paid_jd) FROM day) AND "
          "julianday(COALESCE(s.end_at, ?3), 'utc', '+1 second') > (SELECT MIN(paid_jd) FROM day) AND "
          "EXISTS (SELECT 1 FROM day d WHERE "
          TAVOLYN_SHIFT_TAKES("d.paid_shift", "d.paid_jd", "?2", "s.id", "s.start_at", "COALESCE(s.end_at, ?3)", "?3")
          "))) ORDER BY julianday(s.start_at), s.start_at",
      [](const db::Row& r) -> db::DbResult<std::optional<ShiftRow>> {
        auto span = models::from_row<ShiftSpan>(r);
        if (!span) return std::optional<ShiftRow>{};
        return std::optional<ShiftRow>(
            ShiftRow{std::move(span->id), std::move(span->user_name), std::move(span->start_at), std::move(span->shift_end),
                     span->cash_variance});
      },
      date, terminal, now);
  if (!rows) return out;
  for (auto& row : *rows) {
    if (row) out.push_back(std::move(*row));
  }
  return out;
}

// A line's amounts by method as one JSON object, in their order.
void write_methods(std::string& out, const std::vector<std::pair<std::string, double>>& methods) {
  out += '{';
  for (std::size_t m = 0; m < methods.size(); ++m) {
    if (m) out += ',';
    json::write_string(out, methods[m].first);
    out += ':';
    json::write_double(out, methods[m].second);
  }
  out += '}';
}

// False when `object` is no object of numbers.
bool read_methods(const json::Value& object, std::vector<std::pair<std::string, double>>& into) {
  if (!object.is_object()) return false;
  for (const auto& m : object.as_object()) {
    if (!m.value.is_number()) return false;
    into.emplace_back(m.key, m.value.to_double());
  }
  return true;
}

}  // namespace

bool shifts_enabled(db::Connection& conn) {
  auto on = models::read_settings<models::ShiftSettings>(conn);
  return on.ok() && on->shifts_enabled.value_or(0) != 0;
}

std::vector<ShiftBreakdownEntry> compute_shift_breakdown(db::Connection& conn, std::string_view date_view,
                                                         std::string_view terminal_view,
                                                         std::string_view now_view) {
  std::vector<ShiftBreakdownEntry> out;
  if (!shifts_enabled(conn)) return out;
  const std::string date(date_view), terminal(terminal_view), now(now_view);
  for (const ShiftRow& shift : shifts_of_the_day(conn, date, terminal, now)) {
    ShiftBreakdownEntry entry{shift.user_name, hours_minutes(shift.start_at), hours_minutes(shift.end), {}, 0,
                              shift.cash_variance, 0, {}};
    fill(conn, kOrderInShift, kPaymentInShift, kRefundInShift, entry, date, terminal, shift.start_at, shift.end, shift.id, now);
    out.push_back(std::move(entry));
  }
  ShiftBreakdownEntry rest{std::string(kUnattributed), "--", "--", {}, 0, 0, 0, {}};
  fill(conn, kOrderInNoShift, kPaymentInNoShift, kRefundInNoShift, rest, date, terminal, now);
  if (rest.total_orders > 0 || !rest.payment_breakdown.empty() || !rest.refund_breakdown.empty()) {
    out.push_back(std::move(rest));
  }
  return out;
}

std::string write_shift_breakdown(const std::vector<ShiftBreakdownEntry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ShiftBreakdownEntry& e = entries[i];
    if (i) out += ',';
    out += R"({"cashVariance":)";
    json::write_double(out, e.cash_variance);
    out += R"(,"endTime":)";
    json::write_string(out, e.end_time);
    out += R"(,"paymentBreakdown":)";
    write_methods(out, e.payment_breakdown);
    if (!e.refund_breakdown.empty()) {
      out += R"(,"refundBreakdown":)";
      write_methods(out, e.refund_breakdown);
    }
    out += R"(,"staffName":)";
    json::write_string(out, e.staff_name);
    out += R"(,"startTime":)";
    json::write_string(out, e.start_time);
    out += R"(,"totalOrders":)";
    json::write_int(out, e.total_orders);
    out += R"(,"totalSales":)";
    json::write_double(out, e.total_sales);
    out += '}';
  }
  return out + "]";
}

std::optional<std::vector<ShiftBreakdownEntry>> read_shift_breakdown(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<ShiftBreakdownEntry> out;
  for (const json::Value& line : parsed->as_array()) {
    const auto* name = line.find("staffName");
    const auto* start = line.find("startTime");
    const auto* end = line.find("endTime");
    const auto* methods = line.find("paymentBreakdown");
    const auto* sales = line.find("totalSales");
    const auto* variance = line.find("cashVariance");
    const auto* orders = line.find("totalOrders");
    if (!name || !name->is_string() || !start || !start->is_string() || !end || !end->is_string() || !methods ||
        !methods->is_object() || !sales || !sales->is_number() || !variance || !variance->is_number() || !orders ||
        !orders->is_integer()) {
      return std::nullopt;
    }
    ShiftBreakdownEntry entry{name->as_string(), start->as_string(), end->as_string(), {}, sales->to_double(),
                              variance->to_double(), static_cast<std::int32_t>(orders->to_double()), {}};
    if (!read_methods(*methods, entry.payment_breakdown)) return std::nullopt;
    const auto* refunds = line.find("refundBreakdown");
    if (refunds && !read_methods(*refunds, entry.refund_breakdown)) return std::nullopt;
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<ShiftBreakdownEntry> day_shift_breakdown(db::Connection& conn, std::string_view date_view,
                                                     std::string_view terminal_view, std::string_view now_local) {
  const std::string date(date_view), terminal(terminal_view);
  auto kept = conn.query_one<std::string>(
      "SELECT closed_shift_breakdown FROM z_reports WHERE report_date = ?1 AND terminal_id = ?2 "
      "AND status = 'closed' AND closed_shift_breakdown IS NOT NULL",
      date, terminal);
  if (kept) {
    if (auto lines = read_shift_breakdown(*kept)) return std::move(*lines);
  }
  return compute_shift_breakdown(conn, date, terminal, now_local);
}

db::DbResult<void> keep_closed_shift_breakdown(db::Connection& conn, std::string_view date_view,
                                               std::string_view now_local) {
  const std::string date(date_view), terminal = report_terminal_id(conn);
  // An empty list is kept as one, so that a day closed without shifts stays without them.
  TRY(conn.execute("UPDATE z_reports SET closed_shift_breakdown = ?1 WHERE report_date = ?2 AND terminal_id = ?3",
                   write_shift_breakdown(compute_shift_breakdown(conn, date, terminal, now_local)), date, terminal));
  return {};
}

std::optional<std::string> shift_breakdown_json(db::Connection& conn, std::string_view date,
                                                std::string_view now_local) {
  auto entries = day_shift_breakdown(conn, date, report_terminal_id(conn), now_local);
  if (entries.empty()) return std::nullopt;
  return write_shift_breakdown(entries);
}

}  // namespace tavolyn::day_end
