// The operations reports over a year of a busy restaurant: the orders
// benchmark's 100,375 orders, each taken by one of four waiters and sent to
// the kitchen on one KOT (acknowledged, prepared and completed), a year of
// sign-in sessions, and the cancellations, credit notes and reservations
// of such a year. Each report is asked for the whole year through its
// command body (session check, queries, records), as p50 and p99 of single
// calls; the goal is 100 ms for any of them.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/reports/operations_commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

void seed(db::Connection& conn) {
  auto year = seed_year_of_orders(conn);
  if (!year) bench_failed("seeding the year: " + year.error().text());
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    UPDATE orders SET created_by = CASE abs(random()) % 4 WHEN 0 THEN 'user-waiter-1' WHEN 1 THEN 'user-waiter-2'
                                   WHEN 2 THEN 'user-mgr-1' ELSE 'user_default_owner' END
    WHERE order_type != 'delivery';
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, acknowledged_at,
                      preparing_at, ready_at, completed_at)
    SELECT 'kot-' || id, id, 'K-T1-' || substr(id, 6), CASE rowid % 3 WHEN 0 THEN 'kitchen' WHEN 1 THEN 'bar'
           ELSE 'tandoor' END, 'completed', business_date, created_at,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+1 minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+2 minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+12 minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+15 minutes')
    FROM orders;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 365 * 8 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO user_sessions (id, user_id, token_digest, created_at, expires_at, last_activity_at, is_active)
    SELECT 'bench-s-' || i, CASE i % 4 WHEN 0 THEN 'user-waiter-1' WHEN 1 THEN 'user-waiter-2' WHEN 2 THEN 'user-mgr-1'
           ELSE 'user_default_owner' END, 'bench-digest-' || i,
           datetime('now', '-' || (i / 8 + 1) || ' days', '+' || (i % 8) || ' hours'),
           datetime('now', '-' || (i / 8) || ' days', '+' || (i % 8) || ' hours'),
           datetime('now', '-' || (i / 8 + 1) || ' days', '+' || (i % 8 + 6) || ' hours'), 0
    FROM n;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the staff year: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("operations-reports", seed); }

std::string year_start() { return format_local(std::chrono::system_clock::now() - std::chrono::days(366)).substr(0, 10); }
std::string year_end() { return format_local(std::chrono::system_clock::now()).substr(0, 10); }

// Times `call` after one call whose answer `check` accepts.
template <class Call, class Check>
void time_report(benchmark::State& state, const char* name, Call call, Check check) {
  auto first = call();
  if (!first) bench_failed(std::string(name) + ": " + first.error());
  if (!check(*first)) bench_failed(std::string(name) + " did not answer the seeded year");
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto answer = call();
    benchmark::DoNotOptimize(answer);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

void BM_WaiterSalesOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_waiter_sales_report",
      [&] { return reports::get_waiter_sales_report_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.waiters.size() == 4 && r.summary_total_items > 150000; });
}

void BM_WaiterPerformanceOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_waiter_performance",
      [&] { return reports::get_waiter_performance_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.staff.size() == 4 && r.summary_total_kots > 60000; });
}

void BM_StaffAttendanceOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_staff_attendance_summary",
      [&] { return reports::get_staff_attendance_summary_command(b.context, {b.token, year_start(), year_end()}); },
      [](const auto& r) { return r.staff.size() >= 4 && r.total_sessions >= 2920; });
}

void BM_KotTimingOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_kot_timing_report",
      [&] { return reports::get_kot_timing_report_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.stations.size() == 3 && r.total_completed > 100000; });
}

BENCHMARK(BM_WaiterSalesOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WaiterPerformanceOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StaffAttendanceOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_KotTimingOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
