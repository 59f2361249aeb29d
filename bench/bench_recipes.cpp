// Recipes on a busy restaurant's books: 500 menu items of three recipe rows
// each over 200 stock items (grams costed in kilograms), a year of the stock
// ledger (365,000 movements) and a year of orders' KOT lines. Timed as p50
// and p99 of single calls: the deduction of a ready 20-line KOT (each line
// with an add-on, every stock item updated once, its movement written, the
// low-stock checks run; rolled back after each call so that every call
// deducts the same ticket) and the recipe status list of the menu.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/recipes/commands.hpp"
#include "commands/recipes/kot_stock.hpp"

namespace tavolyn::commands {
namespace {

void seed(db::Connection& conn) {
  auto seeded = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');
    CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);
    WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 499) INSERT INTO k SELECT j FROM c;
    INSERT INTO categories (id, name) SELECT 'bc-' || j, 'Bench Category ' || printf('%02d', j) FROM k WHERE j < 20;
    INSERT INTO menu_items (id, category_id, name, price, tax_rate, station)
    SELECT 'bm-' || j, 'bc-' || (j % 20), 'Bench Dish ' || printf('%03d', j), 150 + j, 5, 'kitchen' FROM k;
    INSERT INTO item_addons (id, item_id, name, price, is_active)
    SELECT 'ba-' || j, 'bm-' || j, 'Extra ' || j, 20, 1 FROM k;
    INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, is_active)
    SELECT 'bs-' || j, 'Bench Stock ' || printf('%03d', j), 'kg', 100000, 1, 10 + j % 7, 1 FROM k WHERE j < 200;
    INSERT INTO location_stock (id, stock_item_id, location_id, quantity)
    SELECT 'bl-' || j, 'bs-' || j, 'loc_main_kitchen', 100000 FROM k WHERE j < 200;
    INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit)
    SELECT 'br-' || j || '-' || r, 'bm-' || j, 'bs-' || ((j * 3 + r) % 200), 50 + r * 25, 'g'
    FROM k, (SELECT 0 AS r UNION ALL SELECT 1 UNION ALL SELECT 2);
    INSERT INTO recipes (id, addon_id, stock_item_id, quantity, unit)
    SELECT 'bra-' || j, 'ba-' || j, 'bs-' || ((j * 7) % 200), 30, 'g' FROM k;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 364999)
    INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, location_id, reason, business_date,
                                 reference_type, reference_id, created_at)
    SELECT 'bmv-' || i, 'bs-' || (i % 200), 'stock_out', -0.25, 'loc_main_kitchen', 'Auto-deduction on KOT completion',
           date('now', '-' || (i / 1000) || ' days'), 'kot_consumption', 'bk-old-' || (i / 20),
           datetime('now', '-' || (i / 1000) || ' days')
    FROM n;
    INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at)
    VALUES ('bo-1', 'B-1', 'takeaway', 'active', date('now'), datetime('now'), datetime('now'));
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price)
    SELECT 'boi-' || j, 'bo-1', 'bm-' || (j * 25), 'Bench Dish', 1 + j % 3, 150, 5, 150 FROM k WHERE j < 20;
    INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price)
    SELECT 'boa-' || j, 'boi-' || j, 'ba-' || (j * 25), 'Extra', 20 FROM k WHERE j < 20;
    INSERT INTO kots (id, order_id, kot_number, station, status) VALUES ('bk-1', 'bo-1', 'K-B-1', 'kitchen', 'ready');
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity)
    SELECT 'bki-' || j, 'bk-1', 'boi-' || j, 'Bench Dish', 1 + j % 3 FROM k WHERE j < 20;
    DROP TABLE k;
    COMMIT;
  )SQL");
  if (!seeded) bench_failed("seeding recipes: " + seeded.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("recipes", seed); }

void BM_DeductTwentyLineKot(benchmark::State& state) {
  auto& b = bench_db();
  auto conn = b.context.db->lock();
  if (!conn) bench_failed("lock: " + conn.error());
  db::Connection& c = **conn;
  auto once = [&]() -> std::int32_t {
    if (!c.execute_batch("SAVEPOINT bench_deduction")) bench_failed("savepoint");
    auto deducted = recipes::deduct_kot_stock(c, "bk-1");
    (void)c.execute_batch("ROLLBACK TO SAVEPOINT bench_deduction; RELEASE SAVEPOINT bench_deduction");
    if (!deducted) bench_failed("deduct_kot_stock: " + deducted.error());
    return deducted->deductions;
  };
  // 20 lines of 3 rows plus an add-on's row each: 80 recipe rows over
  // distinct stock items, every line deducted.
  if (auto first = once(); first < 20) bench_failed("deducted only " + std::to_string(first) + " stock items");
  time_calls(state, once);
}

void BM_RecipeStatusList(benchmark::State& state) {
  auto& b = bench_db();
  auto call = [&] { return recipes::get_menu_items_with_recipe_status_command(b.context, {b.token}); };
  auto first = call();
  if (!first) bench_failed("get_menu_items_with_recipe_status: " + first.error());
  if (first->size() < 500) bench_failed("listed only " + std::to_string(first->size()) + " items");
  time_calls(state, [&] {
    auto listed = call();
    if (!listed) bench_failed(listed.error());
    return listed->size();
  });
}

BENCHMARK(BM_DeductTwentyLineKot)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RecipeStatusList)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
