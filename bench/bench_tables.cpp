// The floor screen's list of tables on a busy evening: 200 tables in five
// sections, every one occupied by a running order with a payment taken back
// on every tenth (so the repayment flag is worked out for each row). Timed
// through the command body (lock, session check, query, records) as p50 and
// p99 of single calls: the whole floor, and one section.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/tables/commands.hpp"

namespace tavolyn::commands {
namespace {

constexpr std::size_t kTables = 200;

void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    DELETE FROM tables;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 200 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, table_number, grand_total, business_date, created_at,
                        updated_at)
    SELECT 'o-' || i, 'T1-' || printf('%03d', i + 1), 'dine_in', 'active', 'B' || i, 500 + i, date('now'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now') FROM n;
    INSERT INTO tables (id, table_number, section, capacity, status, current_order_id, occupied_at)
    SELECT 't-' || i, 'B' || i, 'section-' || (i % 5), 4, 'occupied', 'o-' || i,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now') FROM n;
    INSERT INTO payments (id, order_id, amount, payment_method, status)
    SELECT 'p-' || i, 'o-' || i, 100, 'cash', CASE WHEN i % 10 = 0 THEN 'cancelled' ELSE 'completed' END FROM n;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("tables", seed); }

void run(benchmark::State& state, std::optional<std::string> section, std::size_t expected) {
  auto& b = bench_db();
  GetTablesArgs args{b.token, std::move(section), std::nullopt};
  auto first = tables::get_tables_command(b.context, args);
  if (!first || first->size() != expected || !first->front().order_number || !first->front().needs_repayment) {
    bench_failed("get_tables did not answer the seeded floor");
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto floor = tables::get_tables_command(b.context, args);
    benchmark::DoNotOptimize(floor);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

void BM_GetTablesWholeFloor(benchmark::State& state) { run(state, std::nullopt, kTables); }
void BM_GetTablesOneSection(benchmark::State& state) { run(state, std::string("section-0"), kTables / 5); }

BENCHMARK(BM_GetTablesWholeFloor)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_GetTablesOneSection)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
