// Generating a busy day's Z report as the restaurant meets it: 1,000 orders on
// the last day of a year of a busy restaurant (bench/year_of_orders.hpp,
// 100,375 orders before it) with the year's payments (110,412, cash, card,
// UPI and split bills), a cash, card or UPI payment on each order of the day,
// a line discount on every tenth, a few cash voids refunded from the drawer,
// cash entries and a shift's float.
//
// Timed as the page calls it: through the browser host (HTTP request,
// dispatcher, lock, session check, write transaction, every figure
// recomputed and stored, reply) on the program's own connection with its
// change log, over the statistics the program gathers itself, p50 and p99 of
// single calls; and the drawer's cash summary of the same day, which shares
// its cash figures. Beside them the floor: the plain SQL of the same figures
// (the day's orders with their sums, the payments they took by method, the
// cash, the refunds, the float and cash entries, and the cash that crossed
// the drawer in the hour before the shift counted it), each statement driven from
// the day's rows, on a read connection of the same file. The first answer of
// each is checked against the other before anything is timed.
//
// Goals: the Z of a 1,000-order day within 2x its plain SQL and at most 5 ms.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "json/json.hpp"
#include "models/money/day_end.hpp"
#include "models/money/z_report.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kBusyOrders = 1000;
constexpr int kVoids = 10;

void seed(db::Connection& conn) {
  if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding: " + r.error().text());
  if (auto r = seed_year_of_payments(conn); !r) bench_failed("seeding the payments: " + r.error().text());
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');
    CREATE TEMP TABLE busy(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1000 - 275 - 1)
      INSERT INTO busy SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount,
                        grand_total, food_subtotal, business_date, terminal_id, created_at, updated_at)
    SELECT 'busy-' || i, 'T1-' || printf('%04d', 276 + i), 'takeaway', 'completed', 690, 34.5, 17.25, 17.25, 725,
           690, date('now', '-1 days'), 'T1',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 days', '+' || i || ' seconds'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 days', '+' || i || ' seconds')
    FROM busy;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price,
                             discount_amount, status)
    SELECT 'busy-' || i || '-' || k, 'busy-' || i, 'item-1', 'Seeded', 1, 230, 5, 230,
           CASE WHEN k = 0 AND i % 10 = 0 THEN 23 ELSE 0 END, 'ready'
    FROM busy, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
    DROP TABLE busy;
    -- The day's own payments, taken since payments name their till.
    INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, terminal_id)
    SELECT 'pay-' || id, id, grand_total,
           CASE rowid % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' ELSE 'upi' END, 'completed',
           CASE rowid % 3 WHEN 0 THEN 800 END, CASE rowid % 3 WHEN 0 THEN 75 END, 'T1'
    FROM orders WHERE id LIKE 'busy-%';
    -- Whole voids: the order cancelled, its cash payment cancelled and given back.
    UPDATE orders SET status = 'cancelled' WHERE id IN
      (SELECT order_id FROM payments WHERE payment_method = 'cash' AND order_id LIKE 'busy-%' ORDER BY order_id LIMIT 10);
    UPDATE payments SET status = 'cancelled' WHERE order_id IN (SELECT id FROM orders WHERE status = 'cancelled');
    INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, terminal_id)
    SELECT 'refund-' || id, id, order_id, amount, 'Spilt', 'cash', 'completed', 'T1'
    FROM payments WHERE status = 'cancelled';
    INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, business_date)
    VALUES ('ce-in', 'cash_in', 2000, 'Float', 'user_default_owner', 'Owner', 'T1', date('now', '-1 days')),
           ('ce-out', 'cash_out', 350, 'Milk', 'user_default_owner', 'Owner', 'T1', date('now', '-1 days'));
    -- The shift opens an hour into the day's trade, whatever the hour the
    -- year was seeded at: the cash of that hour is in its opening count.
    INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, business_date)
    SELECT 'shift-busy', 'user_default_owner', 'Owner', datetime(MIN(created_at), '+1 hour', 'localtime'), 5000,
           'closed', 'T1', date('now', '-1 days')
    FROM orders WHERE business_date = date('now', '-1 days') AND id LIKE 'seed-%';
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the busy day: " + r.error().text());
  gather_statistics_as_the_program_does(conn);
}

BenchHost& host() {
  static BenchHost made("z_report", seed, BenchHost::Sync::program);
  return made;
}

const std::string& busy_day() {
  static const std::string day = [] {
    auto last = host().database().read([](db::Connection& c) -> Result<std::string> {
      auto d = c.query_one<std::string>("SELECT MAX(business_date) FROM orders");
      if (!d) return err(d.error().text());
      return *d;
    });
    if (!last) bench_failed("no seeded day: " + last.error());
    return *last;
  }();
  return day;
}

// ---- The plain SQL of the Z's figures, ?1 the date and ?2 the terminal ----

// The terminal's orders of the day in one pass: how they ended, the sales of
// the settled ones with their lines' discounts put back, the platforms'
// share of the tax, and what was paid beyond the bills.
constexpr const char* kPlainOrders =
    "SELECT COUNT(CASE WHEN status IN ('completed', 'paid', 'cancelled') THEN 1 END), "
    "COUNT(CASE WHEN settled THEN 1 END), COUNT(CASE WHEN status = 'cancelled' THEN 1 END), "
    "COUNT(CASE WHEN status = 'active' THEN 1 END), COUNT(CASE WHEN status = 'held' THEN 1 END), "
    "SUM(CASE WHEN settled THEN subtotal + lines + COALESCE(service_charge, 0) + COALESCE(packaging_charge, 0) + "
    "COALESCE(tax_amount, 0) + COALESCE(vat_amount, 0) + COALESCE(round_off, 0) END), "
    "SUM(CASE WHEN settled THEN lines + COALESCE(discount_amount, 0) + COALESCE(offer_discount_amount, 0) END), "
    "SUM(CASE WHEN settled THEN subtotal + lines END), SUM(CASE WHEN settled THEN COALESCE(tax_amount, 0) END), "
    "SUM(CASE WHEN settled THEN COALESCE(cgst_amount, 0) END), SUM(CASE WHEN settled THEN COALESCE(sgst_amount, 0) END), "
    "SUM(CASE WHEN settled THEN COALESCE(vat_amount, 0) END), SUM(CASE WHEN settled THEN COALESCE(round_off, 0) END), "
    "SUM(CASE WHEN settled THEN COALESCE(food_subtotal, 0) + lines - liquor_lines END), "
    "SUM(CASE WHEN settled THEN COALESCE(liquor_subtotal, 0) + liquor_lines END), "
    "SUM(CASE WHEN settled THEN COALESCE(loyalty_redemption_amount, 0) END), "
    "SUM(CASE WHEN settled AND NOT platform THEN COALESCE(tax_amount, 0) ELSE 0 END), "
    "SUM(CASE WHEN settled AND platform AND order_type <> 'dine_in' THEN 1 ELSE 0 END), "
    "SUM(MAX(0, ROUND(paid - COALESCE(grand_total, 0), 2))) "
    "FROM (SELECT o.status, o.order_type, o.subtotal, o.service_charge, o.packaging_charge, o.tax_amount, "
    "o.vat_amount, o.round_off, o.discount_amount, o.offer_discount_amount, o.cgst_amount, o.sgst_amount, "
    "o.food_subtotal, o.liquor_subtotal, o.loyalty_redemption_amount, o.grand_total, "
    "o.status IN ('completed', 'paid') AS settled, "
    "COALESCE(l.lines, 0) AS lines, COALESCE(l.liquor_lines, 0) AS liquor_lines, "
    "EXISTS (SELECT 1 FROM aggregator_orders a WHERE a.order_id = o.id) AS platform, "
    "(SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE p.order_id = o.id AND p.status = 'completed') AS paid "
    "FROM orders o LEFT JOIN (SELECT i.order_id, SUM(i.discount_amount) AS lines, "
    "SUM(CASE WHEN i.is_liquor = 1 THEN i.discount_amount ELSE 0 END) AS liquor_lines "
    "FROM orders d CROSS JOIN order_items i ON i.order_id = d.id AND i.discount_amount != 0 "
    "WHERE d.business_date = ?1 AND d.terminal_id = ?2 GROUP BY i.order_id) l ON l.order_id = o.id "
    "WHERE o.business_date = ?1 AND o.terminal_id = ?2)";
constexpr const char* kPlainVoids =
    "SELECT COUNT(*) FROM order_cancellations c JOIN orders o ON o.id = c.order_id WHERE o.business_date = ?1 AND "
    "o.terminal_id = ?2 AND COALESCE(c.cancel_type, '') NOT IN ('void', 'refund', 'partial_refund')";
// The money the terminal took on the day's orders, by method, and what the
// guests handed over and got back.
constexpr const char* kPlainTaken =
    "SELECT p.payment_method, SUM(p.amount), SUM(COALESCE(p.received_amount, p.amount)), "
    "SUM(COALESCE(p.change_amount, 0)) FROM orders o CROSS JOIN payments p ON p.order_id = o.id "
    "WHERE o.business_date = ?1 AND COALESCE(p.terminal_id, o.terminal_id) = ?2 AND "
    "((p.status = 'completed' AND o.status IN ('completed', 'paid')) OR (p.status = 'cancelled' AND EXISTS "
    "(SELECT 1 FROM payment_refunds r WHERE r.original_payment_id = p.id AND r.status = 'completed'))) "
    "GROUP BY p.payment_method";
// What the terminal paid back on the day, by method: refunds of its credit
// notes, and those without a note on their orders' day.
constexpr const char* kPlainRefunds =
    "SELECT r.refund_method, SUM(r.amount) FROM credit_notes n JOIN payment_refunds r ON r.credit_note_id = n.id "
    "WHERE n.business_date = ?1 AND n.terminal_id = ?2 AND r.status = 'completed' GROUP BY r.refund_method "
    "UNION ALL SELECT r.refund_method, SUM(r.amount) FROM payment_refunds r CROSS JOIN orders o ON o.id = r.order_id "
    "WHERE r.credit_note_id IS NULL AND o.business_date = ?1 AND COALESCE(r.terminal_id, o.terminal_id) = ?2 AND "
    "r.status = 'completed' GROUP BY r.refund_method";
// The day's credit notes, same-day and prior-period, and the drawer's float
// and cash entries.
constexpr const char* kPlainNotesAndDrawer =
    "SELECT (SELECT COUNT(*) FROM credit_notes WHERE business_date = ?1 AND terminal_id = ?2), "
    "(SELECT COALESCE(SUM(total_amount), 0) FROM credit_notes WHERE business_date = ?1 AND terminal_id = ?2), "
    "(SELECT COUNT(*) FROM credit_notes WHERE business_date = ?1 AND terminal_id = ?2 AND "
    "(original_invoice_date IS NULL OR substr(original_invoice_date, 1, 10) = ?1)), "
    "(SELECT COALESCE(opening_cash, 0) FROM shifts WHERE terminal_id = ?2 AND business_date = ?1 "
    "ORDER BY julianday(start_at) LIMIT 1), "
    "(SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_in' THEN amount END), 0) FROM cash_entries "
    "WHERE business_date = ?1 AND terminal_id = ?2), "
    "(SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_out' THEN amount END), 0) FROM cash_entries "
    "WHERE business_date = ?1 AND terminal_id = ?2)";

// What crossed the drawer before the day's first shift counted it, which
// that count holds: the cash taken less change, less the cash its notes
// paid back, plus the cash put in, less the cash taken out, all before the
// shift's opening.
#define FIRST_COUNT "(SELECT MIN(julianday(start_at, 'utc')) FROM shifts WHERE terminal_id = ?2 AND business_date = ?1)"
#define LOCAL_JD(c) "(CASE WHEN instr(" c ", 'T') > 0 THEN julianday(" c ") ELSE julianday(" c ", 'utc') END)"
constexpr const char* kPlainBeforeFirstShift =
    "SELECT (SELECT COALESCE(SUM(COALESCE(p.received_amount, p.amount) - COALESCE(p.change_amount, 0)), 0) "
    "FROM orders o CROSS JOIN payments p ON p.order_id = o.id WHERE o.business_date = ?1 AND "
    "COALESCE(p.terminal_id, o.terminal_id) = ?2 AND p.payment_method = 'cash' AND "
    "((p.status = 'completed' AND o.status IN ('completed', 'paid')) OR (p.status = 'cancelled' AND EXISTS "
    "(SELECT 1 FROM payment_refunds r WHERE r.original_payment_id = p.id AND r.status = 'completed'))) AND "
    "julianday(p.created_at) < " FIRST_COUNT ") "
    "- (SELECT COALESCE(SUM(r.amount + COALESCE(r.round_off, 0)), 0) FROM credit_notes n JOIN payment_refunds r "
    "ON r.credit_note_id = n.id WHERE n.business_date = ?1 AND n.terminal_id = ?2 AND r.refund_method = 'cash' AND "
    "r.status = 'completed' AND " LOCAL_JD("r.created_at") " < " FIRST_COUNT ") "
    "+ (SELECT COALESCE(SUM(CASE WHEN entry_type = 'cash_in' THEN amount ELSE -amount END), 0) FROM cash_entries "
    "WHERE business_date = ?1 AND terminal_id = ?2 AND " LOCAL_JD("created_at") " < " FIRST_COUNT ")";
#undef LOCAL_JD
#undef FIRST_COUNT

struct PlainFigures {
  std::int64_t total_orders = 0, cancelled_orders = 0, voids = 0, notes = 0;
  double gross_sales = 0, discounts = 0, tax = 0, direct_tax = 0, overpaid = 0;
  std::map<std::string, double> taken, refunded;
  double received = 0, change = 0, opening_cash = 0, cash_in = 0, cash_out = 0, before_first_shift = 0;
  double expected_cash() const {
    const auto cash_back = refunded.find("cash");
    return opening_cash + received - change - (cash_back == refunded.end() ? 0 : cash_back->second) + cash_in -
           cash_out - before_first_shift;
  }
};

// Steps `sql` bound to the day and terminal, handing each row to `row`.
template <class Row>
Status each_row(db::Connection& c, const char* sql, const std::string& day, Row&& row) {
  auto stmt = c.prepare_cached(sql);
  if (!stmt) return err(stmt.error().text());
  if (auto bound = stmt->bind_all(day, std::string("T1")); !bound) return err(bound.error().text());
  sqlite3_stmt* s = stmt->raw();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
  const bool done = rc == SQLITE_DONE;
  sqlite3_reset(s);
  if (!done) return err(std::string(sqlite3_errmsg(c.raw())));
  return {};
}

std::string text_of(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

Result<PlainFigures> plain_figures(db::Database& db, const std::string& day) {
  return db.read([&](db::Connection& c) -> Result<PlainFigures> {
    PlainFigures f;
    TRY(each_row(c, kPlainOrders, day, [&](sqlite3_stmt* s) {
      f.total_orders = sqlite3_column_int64(s, 0);
      f.cancelled_orders = sqlite3_column_int64(s, 2);
      f.gross_sales = sqlite3_column_double(s, 5);
      f.discounts = sqlite3_column_double(s, 6);
      f.tax = sqlite3_column_double(s, 8);
      f.direct_tax = sqlite3_column_double(s, 16);
      f.overpaid = sqlite3_column_double(s, 18);
    }));
    TRY(each_row(c, kPlainVoids, day, [&](sqlite3_stmt* s) { f.voids = sqlite3_column_int64(s, 0); }));
    TRY(each_row(c, kPlainTaken, day, [&](sqlite3_stmt* s) {
      const std::string method = text_of(s, 0);
      f.taken[method] += sqlite3_column_double(s, 1);
      if (method == "cash") {
        f.received += sqlite3_column_double(s, 2);
        f.change += sqlite3_column_double(s, 3);
      }
    }));
    TRY(each_row(c, kPlainRefunds, day,
                 [&](sqlite3_stmt* s) { f.refunded[text_of(s, 0)] += sqlite3_column_double(s, 1); }));
    TRY(each_row(c, kPlainNotesAndDrawer, day, [&](sqlite3_stmt* s) {
      f.notes = sqlite3_column_int64(s, 0);
      f.opening_cash = sqlite3_column_double(s, 3);
      f.cash_in = sqlite3_column_double(s, 4);
      f.cash_out = sqlite3_column_double(s, 5);
    }));
    TRY(each_row(c, kPlainBeforeFirstShift, day,
                 [&](sqlite3_stmt* s) { f.before_first_shift = sqlite3_column_double(s, 0); }));
    return f;
  });
}

bool near(double a, double b) { return std::abs(a - b) < 0.005; }

double process_cpu_us() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// time_calls, with the processor time all the program's threads spent on
// each call (host, dispatcher, the connection's own thread) as the counters
// cpu_p50_us and cpu_p99_us: on a machine that other work keeps busy the
// call waits for processors too, and the wall-clock figures hold those waits.
template <class Call>
void time_calls_with_cpu(benchmark::State& state, Call&& call) {
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_us();
    auto result = call();
    benchmark::DoNotOptimize(result);
    cpu.push_back(process_cpu_us() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, wall);
  std::sort(cpu.begin(), cpu.end());
  if (cpu.empty()) return;
  state.counters["cpu_p50_us"] = cpu[cpu.size() / 2];
  state.counters["cpu_p99_us"] = cpu[std::min(cpu.size() - 1, cpu.size() * 99 / 100)];
}

// The Z's figures are the plain SQL's, and the day is the seeded one.
bool same_figures(const models::ZReport& z, const PlainFigures& p) {
  auto breakdown = json::parse(z.payment_breakdown.value_or("{}"));
  if (!breakdown || !breakdown->is_object()) return false;
  std::size_t methods = 0;
  for (const auto& [method, amount] : p.taken) {
    const json::Value* stated = breakdown->find(method);
    if (stated == nullptr || !stated->is_number() || !near(stated->to_double(), amount)) return false;
    ++methods;
  }
  return z.total_orders == kBusyOrders && z.cancelled_orders == kVoids && p.total_orders == kBusyOrders &&
         p.cancelled_orders == kVoids && z.void_count == p.voids && z.refund_count == p.notes && methods == 3 &&
         near(z.gross_sales, p.gross_sales) && near(z.discount_total, p.discounts) && near(z.tax_total, p.tax) &&
         near(z.direct_order_tax, p.direct_tax) && near(z.overpaid_total, p.overpaid) &&
         z.manual_discount_total > 0 && z.cash_refund_total > 0 && z.opening_cash == 5000 &&
         p.before_first_shift > 0 && near(z.cash_before_first_shift, p.before_first_shift) &&
         near(z.expected_cash, p.expected_cash());
}

void BM_GenerateZReportBusyDayThroughHost(benchmark::State& state) {
  auto& h = host();
  const std::string args = R"("date":")" + busy_day() + "\"";
  auto call = [&] { return h.invoke("generate_z_report", args); };
  auto [status, body] = call();
  if (status != 200) bench_failed("generate_z_report: " + std::to_string(status) + " " + body);
  auto z = json::from_json<models::ZReport>(body);
  if (!z) bench_failed("generate_z_report's answer: " + z.error() + "\n" + body);
  auto plain = plain_figures(h.database(), busy_day());
  if (!plain) bench_failed("the plain SQL: " + plain.error());
  if (!same_figures(*z, *plain)) bench_failed("the Z's figures are not the plain SQL's: " + body);
  time_calls_with_cpu(state, call);
}

void BM_ZReportFiguresPlainSql(benchmark::State& state) {
  auto& h = host();
  auto first = plain_figures(h.database(), busy_day());
  if (!first) bench_failed("the plain SQL: " + first.error());
  if (first->total_orders != kBusyOrders || first->taken.size() != 3) bench_failed("the plain SQL read another day");
  time_calls_with_cpu(state, [&] { return plain_figures(h.database(), busy_day()); });
}

void BM_CashSummaryBusyDayThroughHost(benchmark::State& state) {
  auto& h = host();
  const std::string args = R"("date":")" + busy_day() + "\"";
  auto call = [&] { return h.invoke("get_cash_summary", args); };
  auto [status, body] = call();
  auto summary = json::from_json<models::CashSummary>(body);
  if (status != 200 || !summary || summary->cash_refunds <= 0 || summary->net_cash <= 0) {
    bench_failed("get_cash_summary: " + std::to_string(status) + " " + body);
  }
  time_calls(state, call);
}

// The Z of the busy day with its shift lines, as the Day End and the Z-Report
// History read it: the day's orders by business day, each placed in its
// shift by its payment time. Its lines add up to the day's settled orders.
void BM_ZReportShiftLinesBusyDayThroughHost(benchmark::State& state) {
  auto& h = host();
  auto set = [&](int on) {
    auto r = h.database().run([on](db::LockedConnection& conn) -> Status {
      if (auto u = conn->execute("UPDATE settings SET shifts_enabled = ?1 WHERE id = 1", on); !u) {
        return err(u.error().text());
      }
      return {};
    });
    if (!r) bench_failed("shifts_enabled: " + r.error());
  };
  set(1);
  const std::string generate = R"("date":")" + busy_day() + "\"";
  if (auto [status, body] = h.invoke("generate_z_report", generate); status != 200) bench_failed("generate: " + body);
  auto call = [&] { return h.invoke("get_z_report", generate); };
  auto [status, body] = call();
  auto z = json::from_json<models::ZReport>(body);
  if (status != 200 || !z || !z->shift_breakdown) bench_failed("get_z_report: " + body);
  auto lines = json::parse(*z->shift_breakdown);
  if (!lines || !lines->is_array()) bench_failed("shift lines: " + *z->shift_breakdown);
  std::int64_t orders = 0;
  for (const auto& line : lines->as_array()) orders += static_cast<std::int64_t>(line.find("totalOrders")->to_double());
  if (orders != z->completed_orders) {
    bench_failed("the shift lines hold " + std::to_string(orders) + " orders of " + std::to_string(z->completed_orders));
  }
  time_calls(state, call);
  set(0);
}

// The Z as it prints, of the busy day's stored report: its figures with what
// is read at print time (the prior-period notes, the bills invoiced on
// another date, the shifts, the tax lines).
void BM_PreviewZReportBusyDayThroughHost(benchmark::State& state) {
  auto& h = host();
  const std::string args = R"("date":")" + busy_day() + "\"";
  if (auto [status, body] = h.invoke("generate_z_report", args); status != 200) {
    bench_failed("generate_z_report: " + std::to_string(status) + " " + body);
  }
  auto call = [&] { return h.invoke("preview_z_report", args); };
  auto [status, body] = call();
  if (status != 200 || body.find("Z-REPORT / SETTLEMENT") == std::string::npos ||
      body.find("Business Day: ") == std::string::npos || body.find("PAYMENT BREAKDOWN") == std::string::npos) {
    bench_failed("preview_z_report: " + std::to_string(status) + " " + body);
  }
  time_calls_with_cpu(state, call);
}

BENCHMARK(BM_ZReportFiguresPlainSql)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PreviewZReportBusyDayThroughHost)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_GenerateZReportBusyDayThroughHost)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_CashSummaryBusyDayThroughHost)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ZReportShiftLinesBusyDayThroughHost)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
