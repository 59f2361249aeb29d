// The cloud backfill's range export on a year of a busy restaurant: 100,000
// orders, the last seven business days holding 20,000 of them, each with
// three lines, two tax rows, one KOT of three lines and one payment, beside
// a year of stock movements, pours and day summaries. Times one seven-day
// chunk without the master data, and the final chunk (the same seven days)
// with the whole tables, the settings and the master-data dump.
#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "sync/full_sync/export.hpp"

namespace {

using namespace tavolyn;
using namespace tavolyn::sync::full_sync;

// kSeed repeats this number as a literal, so the two must change together. It divides the week's
// orders by 2858 to get the days back: order 19,999 gives 6, the oldest day of the week, and days
// 0 to 5 hold 2,858 orders each, day 6 the remaining 2,852.
constexpr int kWeekOrders = 20000;
// Also fixed in kSeed, through its total of 100,000. The older orders go 224 to a day from day 7
// on: order 20,000 gives 7 and order 99,999 gives 7 + 79,999 / 224 = 364, so none of them reaches
// into the week.
constexpr int kOlderOrders = 80000;

// Orders 0..19,999 fall on the last seven days (today included), the others
// one a few minutes apart over the 358 days before.
constexpr const char* kSeed = R"SQL(
  BEGIN;
  CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
  WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 100000 - 1) INSERT INTO n SELECT i FROM c;
  CREATE TEMP TABLE d AS SELECT i, CASE WHEN i < 20000 THEN i / 2858 ELSE 7 + (i - 20000) / 224 END AS back FROM n;
  INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount,
                      grand_total, food_subtotal, business_date, terminal_id, created_at, updated_at)
  SELECT 'o-' || i, 'T1-' || i, 'dine_in', 'completed', 690, 34.5, 17.25, 17.25, 725, 690,
         date('now', 'localtime', '-' || back || ' days'), 'T1',
         strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || back || ' days'),
         strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || back || ' days')
  FROM d;
  INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status,
                           created_at)
  SELECT 'oi-' || i || '-' || k, 'o-' || i, 'item-1', 'Seeded', 1, 230, 5, 230, 'ready',
         strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || back || ' days')
  FROM d, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
  INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, tax_amount,
                                   display_order)
  SELECT 'tb-' || i || '-' || c, 'o-' || i, c, c, 2.5, 690, 17.25, 1 FROM n, (SELECT 'CGST' AS c UNION ALL SELECT 'SGST');
  INSERT INTO kots (id, order_id, kot_number, station, status, printed, business_date, created_at)
  SELECT 'k-' || substr(id, 3), id, 'K-' || id, 'kitchen', 'served', 1, business_date, created_at FROM orders
  WHERE id LIKE 'o-%';
  INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
  SELECT 'ki-' || substr(oi.id, 4), 'k-' || substr(oi.order_id, 3), oi.id, oi.item_name, 1, 'served', oi.created_at
  FROM order_items oi WHERE oi.id LIKE 'oi-%';
  INSERT INTO payments (id, order_id, amount, payment_method, status, created_at)
  SELECT 'p-' || substr(id, 3), id, grand_total, 'cash', 'completed', created_at FROM orders WHERE id LIKE 'o-%';
  INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
  SELECT 'sm-' || i, 'stk-lq-001', 'sale', -1, date('now', 'localtime', '-' || back || ' days'),
         strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-' || back || ' days') FROM d;
  INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at)
  SELECT 'bp-' || i, 'ob', 30, 'sale', 700, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-' || back || ' days')
  FROM d WHERE i % 4 = 0;
  INSERT INTO daily_aggregates (id, aggregate_date, created_at)
  SELECT 'da-' || i, date('now', 'localtime', '-' || i || ' days'),
         strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', '-' || i || ' days') FROM n WHERE i < 365;
  DROP TABLE d;
  DROP TABLE n;
  COMMIT;
)SQL";

// The bounds of the range as SQLite's date() writes them, YYYY-MM-DD in local time.
struct Week {
  std::string from, to;
};

void seed(db::Connection& c) {
  if (auto seeded = c.execute_batch(
          "PRAGMA foreign_keys = OFF; UPDATE settings SET business_day_start_hour = 0 WHERE id = 1;");
      !seeded) {
    commands::bench_failed("settings: " + seeded.error().text());
  }
  if (auto seeded = c.execute_batch(kSeed); !seeded) commands::bench_failed("seed: " + seeded.error().text());
}

// The seeded database under its lock, held for every export as the cloud
// cycle holds it.
db::Connection& conn() {
  // Made once and never deleted, so the lock lasts until the process ends and the returned
  // reference stays valid throughout. Seeding and taking the lock happen on the first call, which
  // exports_the_week makes before any timing.
  static db::LockedConnection* locked = [] {
    auto& bench = commands::seeded_bench_database("full-sync-range", seed);
    auto lock = bench.context.db->lock();
    if (!lock) commands::bench_failed("lock: " + lock.error());
    return new db::LockedConnection(std::move(lock).value());
  }();
  return locked->connection();
}

const Week& week() {
  // Worked out once, so a run that passes midnight keeps asking for the same seven days. Calling
  // conn() here also makes sure the data is seeded before the dates are read.
  static const Week w = [] {
    // Six days back plus today makes seven days, and the end is tomorrow: on 10 March the range is
    // 4 March to 11 March. Local time is used because kSeed writes its business dates in local
    // time too.
    auto dates = conn().query_row(
        "SELECT date('now', 'localtime', '-6 days'), date('now', 'localtime', '+1 days')",
        [](const db::Row& r) -> db::DbResult<Week> {
          // Read by position, so the two columns of the SELECT must stay in the order from, to.
          return Week{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1))};
        });
    if (!dates) commands::bench_failed("dates: " + dates.error().text());
    return *dates;
  }();
  return w;
}

// The chunk must hold exactly the week before anything is timed.
bool exports_the_week(benchmark::State& state, bool master) {
  auto b = export_full_sync_range(conn(), "T1", week().from, week().to, master);
  if (!b.ok()) {
    state.SkipWithError(("the range export failed: " + b.error()).c_str());
    return false;
  }
  // Unsigned like the sizes it is compared with.
  const std::size_t n = kWeekOrders;
  // The counts follow from kSeed: 60,000 order lines and as many KOT lines, 40,000 tax rows, and a
  // stock movement for each order. Pours exist only where the number divides by four, which gives
  // 5,000 in the week, and there is one day summary a day. Equality catches rows from outside the
  // week as well as missing ones.
  if (b->orders.size() != n || b->order_items.size() != 3 * n || b->kots.size() != n ||
      b->kot_items.size() != 3 * n || b->payments.size() != n || b->order_tax_breakdowns.size() != 2 * n ||
      b->stock_movements.size() != n || b->bottle_pours.size() != n / 4 || b->daily_aggregates.size() != 7) {
    state.SkipWithError("the chunk does not hold exactly its week");
    return false;
  }
  // The final chunk must carry the dump, the users and the stock items together; a plain chunk
  // fails here if it carries all three. kSeed inserts no users or stock items, so they have to be
  // in the database before seed runs.
  if (master != (b->master_data.has_value() && !b->users.empty() && !b->stock_items.empty())) {
    state.SkipWithError("the master data is not where it belongs");
    return false;
  }
  return true;
}

// Both benchmarks share this body and differ only in the master flag, so the gap between their
// times is the cost of the master data. The check runs first and leaves the connection and the
// dates ready, which keeps the seeding out of the loop.
void run_chunk(benchmark::State& state, bool master) {
  if (!exports_the_week(state, master)) return;
  for (auto _ : state) {
    auto b = export_full_sync_range(conn(), "T1", week().from, week().to, master);
    if (!b.ok()) state.SkipWithError("the range export failed");
    // Keeps the compiler from dropping an unused result. The bundle is freed at the end of each
    // pass, inside the timing.
    benchmark::DoNotOptimize(b);
  }
  // Constants, not measurements: they show beside the time that 20,000 orders were taken out of
  // 100,000.
  state.counters["orders"] = kWeekOrders;
  state.counters["year_orders"] = kWeekOrders + kOlderOrders;
}

void BM_RangeExportSevenDayChunk(benchmark::State& state) { run_chunk(state, false); }
void BM_RangeExportFinalChunkWithMasterData(benchmark::State& state) { run_chunk(state, true); }

}  // namespace

// The count is fixed at five passes, so the library does not choose one by elapsed time.
BENCHMARK(BM_RangeExportSevenDayChunk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RangeExportFinalChunkWithMasterData)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
