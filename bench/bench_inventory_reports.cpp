// The liquor stock register on a year of a busy bar, timed through the
// command bodies (lock, session and permission check, the register, and for
// the preview the layout) as p50 and p99 of single calls. The year: 60
// liquor items of 750 ml, a stock-in a week and a stock-out a day for each,
// a bottle opened every five days (one of them entered as opening stock)
// and poured 23 times (100,740 sale pours, one per order of the orders
// benchmark's year), two approved wastage records a day, and 204,400 stock
// movements of 40 kitchen items beside them. The register walks back over
// all of it: over the whole year, and over one month in its middle (so that
// the history after the range is undone as well). The stock movement report
// and the wastage report read the same ledger, over the year and over a
// month, and the food wastage lists over a year of three kitchen records a
// day, two of them approved, and the opening stock of every item. The food cost and supplier reports run on the orders benchmark's
// year of orders, their lines costed and two dishes with recipes, and on a
// year of purchase orders of 20 suppliers, one a day; the food cost reports
// with the year's day figures kept, and with none kept.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "report_figures_state.hpp"
#include "year_of_orders.hpp"
#include "commands/report_printing/commands.hpp"
#include "commands/reports/food_cost_commands.hpp"
#include "commands/wastage/commands.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kLiquorItems = 60;

BenchDatabase& bench_db() {
  return seeded_bench_database("inventory-reports", [](db::Connection& conn) {
    auto seeded = conn.execute_batch(R"SQL(
      BEGIN;
      CREATE TEMP TABLE d(i INTEGER PRIMARY KEY);
      WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 364) INSERT INTO d SELECT i FROM c;
      CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);
      WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 59) INSERT INTO k SELECT j FROM c;
      CREATE TEMP TABLE t(x INTEGER PRIMARY KEY);
      WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 22) INSERT INTO t SELECT x FROM c;
      INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, is_active, bottle_size_ml,
                               current_sealed_bottles)
      SELECT 'bl-' || j, 'Bench Liquor ' || printf('%02d', j), 'bottle', 21, 1, 1, 750, 20 FROM k;
      INSERT INTO stock_items (id, name, unit, current_stock, is_liquor, is_active)
      SELECT 'bf-' || j, 'Bench Food ' || printf('%02d', j), 'kg', 50, 0, 1 FROM k WHERE j < 40;
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
      SELECT 'bin-' || j || '-' || i, 'bl-' || j, 'stock_in', 12, date('now', '-' || (i + 1) || ' days'),
             datetime('now', '-' || (i + 1) || ' days')
      FROM k, d WHERE i % 7 = 0;
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
      SELECT 'bout-' || j || '-' || i, 'bl-' || j, 'stock_out', -1, date('now', '-' || (i + 1) || ' days'),
             datetime('now', '-' || (i + 1) || ' days')
      FROM k, d;
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, business_date, created_at)
      SELECT 'food-' || j || '-' || i || '-' || x, 'bf-' || j, 'kot_consumption', -0.25,
             date('now', '-' || (i + 1) || ' days'), datetime('now', '-' || (i + 1) || ' days')
      FROM k, d, t WHERE j < 40 AND x < 14;
      INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, opened_by, initial_ml,
                                current_ml, status, created_at)
      SELECT 'bob-' || j || '-' || i, 'bl-' || j, 'loc_bar', 750, datetime('now', '-' || (i + 1) || ' days'),
             CASE WHEN i = 360 THEN NULL ELSE 'u' END, 750, CASE WHEN i = 0 THEN 60 ELSE 0 END,
             CASE WHEN i = 0 THEN 'open' ELSE 'empty' END, datetime('now', '-' || (i + 1) || ' days')
      FROM k, d WHERE i % 5 = 0;
      INSERT INTO bottle_pours (id, open_bottle_id, quantity_ml, pour_type, balance_after_ml, created_at)
      SELECT ob.id || '-' || x, ob.id, 30, 'sale', 0, datetime(ob.created_at, '+' || (x * 10) || ' minutes')
      FROM open_bottles ob, t WHERE ob.id LIKE 'bob-%';
      -- Each spill is from the item's bottle open that day.
      INSERT INTO bar_wastage_records (id, stock_item_id, open_bottle_id, location_id, wastage_type, quantity_ml,
                                       quantity_bottles, estimated_value, reason, status, recorded_by, business_date)
      SELECT 'bw-' || i || '-' || x, 'bl-' || ((i * 2 + x) % 60),
             CASE WHEN i <= 360 THEN 'bob-' || ((i * 2 + x) % 60) || '-' || (i + (5 - i % 5) % 5) END, 'loc_bar',
             'spill', 30, 0, 10, 'spill', 'approved', 'u', date('now', '-' || (i + 1) || ' days')
      FROM d, t WHERE x < 2;
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, reference_type, reason,
                                   business_date, created_at)
      SELECT 'waste-' || i || '-' || x, 'bf-' || ((i + x) % 40), 'wastage', -0.5, 'kot_cancel',
             CASE x WHEN 0 THEN 'Dropped' ELSE 'Burnt' END, date('now', '-' || (i + 1) || ' days'),
             datetime('now', '-' || (i + 1) || ' days')
      FROM d, t WHERE x < 3;
      INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, reference_type, reason, location_id,
                                   business_date, created_at)
      SELECT 'open-' || id, id, 'stock_in', 10, 'initial', 'opening_stock', 'loc_main_kitchen',
             date('now', '-366 days'), datetime('now', '-366 days')
      FROM stock_items WHERE id LIKE 'bl-%' OR id LIKE 'bf-%';
      INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value,
                                        reason, status, recorded_by, business_date, created_at, updated_at)
      SELECT 'fw-' || i || '-' || x, 'bf-' || ((i + x) % 40), 'loc_main_kitchen', 'fwc-' || (x % 6 + 1), 1, 'kg', 40,
             'spoilt', CASE WHEN i < 2 THEN 'pending' WHEN x = 2 THEN 'rejected' ELSE 'approved' END, 'u',
             date('now', '-' || (i + 1) || ' days'), strftime('%Y-%m-%dT%H:%M:%S+05:30', 'now', '-' || (i + 1) || ' days'),
             strftime('%Y-%m-%dT%H:%M:%S+05:30', 'now', '-' || (i + 1) || ' days')
      FROM d, t WHERE x < 3;
      DROP TABLE d;
      DROP TABLE k;
      DROP TABLE t;
      COMMIT;
    )SQL");
    if (!seeded) bench_failed("seeding the bar's year: " + seeded.error().text());
    // A year's rows live in the database file, not in a write-ahead log
    // that every read would have to search first.
    auto checkpoint = conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint) bench_failed("checkpoint: " + checkpoint.error().text());
  });
}

std::string days_ago(int days) {
  return format_local(std::chrono::system_clock::now() - std::chrono::hours(24 * days)).substr(0, 10);
}

// range(0): the range's length in days, ending range(1) days ago.
void BM_LiquorStockRegister(benchmark::State& state) {
  auto& b = bench_db();
  const int length = static_cast<int>(state.range(0)), ending = static_cast<int>(state.range(1));
  GetLiquorStockReportArgs args{b.token, days_ago(ending + length), days_ago(ending), std::nullopt};
  auto first = wastage::get_liquor_stock_report_command(b.context, args);
  if (!first || first->summary.total_items < kLiquorItems || first->summary.total_sales_ml <= 0) {
    bench_failed("get_liquor_stock_report did not read the year: " + (first ? std::string("no sales") : first.error()));
  }
  state.SetLabel(std::to_string(first->summary.total_items) + " items");
  time_calls(state, [&] { return wastage::get_liquor_stock_report_command(b.context, args); });
}

void BM_PreviewLiquorStockReport(benchmark::State& state) {
  auto& b = bench_db();
  ReportRangePreviewArgs args{b.token, days_ago(366), days_ago(0), std::nullopt};
  auto first = report_printing::preview_liquor_stock_report_command(b.context, args);
  if (!first || first->find("Bench Liquor 59") == std::string::npos) {
    bench_failed("preview_liquor_stock_report did not list the bar: " + (first ? *first : first.error()));
  }
  time_calls(state, [&] { return report_printing::preview_liquor_stock_report_command(b.context, args); });
}

// range(0): the range's length in days, ending range(1) days ago.
void BM_StockMovementReport(benchmark::State& state) {
  auto& b = bench_db();
  const int length = static_cast<int>(state.range(0)), ending = static_cast<int>(state.range(1));
  GetStockMovementReportArgs args{b.token, days_ago(ending + length), days_ago(ending), {}, {}, {}};
  auto first = wastage::get_stock_movement_report_command(b.context, args);
  if (!first || first->movements.size() != 1000 || first->summary.total_out >= 0) {
    bench_failed("get_stock_movement_report did not read the ledger: " +
                 (first ? std::to_string(first->movements.size()) + " movements" : first.error()));
  }
  time_calls(state, [&] { return wastage::get_stock_movement_report_command(b.context, args); });
}

void BM_WastageReport(benchmark::State& state) {
  auto& b = bench_db();
  const int length = static_cast<int>(state.range(0));
  DateRangeReportArgs args{b.token, days_ago(length), days_ago(0)};
  auto first = wastage::get_wastage_report_command(b.context, args);
  if (!first || first->incident_count == 0) {
    bench_failed("get_wastage_report found no wastage: " + (first ? std::string("0 incidents") : first.error()));
  }
  time_calls(state, [&] { return wastage::get_wastage_report_command(b.context, args); });
}

BenchDatabase& sales_db() {
  return seeded_bench_database("food-cost-reports", [](db::Connection& conn) {
    if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding the orders: " + r.error().text());
    auto seeded = conn.execute_batch(R"SQL(
      BEGIN;
      UPDATE order_items SET food_cost = 70 WHERE id LIKE 'seed-%';
      INSERT INTO stock_items (id, name, unit, current_stock, cost_per_unit) VALUES
        ('bs-paneer', 'Bench Paneer', 'unit_kg', 50, 400), ('bs-dal', 'Bench Dal', 'unit_kg', 50, 120);
      INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit, is_active) VALUES
        ('br-1', 'item-1', 'bs-paneer', 150, 'unit_g', 1), ('br-2', 'item-4', 'bs-dal', 0.2, 'unit_kg', 1);
      CREATE TEMP TABLE d(i INTEGER PRIMARY KEY);
      WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 364) INSERT INTO d SELECT i FROM c;
      CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);
      WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 19) INSERT INTO k SELECT j FROM c;
      INSERT INTO suppliers (id, name, is_active) SELECT 'bsup-' || j, 'Bench Supplier ' || j, 1 FROM k;
      INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, expected_date, received_date, total)
      SELECT 'bpo-' || i, 'BPO-' || i, 'bsup-' || (i % 20), CASE i % 10 WHEN 0 THEN 'partial' WHEN 1 THEN 'cancelled'
             ELSE 'received' END, date('now', '-' || (i + 3) || ' days') || ' 00:00:00',
             date('now', '-' || (i + 1) || ' days') || ' 00:00:00',
             CASE WHEN i % 10 > 1 THEN datetime('now', '-' || (i + i % 3) || ' days') END, 1000 + i
      FROM d;
      DROP TABLE d;
      DROP TABLE k;
      COMMIT;
    )SQL");
    if (!seeded) bench_failed("seeding the kitchen's costs: " + seeded.error().text());
    auto checkpoint = conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint) bench_failed("checkpoint: " + checkpoint.error().text());
  });
}

// range(0): 0 for the lines' stored cost, 1 for today's recipe cost;
// range(1): the range's length in days, ending today; range(2): the state of
// the kept day figures (report_figures_state.hpp).
void BM_FoodCostReport(benchmark::State& state) {
  auto& b = sales_db();
  const int length = static_cast<int>(state.range(1));
  put_report_figures(b, static_cast<int>(state.range(2)));
  state.SetLabel(figures_label(static_cast<int>(state.range(2))));
  GetFoodCostReportArgs args{b.token, days_ago(length), days_ago(0), std::nullopt,
                             state.range(0) == 1 ? std::optional<std::string>("current") : std::nullopt};
  auto first = reports::get_food_cost_report_command(b.context, args);
  if (!first || first->total_revenue <= 0 || first->total_food_cost <= 0 || static_cast<int>(first->trend.size()) < length - 1) {
    bench_failed("get_food_cost_report did not cost the range: " + (first ? std::string("no cost") : first.error()));
  }
  time_calls(state, [&] { return reports::get_food_cost_report_command(b.context, args); });
}

// range(0): the state of the kept day figures.
void BM_FoodCostByCategoryReport(benchmark::State& state) {
  auto& b = sales_db();
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  GetFoodCostByCategoryReportArgs args{b.token, days_ago(366), days_ago(0), std::nullopt};
  auto first = reports::get_food_cost_by_category_report_command(b.context, args);
  if (!first || first->categories.empty() || first->overall_food_cost <= 0) {
    bench_failed("get_food_cost_by_category_report found no cost: " + (first ? std::string("empty") : first.error()));
  }
  time_calls(state, [&] { return reports::get_food_cost_by_category_report_command(b.context, args); });
}

void BM_SupplierPerformanceReport(benchmark::State& state) {
  auto& b = sales_db();
  DateRangeReportArgs args{b.token, days_ago(366), days_ago(0)};
  auto first = wastage::get_supplier_performance_report_command(b.context, args);
  // Suppliers 1 and 11 are sent only the orders that were cancelled.
  if (!first || first->total_suppliers != 18) {
    bench_failed("get_supplier_performance_report did not rate the suppliers: " +
                 (first ? std::to_string(first->total_suppliers) : first.error()));
  }
  time_calls(state, [&] { return wastage::get_supplier_performance_report_command(b.context, args); });
}

// The goal (100 ms on a year) holds for the kept figures; every day stale is
// the first read after an upgrade or a settings change, before the host's
// refresher has kept the year again.
BENCHMARK(BM_FoodCostReport)
    ->Args({0, 366, kFresh})
    ->Args({1, 366, kFresh})
    ->Args({0, 30, kFresh})
    ->Args({0, 1, kFresh})
    ->Args({0, 366, kStale})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_FoodCostByCategoryReport)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SupplierPerformanceReport)->Unit(benchmark::kMillisecond)->Iterations(30);

// The food wastage screen's reads: the approval list, the history tab as the
// screen asks for it (a month, 200 records) and the bar screen's short list.
void BM_FoodWastageLists(benchmark::State& state) {
  auto& b = bench_db();
  const GetPendingFoodWastagesArgs pending{b.token, std::nullopt};
  FoodWastageFilterFull filter;
  filter.date_from = days_ago(30);
  filter.date_to = days_ago(0) + "T23:59:59";
  filter.limit = 200;
  const GetFoodWastageHistoryFullArgs history{b.token, filter};
  const GetFoodWastageHistoryArgs recent{b.token, days_ago(30), days_ago(0), std::nullopt};
  auto listed = wastage::get_pending_food_wastages_command(b.context, pending);
  auto full = wastage::get_food_wastage_history_full_command(b.context, history);
  auto short_list = wastage::get_food_wastage_history_command(b.context, recent);
  if (!listed || listed->size() != 6 || !full || full->size() < 80 || !short_list || short_list->size() < 50) {
    bench_failed("the food wastage lists did not read the year's records");
  }
  time_calls(state, [&]() -> Result<bool> {
    TRY(wastage::get_pending_food_wastages_command(b.context, pending));
    TRY(wastage::get_food_wastage_history_full_command(b.context, history));
    TRY(wastage::get_food_wastage_history_command(b.context, recent));
    return true;
  });
}

BENCHMARK(BM_FoodWastageLists)->Unit(benchmark::kMillisecond)->Iterations(30);
void BM_OpeningBalanceReport(benchmark::State& state) {
  auto& b = bench_db();
  auto first = wastage::get_opening_balance_report_command(b.context, {b.token});
  if (!first || first->summary.total_items < 100) {
    bench_failed("get_opening_balance_report missed the items' opening stock: " +
                 (first ? std::to_string(first->summary.total_items) : first.error()));
  }
  time_calls(state, [&] { return wastage::get_opening_balance_report_command(b.context, {b.token}); });
}

BENCHMARK(BM_OpeningBalanceReport)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StockMovementReport)->Args({366, 0})->Args({30, 180})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WastageReport)->Arg(366)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LiquorStockRegister)->Args({366, 0})->Args({30, 180})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PreviewLiquorStockReport)->Unit(benchmark::kMillisecond)->Iterations(30);

// The register of the year as the years of wastage kept before it grow:
// range(0) years of the bar's wastage, two approved spills a day, the
// years before this one added for the run and taken away after it. The
// part-used bottles entered as opening stock each take back the wastage
// poured from them, found by the bottle, and each item its wastage from the
// year's first day. Goal: the year's register within 100 ms, and with three
// years of wastage kept within 1.2 times one year's.
void BM_LiquorStockRegisterWastageKept(benchmark::State& state) {
  auto& b = bench_db();
  const int years = static_cast<int>(state.range(0));
  auto older = [&](const char* sql) {
    auto conn = b.context.db->lock();
    if (!conn) bench_failed("the older wastage: no connection");
    if (auto done = (*conn)->execute_batch(sql); !done) bench_failed("the older wastage: " + done.error().text());
  };
  if (years > 1) {
    older(R"SQL(
      WITH RECURSIVE c(i) AS (SELECT 365 UNION ALL SELECT i + 1 FROM c WHERE i < 365 * 3 - 1)
      INSERT INTO bar_wastage_records (id, stock_item_id, location_id, wastage_type, quantity_ml, quantity_bottles,
                                       estimated_value, reason, status, recorded_by, business_date)
      SELECT 'bw-old-' || i || '-' || x, 'bl-' || ((i * 2 + x) % 60), 'loc_bar', 'spill', 30, 0, 10, 'spill',
             'approved', 'u', date('now', '-' || (i + 1) || ' days')
      FROM c, (SELECT 0 AS x UNION ALL SELECT 1);
    )SQL");
  }
  GetLiquorStockReportArgs args{b.token, days_ago(366), days_ago(0), std::nullopt};
  auto first = wastage::get_liquor_stock_report_command(b.context, args);
  if (!first || first->summary.total_items < kLiquorItems || first->summary.total_wastage_ml <= 0) {
    bench_failed("get_liquor_stock_report did not read the year's wastage: " +
                 (first ? std::string("none") : first.error()));
  }
  state.SetLabel(std::to_string(years) + " year(s) of wastage; goal: <= 100 ms, 3 years within 1.2x of 1");
  time_calls(state, [&] { return wastage::get_liquor_stock_report_command(b.context, args); });
  if (years > 1) older("DELETE FROM bar_wastage_records WHERE id LIKE 'bw-old-%'");
}

BENCHMARK(BM_LiquorStockRegisterWastageKept)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
