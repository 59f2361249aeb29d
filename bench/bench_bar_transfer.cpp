// The bar transfer link's lists on a year of a busy bar, timed as p50 and
// p99 of single calls (goal: any of them in at most 100 ms): two transfers a
// day from the warehouse over 2025, eight brands each (730 sync log rows and
// 5,840 stock-ins), 400 item mappings, and beside them the kitchen's 300,000
// stock-outs of the same year. The screens read the newest logs, all of
// them for the report, the items of one transfer, and the mappings.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/bar_transfer/commands.hpp"

namespace tavolyn::commands {
namespace {

// The checks below rest on literals in this text, so change both together. Logs run from 1 to 730,
// two to a day at 11:00 and 18:00, so a higher number is always newer. Stock-in i belongs to
// transfer i / 8 + 1: transfer 365 owns i = 2912 to 2919, and since the brand is (i * 7) % 400,
// its eight brands differ. Mappings 380 to 399 have no local item, and 360 to 399 were never
// synced. The 300,000 stock-outs carry no reference and touch only food items, so they are pure
// ballast for a lookup by transfer.
constexpr const char* kSeed =
    "INSERT INTO stock_items (id, name, sku, unit, current_stock, current_sealed_bottles, bottle_size_ml, is_liquor, "
    "is_active) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399) "
    "SELECT 'tb-' || i, 'Transfer Brand ' || printf('%03d', i), 'LIQ-' || (5000 + i), 'bottles', 10, 10, 750, 1, 1 "
    "FROM n;"
    "INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, is_active) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
    "SELECT 'tf-' || i, 'Food ' || i, 'kg', 100, 0, 1 FROM n;"
    "INSERT INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_size, php_brand_name, "
    "local_stock_item_id, auto_created, last_synced_at, created_at, updated_at) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399) "
    "SELECT 'tm-' || i, 5000 + i, 'Transfer Brand ' || printf('%03d', i), '750', 'Brand House', "
    "CASE WHEN i < 380 THEN 'tb-' || i END, 0, CASE WHEN i < 360 THEN '2025-12-30 10:00:00' END, "
    "'2025-01-01 10:00:00', '2025-01-01 10:00:00' FROM n;"
    "INSERT INTO bar_transfer_sync_log (id, php_transfer_id, transfer_date, items_processed, items_skipped, status, "
    "synced_at) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 730) "
    "SELECT 'tl-' || i, i, date('2025-01-01', '+' || (i / 2) || ' days'), 8, 0, "
    "CASE WHEN i % 97 = 0 THEN 'failed' ELSE 'completed' END, "
    "date('2025-01-01', '+' || (i / 2) || ' days') || ' ' || CASE WHEN i % 2 = 0 THEN '11' ELSE '18' END || ':00:00' "
    "FROM n;"
    "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, "
    "reference_id, location_id, reason, notes, created_at, business_date) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5839) "
    "SELECT 'tsm-' || i, 'tb-' || ((i * 7) % 400), 'stock_in', 6, 900, 'bar_transfer', 'PHP-T' || (i / 8 + 1), "
    "'loc_bar', 'bar_transfer', 'Transfer Brand (Transfer #' || (i / 8 + 1) || ')', "
    "date('2025-01-01', '+' || (i / 16) || ' days') || ' 11:00:00', date('2025-01-01', '+' || (i / 16) || ' days') "
    "FROM n;"
    "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
    "SELECT 'tsf-' || i, 'tf-' || (i % 40), 'stock_out', -0.25, date('2025-01-01', '+' || (i % 365) || ' days'), "
    "date('2025-01-01', '+' || (i % 365) || ' days') || ' 13:00:00' FROM n;";

BenchDatabase& bench_db() {
  return seeded_bench_database("bar-transfer", [](db::Connection& conn) {
    auto seeded = conn.execute_batch(kSeed);
    if (!seeded) bench_failed("seeding the bar's year of transfers: " + seeded.error().text());
  });
}

// The panel's five latest, the report's default 50, and every row.
void BM_SyncLogs(benchmark::State& state) {
  auto& b = bench_db();
  // The benchmark argument is the limit itself; -1 is handed to the command as it is and stands
  // for no limit.
  const std::int32_t limit = static_cast<std::int32_t>(state.range(0));
  BarTransferSyncLogsArgs args{b.token, limit};
  state.SetLabel(limit < 0 ? "all" : std::to_string(limit));
  auto first = bar_transfer::get_bar_transfer_sync_logs_command(b.context, args);
  // The negative case is settled before the cast, since -1 as a size_t would become a huge count.
  const std::size_t expected = limit < 0 ? 730u : static_cast<std::size_t>(limit);
  // Log 730 has the latest synced_at of the seed, so it must come first at whatever limit.
  if (!first || first->size() != expected || first->front().php_transfer_id != 730) {
    // The message carries the row count when the call succeeded with the wrong rows, and the
    // command's own error when it failed.
    bench_failed("get_bar_transfer_sync_logs did not read the year: " + (first ? std::to_string(first->size()) : first.error()));
  }
  time_calls(state, [&] { return bar_transfer::get_bar_transfer_sync_logs_command(b.context, args); });
}

void BM_SyncLogItemsOfATransfer(benchmark::State& state) {
  auto& b = bench_db();
  // Transfer 365 lies in the middle of the year, with stock-ins of other transfers before and
  // after it.
  BarTransferSyncLogItemsArgs args{b.token, 365};
  auto first = bar_transfer::get_bar_transfer_sync_log_items_command(b.context, args);
  // Eight stock-ins make one transfer, and each is worth 6 bottles at 900, that is 5400.
  if (!first || first->size() != 8 || first->front().total_value != 5400) {
    bench_failed("get_bar_transfer_sync_log_items did not find the transfer: " +
                 (first ? std::to_string(first->size()) : first.error()));
  }
  time_calls(state, [&] { return bar_transfer::get_bar_transfer_sync_log_items_command(b.context, args); });
}

void BM_ItemMappings(benchmark::State& state) {
  auto& b = bench_db();
  TokenArgs args{b.token};
  // Argument 0 lists all mappings and 1 only the pending ones.
  const bool pending = state.range(0) == 1;
  state.SetLabel(pending ? "pending" : "all");
  // Both commands give back the same type, so one callable serves the check and the timing of
  // either list.
  auto call = [&] {
    return pending ? bar_transfer::get_pending_bar_transfer_mappings_command(b.context, args)
                   : bar_transfer::get_bar_transfer_item_mappings_command(b.context, args);
  };
  auto first = call();
  // 40 is the number of mappings without a last_synced_at (360 to 399). The 20 without a local
  // item are among them, so counting only those would give 20 and fail.
  if (!first || first->size() != (pending ? 40u : 400u)) {
    bench_failed("the mappings were not listed: " + (first ? std::to_string(first->size()) : first.error()));
  }
  time_calls(state, call);
}

// With 50 samples the p99 sits at or beside the slowest call, so a single stall shows in it.
BENCHMARK(BM_SyncLogs)->Arg(5)->Arg(50)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SyncLogItemsOfATransfer)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ItemMappings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
