// The kitchen display's list of tickets over a long-lived database: 300,000
// stored KOTs (100,000 orders, three stations, one line each), of which the
// last 60 per station are still pending. Timed through the command body (lock,
// session check, query, lines, records), as p50 and p99 of single calls:
// one station's pending tickets, as the display asks every few seconds, and
// one station's whole history (100,000 tickets).

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/kots/commands.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kKots = 300000;

void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 300000 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at)
    SELECT 'o-' || (i / 3), 'T1-' || (i / 3), 'takeaway', 'completed', date('now', '-' || (i / 900) || ' days'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i) || ' minutes')
    FROM n WHERE i % 3 = 0;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'l-' || i, 'o-' || (i / 3), 'item-1', 'Seeded', 1, 230, 5, 230, 'ready' FROM n;
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, completed_at)
    SELECT 'k-' || i, 'o-' || (i / 3), 'K-T1-' || printf('%06d', i + 1),
           CASE i % 3 WHEN 0 THEN 'kitchen' WHEN 1 THEN 'bar' ELSE 'tandoor' END,
           CASE WHEN i >= 300000 - 180 THEN 'pending' ELSE 'completed' END, date('now', '-' || (i / 900) || ' days'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i - 10) || ' minutes')
    FROM n;
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
    SELECT 'ki-' || i, 'k-' || i, 'l-' || i, 'Seeded', 1, 'completed', '2025-01-01T00:00:00+00:00' FROM n;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("kots", seed); }

void run(benchmark::State& state, std::optional<std::string> status, std::size_t expected) {
  auto& b = bench_db();
  GetKotsArgs args{b.token, std::nullopt, std::string("tandoor"), std::move(status)};
  auto first = kots::get_kots_command(b.context, args);
  if (!first || first->size() != expected || first->front().items.size() != 1) {
    bench_failed("get_kots did not answer the seeded tickets");
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto kots = kots::get_kots_command(b.context, args);
    benchmark::DoNotOptimize(kots);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

void BM_GetKotsStationPending(benchmark::State& state) { run(state, std::string("pending"), 60); }
void BM_GetKotsStationAll(benchmark::State& state) { run(state, std::nullopt, kKots / 3); }

BENCHMARK(BM_GetKotsStationPending)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_GetKotsStationAll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
