// One day's shift report and one shift's summary on a year of a busy
// restaurant (bench/year_of_orders.hpp: 100,375 orders, each with its KOT,
// and the year's 110,413 payments), the last day's 275 orders taken in one
// shift by one cashier, a few of its cash bills refunded in cash. Over the
// statistics the program gathers itself, where `status = 'completed'` of the
// payments looks selective.
//
// Timed through the command bodies (lock, session and permission check, the
// reads, the layout), p50 and p99 of single calls: preview_shift_report of
// the day, for everyone and for the cashier, and get_shift_summary of the
// shift. Beside each, the floor: its statements as plain SQL driven from the
// day's (or the shift's) orders, on a read connection of the same file. The
// first answer of each is checked before anything is timed.
//
// Goals: each within 3x its floor.

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/payments/commands.hpp"
#include "commands/report_printing/commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr const char* kCashier = "user_default_owner";
constexpr const char* kShift = "shift-day";

BenchDatabase& bench_db() {
  return seeded_bench_database("shift-report", [](db::Connection& conn) {
    if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding the year: " + r.error().text());
    if (auto r = seed_year_of_payments(conn); !r) bench_failed("seeding the payments: " + r.error().text());
    if (auto r = seed_year_of_kots(conn); !r) bench_failed("seeding the KOTs: " + r.error().text());
    // The seed dates its days by the UTC calendar; the day here is the local one's.
    auto day = conn.execute_batch(
        "BEGIN;"
        "INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');"
        "UPDATE orders SET created_by = 'user_default_owner';"
        "INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, business_date) "
        // Opened at the day's first sale: each seeded day's sales run on past
        // midnight, and the shift holds only the payments taken while it ran.
        "SELECT 'shift-day', 'user_default_owner', 'Owner', datetime(MIN(created_at), 'localtime'), 2000, 'open', "
        "'T1', date('now', '-1 days') FROM orders WHERE business_date = date('now', '-1 days');"
        "UPDATE orders SET shift_id = 'shift-day' WHERE business_date = date('now', '-1 days');"
        "INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status, "
        "terminal_id) SELECT 'refund-' || p.id, p.id, p.order_id, 45, 'Cold', 'cash', 'completed', 'T1' "
        "FROM payments p JOIN orders o ON o.id = p.order_id WHERE o.shift_id = 'shift-day' "
        "AND p.payment_method = 'cash' LIMIT 5;"
        "COMMIT;");
    if (!day) bench_failed("seeding the shift: " + day.error().text());
    gather_statistics_as_the_program_does(conn);
  });
}

// The date of the seed's last day: the UTC calendar's yesterday.
std::string seeded_day(BenchDatabase& b) {
  auto day = b.context.db->read([](db::Connection& conn) -> Result<std::string> {
    auto d = conn.query_one<std::string>("SELECT date('now', '-1 days')");
    if (!d) return err(d.error().text());
    return *d;
  });
  if (!day) bench_failed("the seeded day: " + day.error());
  return *day;
}

// The printed line of `label`, its value being its last word.
std::string printed_value(const std::string& paper, const std::string& label) {
  const auto at = paper.find(label);
  if (at == std::string::npos) return "";
  const auto end = paper.find('\n', at);
  const std::string line = paper.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return line.substr(line.find_last_of(' ') + 1);
}

// Steps each statement to its end on a read connection, each bound to `bind`.
template <class Bind>
void time_statements(benchmark::State& state, BenchDatabase& b, const std::vector<std::string>& queries, Bind bind) {
  std::vector<double> us;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    auto read = b.context.db->read([&](db::Connection& conn) -> Status {
      for (const auto& sql : queries) {
        auto stmt = conn.prepare_cached(sql);
        if (!stmt) return err("prepare: " + stmt.error().text());
        if (auto bound = bind(*stmt); !bound) return err("bind: " + bound.error().text());
        benchmark::DoNotOptimize(step_reading_every_column(stmt->raw()));
      }
      return {};
    });
    if (!read) bench_failed(read.error());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  report_percentiles(state, us);
}

// Arg 0: everyone's; 1: the cashier's.
std::optional<std::string> staff_of(const benchmark::State& state) {
  return state.range(0) == 0 ? std::nullopt : std::optional<std::string>(kCashier);
}

void BM_PreviewShiftReportOneDay(benchmark::State& state) {
  auto& b = bench_db();
  const std::string day = seeded_day(b);
  state.SetLabel(state.range(0) == 0 ? "everyone" : "one cashier");
  ShiftReportArgs args{b.token, day, day, staff_of(state)};
  auto first = report_printing::preview_shift_report_command(b.context, args);
  if (!first || printed_value(*first, "Total Orders") != "275" || printed_value(*first, "KOTs Generated") != "275") {
    bench_failed("preview_shift_report did not read the day: " + (first ? *first : first.error()));
  }
  time_calls(state, [&] { return report_printing::preview_shift_report_command(b.context, args); });
}

// The shift report's reads as plain statements, the day's orders leading.
void BM_ShiftReportByDateSql(benchmark::State& state) {
  auto& b = bench_db();
  const std::string day = seeded_day(b);
  const std::optional<std::string> staff = staff_of(state);
  state.SetLabel(state.range(0) == 0 ? "everyone" : "one cashier");
  const std::vector<std::string> queries = {
      "SELECT COALESCE(display_name, username) FROM users WHERE id = ?3",
      // Unary plus keeps these by date: the sampled statistics make a status look selective.
      "SELECT COUNT(*), SUM(CASE WHEN status IN ('completed', 'paid') THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN status = 'cancelled' THEN 1 ELSE 0 END) FROM orders WHERE business_date BETWEEN ?1 AND ?2 "
      "AND (?3 IS NULL OR created_by = ?3)",
      "SELECT SUM(subtotal + service_charge + packaging_charge + tax_amount), "
      "SUM(discount_amount + offer_discount_amount), SUM(tax_amount), SUM(COALESCE(vat_amount, 0)) FROM orders "
      "WHERE business_date BETWEEN ?1 AND ?2 AND +status IN ('completed', 'paid') AND (?3 IS NULL OR created_by = ?3)",
      "SELECT p.payment_method, SUM(p.amount) FROM orders o CROSS JOIN payments p ON p.order_id = o.id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 AND p.status = 'completed' AND (?3 IS NULL OR o.created_by = ?3) "
      "GROUP BY p.payment_method",
      "SELECT COUNT(*) FROM kots k WHERE COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10)) BETWEEN ?1 AND ?2 "
      "AND (?3 IS NULL OR EXISTS (SELECT 1 FROM orders o WHERE o.id = k.order_id AND o.created_by = ?3))"};
  time_statements(state, b, queries, [&](db::Statement& stmt) { return stmt.bind_all(day, day, staff); });
}

void BM_ShiftSummary(benchmark::State& state) {
  auto& b = bench_db();
  ShiftIdArgs args{b.token, kShift};
  auto first = payments::get_shift_summary_command(b.context, args);
  if (!first || first->total_orders != 275 || first->cash_sales <= 0 || std::abs(first->cash_refund_total - 225) > 0.005) {
    bench_failed("get_shift_summary did not read the shift: " + (first ? std::to_string(first->total_orders)
                                                                         : first.error()));
  }
  time_calls(state, [&] { return payments::get_shift_summary_command(b.context, args); });
}

// The summary's reads as plain statements, the shift's orders leading.
void BM_ShiftSummaryByShiftSql(benchmark::State& state) {
  auto& b = bench_db();
  const std::vector<std::string> queries = {
      "SELECT * FROM shifts WHERE id = ?1",
      "SELECT COUNT(*), SUM(o.grand_total), SUM(COALESCE(o.discount_amount, 0) + COALESCE(o.offer_discount_amount, 0)) "
      "FROM shifts s CROSS JOIN orders o WHERE s.id = ?1 AND o.terminal_id = s.terminal_id AND o.business_date "
      "BETWEEN date(s.start_at, '-2 day') AND date('now', '+1 day') AND +o.status IN ('completed', 'paid') AND "
      "(SELECT MIN(julianday(p.created_at)) FROM payments p WHERE p.order_id = o.id AND p.status = 'completed') "
      ">= julianday(s.start_at, 'utc')",
      "SELECT p.payment_method, SUM(p.amount) FROM orders o CROSS JOIN payments p ON p.order_id = o.id "
      "WHERE o.shift_id = ?1 AND p.status = 'completed' AND o.status NOT IN ('cancelled', 'refunded') "
      "GROUP BY p.payment_method",
      "SELECT SUM(r.amount) FROM orders o CROSS JOIN payment_refunds r ON r.order_id = o.id "
      "CROSS JOIN payments p ON p.id = r.original_payment_id WHERE o.shift_id = ?1 AND r.refund_method = 'cash' "
      "AND r.status <> 'voided' AND p.status = 'completed'",
      "SELECT SUM(CASE WHEN entry_type = 'cash_in' THEN amount END), SUM(CASE WHEN entry_type = 'cash_out' THEN "
      "amount END) FROM cash_entries WHERE julianday(created_at) >= julianday((SELECT start_at FROM shifts WHERE "
      "id = ?1))"};
  time_statements(state, b, queries, [&](db::Statement& stmt) { return stmt.bind_all(std::string(kShift)); });
}

BENCHMARK(BM_PreviewShiftReportOneDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ShiftReportByDateSql)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ShiftSummary)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ShiftSummaryByShiftSql)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
