// A large read mapped to records: 100,000 order lines selected with
// ORDER_ITEM_COLUMNS and read four ways in one run: through
// models::order_item_from_row (a plain function, as the ticket and sync
// reads use it), through a new RowReader for every row (what a plain mapper
// cost while each row found its columns by name again), through one
// RowReader for the statement, and raw (the same
// statement stepped to its end with every column read by position, the floor
// that record reading adds to). p50 of whole reads.

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "models/orders/order_item.hpp"
#include "models/row.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kLines = 100000;

void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT INTO orders (id, order_number, order_type, status, created_at, updated_at)
    VALUES ('o-1', 'T1-1', 'takeaway', 'completed', '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00');
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 100000 - 1)
    INSERT INTO order_items (id, order_id, item_id, item_name, variant_name, quantity, unit_price, tax_rate,
                             total_price, notes, hsn_code, status, created_at)
    SELECT 'l-' || i, 'o-1', 'item-1', 'Paneer tikka masala ' || (i % 500), 'Full', 1 + i % 3, 230.5,
           5, 230.5 * (1 + i % 3), CASE WHEN i % 7 = 0 THEN 'less spicy' END, '996331', 'served',
           '2025-01-01T00:00:00+00:00'
    FROM c;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("rows", seed); }

const std::string& lines_sql() {
  static const std::string sql = "SELECT " + std::string(models::ORDER_ITEM_COLUMNS) + " FROM order_items";
  return sql;
}

template <class Read>
void time_read(benchmark::State& state, Read read) {
  auto& b = bench_db();
  auto conn = b.context.db->lock();
  if (!conn) bench_failed("lock: " + conn.error());
  if (read(**conn) != static_cast<std::size_t>(kLines)) bench_failed("the read did not give every line");
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read(**conn));
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

void BM_LinesThroughFromRow(benchmark::State& state) {
  time_read(state, [](db::Connection& conn) -> std::size_t {
    auto lines = conn.query_map(lines_sql(), models::order_item_from_row);
    return lines ? lines->size() : 0;
  });
}
BENCHMARK(BM_LinesThroughFromRow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LinesResolvingEveryRow(benchmark::State& state) {
  time_read(state, [](db::Connection& conn) -> std::size_t {
    auto lines =
        conn.query_map(lines_sql(), [](const db::Row& row) { return models::RowReader<models::OrderItem>{}(row); });
    return lines ? lines->size() : 0;
  });
}
BENCHMARK(BM_LinesResolvingEveryRow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LinesThroughRowReader(benchmark::State& state) {
  time_read(state, [](db::Connection& conn) -> std::size_t {
    auto lines = conn.query_map(lines_sql(), models::RowReader<models::OrderItem>{});
    return lines ? lines->size() : 0;
  });
}
BENCHMARK(BM_LinesThroughRowReader)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LinesRaw(benchmark::State& state) {
  time_read(state, [](db::Connection& conn) -> std::size_t {
    auto stmt = conn.prepare_cached(lines_sql());
    if (!stmt) return 0;
    return step_reading_every_column(stmt->raw());
  });
}
BENCHMARK(BM_LinesRaw)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
