// Generating a busy day's Z report: 1,000 orders on the last day of a year of
// a busy restaurant (bench/year_of_orders.hpp, 100,375 orders before it), a
// cash, card or UPI payment on each, a line discount on every tenth, a few
// cash voids refunded from the drawer, cash entries and a shift's float.
// Timed through the command body (date check, lock, write transaction,
// every figure recomputed and stored) as p50 and p99 of single calls, and the
// drawer's cash summary of the same day beside it, which shares its cash
// figures. Goal: a 1,000-order day's Z report in at most 50 ms.

#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/day_end/report_commands.hpp"
#include "commands/day_end/z_report_commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kBusyOrders = 1000;
constexpr int kVoids = 10;

void seed(db::Connection& conn) {
  if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding: " + r.error().text());
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');
    CREATE TEMP TABLE busy(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1000 - 275 - 1)
      INSERT INTO busy SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount,
                        grand_total, food_subtotal, business_date, terminal_id, created_at, updated_at)
    SELECT 'busy-' || i, 'T1-' || printf('%04d', 276 + i), 'takeaway', 'completed', 690, 34.5, 17.25, 17.25, 725,
           690, date('now', '-1 days'), 'T1',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 days', '+' || i || ' seconds'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 days', '+' || i || ' seconds')
    FROM busy;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price,
                             discount_amount, status)
    SELECT 'busy-' || i || '-' || k, 'busy-' || i, 'item-1', 'Seeded', 1, 230, 5, 230,
           CASE WHEN k = 0 AND i % 10 = 0 THEN 23 ELSE 0 END, 'ready'
    FROM busy, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
    DROP TABLE busy;
    INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount)
    SELECT 'pay-' || id, id, grand_total,
           CASE rowid % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' ELSE 'upi' END, 'completed',
           CASE rowid % 3 WHEN 0 THEN 800 END, CASE rowid % 3 WHEN 0 THEN 75 END
    FROM orders WHERE business_date = date('now', '-1 days');
    -- Whole voids: the order cancelled, its cash payment cancelled and given back.
    UPDATE orders SET status = 'cancelled' WHERE id IN
      (SELECT order_id FROM payments WHERE payment_method = 'cash' AND order_id LIKE 'busy-%' ORDER BY order_id LIMIT 10);
    UPDATE payments SET status = 'cancelled' WHERE order_id IN (SELECT id FROM orders WHERE status = 'cancelled');
    INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, status)
    SELECT 'refund-' || id, id, order_id, amount, 'Spilt', 'cash', 'completed' FROM payments WHERE status = 'cancelled';
    INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, business_date)
    VALUES ('ce-in', 'cash_in', 2000, 'Float', 'user_default_owner', 'Owner', 'T1', date('now', '-1 days')),
           ('ce-out', 'cash_out', 350, 'Milk', 'user_default_owner', 'Owner', 'T1', date('now', '-1 days'));
    INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id)
    VALUES ('shift-busy', 'user_default_owner', 'Owner', date('now', '-1 days') || ' 08:00:00', 5000, 'closed', 'T1');
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the busy day: " + r.error().text());
  gather_statistics_as_the_program_does(conn);
}

BenchDatabase& bench_db() { return seeded_bench_database("z_report", seed); }

const std::string& busy_day() {
  static const std::string day = [] {
    auto conn = bench_db().context.db->lock();
    auto last = (*conn)->query_one<std::string>("SELECT MAX(business_date) FROM orders");
    if (!last) bench_failed("no seeded day");
    return *last;
  }();
  return day;
}

// Checks one call with `check`, then times the rest.
template <class Call, class Check>
void run(benchmark::State& state, Call call, Check check) {
  auto first = call();
  if (!first) bench_failed("the call failed: " + first.error());
  if (!check(*first)) bench_failed("the answer is not the seeded day's");
  time_calls(state, call);
}

void BM_GenerateZReportBusyDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::generate_z_report_command(b.context, {b.token, busy_day()}); },
      [](const models::ZReport& z) {
        return z.total_orders == kBusyOrders && z.cancelled_orders == kVoids && z.manual_discount_total > 0 &&
               z.cash_refund_total > 0 && z.opening_cash == 5000 &&
               std::abs(z.expected_cash - (z.opening_cash + z.cash_sales_total - z.cash_refund_total +
                                           z.cash_in_total - z.cash_out_total)) < 0.005;
      });
}

void BM_CashSummaryBusyDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::get_cash_summary_command(b.context, {b.token, busy_day()}); },
      [](const models::CashSummary& s) { return s.cash_refunds > 0 && s.net_cash > 0; });
}

BENCHMARK(BM_GenerateZReportBusyDay)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CashSummaryBusyDay)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
