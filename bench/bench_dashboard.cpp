// The dashboard's summary as the page asks for it every 30 seconds, on a
// year of a busy restaurant (the orders benchmark's 100,375 orders before
// today) and a heavy today of 5,000 orders with three lines and a KOT each,
// 40 of the KOTs still in the kitchen and 8 low-stock alerts. Timed through
// the command body (session check, every query, records), as p50 and p99 of
// single calls: the summary holds the database for the whole call.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/reports/operations_commands.hpp"
#include "db/business_date.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kTodayOrders = 5000;

void seed(db::Connection& conn) {
  auto year = seed_year_of_orders(conn);
  if (!year) bench_failed("seeding the year: " + year.error().text());
  const std::string today = db::current_business_date(conn);
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 5000 - 1) INSERT INTO n SELECT i FROM c;
  )SQL");
  if (!r) bench_failed("seeding today: " + r.error().text());
  auto orders = conn.execute(
      "INSERT INTO orders (id, order_number, order_type, status, table_number, subtotal, tax_amount, cgst_amount, "
      "sgst_amount, grand_total, food_subtotal, business_date, terminal_id, created_at, updated_at) "
      "SELECT 'today-' || i, 'T1-' || printf('%04d', i + 1), CASE i % 3 WHEN 0 THEN 'dine_in' ELSE 'takeaway' END, "
      "CASE WHEN i % 50 = 0 THEN 'cancelled' WHEN i >= 5000 - 40 THEN 'active' ELSE 'paid' END, "
      "CASE i % 3 WHEN 0 THEN 'T' || (i % 12 + 1) END, 690, 34.5, 17.25, 17.25, 725, 690, ?1, 'T1', "
      "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || ((5000 - i) * 10) || ' seconds'), "
      "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || ((5000 - i) * 10) || ' seconds') FROM n",
      today);
  if (!orders) bench_failed("seeding today's orders: " + orders.error().text());
  r = conn.execute_batch(R"SQL(
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'today-' || i || '-' || k, 'today-' || i, CASE k WHEN 0 THEN 'item-1' WHEN 1 THEN 'item-4' ELSE 'item-7' END,
           'Seeded', 1 + i % 2, 230, 5, 230, 'ready'
    FROM n, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at)
    SELECT 'kot-' || o.id, o.id, 'K-T1-' || o.order_number, 'kitchen',
           CASE WHEN o.status = 'active' THEN 'pending' ELSE 'completed' END, o.business_date, o.created_at
    FROM orders o WHERE o.id LIKE 'today-%';
    INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock)
    SELECT 'bench-si-' || i, 'Stock ' || i, 'kg', 1, 5 FROM n WHERE i < 8;
    INSERT INTO stock_alerts (id, stock_item_id, alert_type, message)
    SELECT 'bench-sa-' || i, 'bench-si-' || i, 'low_stock', 'Stock ' || i || ' is low' FROM n WHERE i < 8;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding today's lines: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("dashboard", seed); }

void BM_DashboardSummaryOfABusyDay(benchmark::State& state) {
  auto& b = bench_db();
  TokenArgs args{b.token};
  auto first = reports::get_dashboard_summary_command(b.context, args);
  if (!first) bench_failed("get_dashboard_summary: " + first.error());
  if (first->today.total_orders != kTodayOrders || first->today.pending_kots != 40 || first->top_sellers.size() != 3 ||
      first->alerts.size() < 5) {
    bench_failed("get_dashboard_summary did not answer the seeded day");
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto summary = reports::get_dashboard_summary_command(b.context, args);
    benchmark::DoNotOptimize(summary);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}
BENCHMARK(BM_DashboardSummaryOfABusyDay)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
