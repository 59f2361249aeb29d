// The excise daily stock register and the BL report on a year of a busy
// bar, timed as p50 and p99 of single calls: 300 liquor brands, 20,000
// bottles opened and 100,000 pegs poured over 2025, a receipt of each brand
// every week, 3,000 approved wastage records, and beside them the kitchen's
// 300,000 stock-outs of the same year. Both walk back from today's stock
// over everything after their last date, so a date early in the year is the
// slow case; the print preview adds its layout to the register.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/bar/commands.hpp"
#include "commands/bar/excise_register.hpp"
#include "commands/report_printing/commands.hpp"

namespace tavolyn::commands {
namespace {

// The sample stock's liquor is put away so that the brands can be counted.
constexpr const char* kSeed =
    "UPDATE stock_items SET is_active = 0 WHERE is_liquor = 1;"
    "INSERT INTO stock_items (id, name, unit, current_stock, current_sealed_bottles, bottle_size_ml, is_liquor, "
    "is_active) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
    "SELECT 'bx-' || i, 'Brand ' || printf('%03d', i), 'bottle', 41, 40, 750, 1, 1 FROM n;"
    "INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, is_active) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
    "SELECT 'fx-' || i, 'Food ' || i, 'kg', 100, 0, 1 FROM n;"
    "INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, "
    "status) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
    "SELECT 'bob-' || i, 'bx-' || (i % 300), 'loc_bar', 750, '2025-01-01T10:00:00+05:30', 750, "
    "CASE WHEN i >= 19700 THEN 300 ELSE 0 END, CASE WHEN i >= 19700 THEN 'open' ELSE 'empty' END FROM n;"
    "INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
    "SELECT 'bp-' || i, 'bob-' || (i / 5), 30, 'sale', 0, "
    "date('2025-01-01', '+' || (i * 365 / 100000) || ' days') || 'T21:00:00+05:30' FROM n;"
    "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, permit_number, "
    "invoice_number) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 15599) "
    "SELECT 'sm-in-' || i, 'bx-' || (i % 300), 'stock_in', 1, date('2025-01-01', '+' || ((i / 300) * 7) || ' days'), "
    "'PRM-' || (i / 300), 'INV-' || i FROM n;"
    "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
    "SELECT 'sm-open-' || i, 'bx-' || (i % 300), 'bottle_open', -1, date('2025-01-01', '+' || (i % 365) || ' days') "
    "FROM n;"
    "INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) "
    "SELECT 'sm-food-' || i, 'fx-' || (i % 40), 'stock_out', -0.25, date('2025-01-01', '+' || (i % 365) || ' days') "
    "FROM n;"
    "INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, quantity_bottles, "
    "estimated_value, reason, status, recorded_by, business_date) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
    "SELECT 'bw-' || i, 'bx-' || (i % 300), 'loc_bar', "
    "CASE i % 4 WHEN 0 THEN 'breakage' WHEN 1 THEN 'spillage' WHEN 2 THEN 'comp' ELSE 'tasting' END, 30, "
    "CASE WHEN i % 4 = 0 THEN 1 ELSE 0 END, 100, 'r', 'approved', 'u', "
    "date('2025-01-01', '+' || (i % 365) || ' days') FROM n;";

BenchDatabase& bench_db() {
  return seeded_bench_database("excise-register", [](db::Connection& conn) {
    auto seeded = conn.execute_batch(kSeed);
    if (!seeded) bench_failed("seeding the bar's year: " + seeded.error().text());
  });
}

const char* date_of(benchmark::State& state) { return state.range(0) == 0 ? "2025-01-15" : "2025-12-20"; }

void BM_ExciseRegisterOfADay(benchmark::State& state) {
  auto& b = bench_db();
  GetExciseDailyStockRegisterArgs args{b.token, date_of(state), std::nullopt};
  state.SetLabel(args.date);
  auto first = bar::get_excise_daily_stock_register_command(b.context, args);
  if (!first || first->items.size() != 300 || first->summary.total_sales_bl <= 0) {
    bench_failed("get_excise_daily_stock_register did not read the year: " + (first ? args.date : first.error()));
  }
  time_calls(state, [&] { return bar::get_excise_daily_stock_register_command(b.context, args); });
}

void BM_PreviewExciseRegisterOfADay(benchmark::State& state) {
  auto& b = bench_db();
  ReportPreviewDateArgs args{b.token, date_of(state), std::nullopt};
  state.SetLabel(args.date);
  auto first = report_printing::preview_excise_register_command(b.context, args);
  if (!first || first->find("Total Items                                  300") == std::string::npos) {
    bench_failed("preview_excise_register did not list the brands: " + (first ? *first : first.error()));
  }
  time_calls(state, [&] { return report_printing::preview_excise_register_command(b.context, args); });
}

// The computation alone, on the locked connection.
void BM_ExciseRegisterRowsOnly(benchmark::State& state) {
  auto& b = bench_db();
  auto conn = b.context.db->lock();
  if (!conn) bench_failed("lock");
  const std::string date = date_of(state);
  auto first = bar::excise_register_rows(**conn, date, std::nullopt);
  if (!first || first->items.size() != 300) bench_failed("excise_register_rows did not list the brands");
  time_calls(state, [&] { return bar::excise_register_rows(**conn, date, std::nullopt); });
}

// The BL report of January (its closing walks back over the rest of the
// year) and of the whole year.
void BM_ExciseBlReport(benchmark::State& state) {
  auto& b = bench_db();
  GetExciseBlReportArgs args{b.token, "2025-01-01", state.range(0) == 0 ? "2025-01-31" : "2025-12-31", std::nullopt};
  state.SetLabel(args.start_date + ".." + args.end_date);
  auto first = bar::get_excise_bl_report_command(b.context, args);
  if (!first || first->items.size() != 300 || first->summary.total_sales_bl <= 0 ||
      first->summary.total_receipt_bl <= 0) {
    bench_failed("get_excise_bl_report did not read the year: " + (first ? args.end_date : first.error()));
  }
  time_calls(state, [&] { return bar::get_excise_bl_report_command(b.context, args); });
}

BENCHMARK(BM_ExciseBlReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ExciseRegisterRowsOnly)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExciseRegisterOfADay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewExciseRegisterOfADay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
