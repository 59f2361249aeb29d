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

namespace tavolyn::day_end {
namespace {

// The terminal's settled orders of the business date, each with the moment
// it belongs to a shift by (payments/shift_span.hpp) as a Julian day. ?1 the
// date, ?2 the terminal. The day's orders are those its Z counts, so that the lines add up to its sales whatever the
// calendar said when they were paid (after an early close, the next day's
// sales are rung on the same calendar date).
constexpr std::string_view kPaidOnTheDay =
    "WITH day AS (SELECT o.id, o.grand_total, " TAVOLYN_ORDER_PAID_JD("o.", "sp") " AS paid_jd, "
    TAVOLYN_ORDER_PAID_SHIFT("o.", "sp") " AS paid_shift FROM orders o " TAVOLYN_SETTLING_PAYMENT("o.", "sp")
    " WHERE o.business_date = ?1 AND o.terminal_id = ?2 AND " TAVOLYN_SETTLED("o.") ") ";

// Which shift an order and a payment belong to is the drawer's one rule
// (payments/shift_span.hpp): an order by the payment that settled it, a
// payment by the shift it names (or its own moment). A payment another
// till took names that till's shift, not one of this drawer's, and is
// placed by its moment. A shift's line takes ?3 its start, ?4 its end, ?5
// its id and ?6 now; the last line takes ?3 now.
#define PAYMENT_SHIFT "(CASE WHEN COALESCE(p.terminal_id, ?2) = ?2 THEN p.drawer_shift_id END)"
#define PAID_IN(named, jd) TAVOLYN_SHIFT_TAKES(named, jd, "?2", "?5", "?3", "?4", "?6")
constexpr std::string_view kOrderInShift = PAID_IN("d.paid_shift", "d.paid_jd");
constexpr std::string_view kPaymentInShift = PAID_IN(PAYMENT_SHIFT, "julianday(p.created_at)");
#undef PAID_IN
constexpr std::string_view kOrderInNoShift = TAVOLYN_NO_SHIFT_TAKES("d.paid_shift", "d.paid_jd", "?2", "?1", "?3");
constexpr std::string_view kPaymentInNoShift =
    TAVOLYN_NO_SHIFT_TAKES(PAYMENT_SHIFT, "julianday(p.created_at)", "?2", "?1", "?3");
#undef PAYMENT_SHIFT

std::string hours_minutes(const std::string& time) { return time.size() < 16 ? time : time.substr(11, 5); }

struct ShiftRow {
  std::string id;
  std::string user_name;
  std::string start_at;
  std::string end;
  double cash_variance = 0;
};

// Orders and sales of the day's orders matching `orders`, then the
// completed payments of the day's orders matching `payments`, per method.
template <class... Args>
void fill(db::Connection& conn, std::string_view orders, std::string_view payments, ShiftBreakdownEntry& entry,
          const Args&... args) {
  const std::string from = std::string(kPaidOnTheDay) + "SELECT ";
  auto totals = conn.query_row(
      from + "COUNT(DISTINCT d.id) AS orders, COALESCE(SUM(d.grand_total), 0) AS sales FROM day d WHERE " +
          std::string(orders),
      models::RowReader<DayOrderTotals>{}, args...);
  if (totals) {
    entry.total_orders = static_cast<std::int32_t>(totals->orders);
    entry.total_sales = totals->sales;
  }
  auto methods = conn.prepare_cached(from + "p.payment_method, SUM(p.amount) AS total FROM day d JOIN payments p ON "
                                            "p.order_id = d.id WHERE p.status = 'completed' AND " +
                                     std::string(payments) + " GROUP BY p.payment_method ORDER BY p.payment_method");
  if (!methods || !methods->bind_all(args...)) return;
  while (true) {
    auto more = methods->step();
    if (!more || !*more) break;
    auto total = models::from_row<models::PaymentMethodSum>(methods->row());
    if (total) entry.payment_breakdown.emplace_back(std::move(total->payment_method), total->total);
  }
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
                              shift.cash_variance, 0};
    fill(conn, kOrderInShift, kPaymentInShift, entry, date, terminal, shift.start_at, shift.end, shift.id, now);
    out.push_back(std::move(entry));
  }
  ShiftBreakdownEntry rest{std::string(kUnattributed), "--", "--", {}, 0, 0, 0};
  fill(conn, kOrderInNoShift, kPaymentInNoShift, rest, date, terminal, now);
  if (rest.total_orders > 0) out.push_back(std::move(rest));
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
    out += R"(,"paymentBreakdown":{)";
    for (std::size_t m = 0; m < e.payment_breakdown.size(); ++m) {
      if (m) out += ',';
      json::write_string(out, e.payment_breakdown[m].first);
      out += ':';
      json::write_double(out, e.payment_breakdown[m].second);
    }
    out += R"(},"staffName":)";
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
                              variance->to_double(), static_cast<std::int32_t>(orders->to_double())};
    for (const auto& m : methods->as_object()) {
      if (!m.value.is_number()) return std::nullopt;
      entry.payment_breakdown.emplace_back(m.key, m.value.to_double());
    }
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
