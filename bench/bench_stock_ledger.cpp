// The stock ledger on a million movements (a busy restaurant's few years:
// 200 stock items, each moved about fourteen times a day), timed through the
// browser host (HTTP request, dispatcher, lock, session and permission check,
// the body, the reply) as p50 and p99 of single calls: booking a stock-in
// (its key lookup, insert, location and item moves, expiry scan and audit
// entry in one transaction) and the movement history's first page without a
// filter, for one item and for one day.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "common/time.hpp"

namespace tavolyn::commands {
namespace {

void seed(db::Connection& conn) {
  auto seeded = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');
    CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);
    WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 199) INSERT INTO k SELECT j FROM c;
    INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active)
    SELECT 'si-' || j, 'Bench Item ' || printf('%03d', j), 'kg', 1000000, 1, 10, 1 FROM k;
    INSERT INTO location_stock (id, stock_item_id, location_id, quantity)
    SELECT 'ls-' || j, 'si-' || j, 'loc_main_kitchen', 1000000 FROM k;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)
    INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, location_id, reason, business_date,
                                 idempotency_key, created_at)
    SELECT 'm-' || i, 'si-' || (i % 200), CASE WHEN i % 5 = 0 THEN 'stock_in' ELSE 'stock_out' END,
           CASE WHEN i % 5 = 0 THEN 4 ELSE -1 END, 'loc_main_kitchen', 'bench',
           date('now', '-' || (i / 2800) || ' days'), 'key-' || i,
           datetime('now', '-' || (i / 2800) || ' days', '-' || ((i % 2800) * 30) || ' seconds')
    FROM n;
    DROP TABLE k;
    COMMIT;
  )SQL");
  if (!seeded) bench_failed("seeding the ledger: " + seeded.error().text());
  auto checkpoint = conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!checkpoint) bench_failed("checkpoint: " + checkpoint.error().text());
}

BenchHost& host() {
  static BenchHost instance("stock-ledger", seed);
  return instance;
}

template <class Call>
void time_host_calls(benchmark::State& state, Call&& call) {
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = call();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) return state.SkipWithError(("call failed: " + body).c_str());
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  report_percentiles(state, micros);
}

void BM_RecordStockIn(benchmark::State& state) {
  auto& h = host();
  std::int64_t n = 0;
  auto call = [&] {
    std::string i = std::to_string(n++);
    return h.invoke("record_stock_in", R"("input":{"stockItemId":"si-)" + std::to_string((n - 1) % 200) +
                                           R"(","quantity":2,"locationId":"loc_main_kitchen","reason":"delivery",)"
                                           R"("idempotencyKey":"bench-in-)" + i + R"("})");
  };
  auto first = call();
  if (first.first != 200 || first.second.find(R"("movementType":"stock_in")") == std::string::npos) {
    bench_failed("record_stock_in: " + first.second);
  }
  time_host_calls(state, call);
}

// range(0): 0 no filter, 1 one item, 2 one day a month ago.
void BM_GetStockMovements(benchmark::State& state) {
  auto& h = host();
  std::string args;
  if (state.range(0) == 1) args = R"("filter":{"stockItemId":"si-7"})";
  if (state.range(0) == 2) {
    std::string day = format_local(std::chrono::system_clock::now() - std::chrono::hours(24 * 30)).substr(0, 10);
    args = R"("filter":{"dateFrom":")" + day + R"(","dateTo":")" + day + R"("})";
  }
  auto first = h.invoke("get_stock_movements", args);
  if (first.first != 200 || first.second.find(R"("movements":[{)") == std::string::npos) {
    bench_failed("get_stock_movements did not page the ledger: " + first.second.substr(0, 300));
  }
  time_host_calls(state, [&] { return h.invoke("get_stock_movements", args); });
}

BENCHMARK(BM_RecordStockIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GetStockMovements)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
