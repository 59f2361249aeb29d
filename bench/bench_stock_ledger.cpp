// The stock ledger on a million movements (a busy restaurant's few years:
// 200 stock items, each moved about fourteen times a day), timed through the
// command bodies (lock, session and permission check, the work) as p50 and
// p99 of single calls: booking a stock-in (its key lookup, insert, location
// and item moves, expiry scan and audit entry in one transaction) and the
// movement history's first page without a filter, for one item and for one day.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/stock/commands.hpp"

namespace tavolyn::commands {
namespace {

constexpr std::int64_t kMovements = 1'000'000;

BenchDatabase& bench_db() {
  return seeded_bench_database("stock-ledger", [](db::Connection& conn) {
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
  });
}

void BM_RecordStockIn(benchmark::State& state) {
  auto& b = bench_db();
  std::int64_t n = 0;
  auto call = [&] {
    RecordStockInInput in;
    in.stock_item_id = "si-" + std::to_string(n % 200);
    in.quantity = 2;
    in.location_id = "loc_main_kitchen";
    in.reason = "delivery";
    in.idempotency_key = "bench-in-" + std::to_string(n++);
    return stock::record_stock_in_command(b.context, {b.token, in});
  };
  auto first = call();
  if (!first || first->movement_type != "stock_in") bench_failed("record_stock_in: " + first.error());
  time_calls(state, call);
}

// range(0): 0 no filter, 1 one item, 2 one day a month ago.
void BM_GetStockMovements(benchmark::State& state) {
  auto& b = bench_db();
  std::optional<StockMovementFilter> filter;
  if (state.range(0) == 1) {
    filter.emplace();
    filter->stock_item_id = "si-7";
  }
  if (state.range(0) == 2) {
    std::string day =
        format_local(std::chrono::system_clock::now() - std::chrono::hours(24 * 30)).substr(0, 10);
    filter.emplace();
    filter->date_from = day;
    filter->date_to = day;
  }
  auto first = stock::get_stock_movements_command(b.context, {b.token, filter});
  if (!first || first->movements.size() != 50 || first->total_count < (state.range(0) == 0 ? kMovements : 1000)) {
    bench_failed("get_stock_movements did not page the ledger: " +
                 (first ? std::to_string(first->total_count) : first.error()));
  }
  state.SetLabel(std::to_string(first->total_count) + " matching");
  time_calls(state, [&] { return stock::get_stock_movements_command(b.context, {b.token, filter}); });
}

BENCHMARK(BM_RecordStockIn)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GetStockMovements)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
