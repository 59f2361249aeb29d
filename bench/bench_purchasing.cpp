// Purchasing on a busy restaurant's years: 10,000 purchase orders of 40
// suppliers with three lines each, and 50,000 stock alerts over 200 items
// (the unresolved ones at most one per item and type, as the index allows).
// Timed through the browser host (HTTP request, dispatcher, session check,
// the body, the reply) as p50 and p99 of single calls: the purchase-order
// list whole and for one status, the alert inbox whole and unread, and the
// unread count that the top bar polls.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "commands/purchasing/purchasing.hpp"
#include "json/json.hpp"

namespace tavolyn::commands {
namespace {

void seed(db::Connection& conn) {
  auto seeded = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');
    CREATE TEMP TABLE k(j INTEGER PRIMARY KEY);
    WITH RECURSIVE c(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM c WHERE j < 199) INSERT INTO k SELECT j FROM c;
    INSERT INTO suppliers (id, name, is_active, created_at, updated_at)
    SELECT 'sup-' || j, 'Supplier ' || printf('%02d', j), 1, '2025-01-01 09:00:00', '2025-01-01 09:00:00'
    FROM k WHERE j < 40;
    INSERT INTO stock_items (id, name, unit, current_stock, minimum_stock, cost_per_unit, supplier_id, is_active)
    SELECT 'si-' || j, 'Bench Item ' || printf('%03d', j), 'kg', 100, 10, 10, 'sup-' || (j % 40), 1 FROM k;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
    INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount,
                                 discount_amount, total, created_by, terminal_id, created_at, updated_at)
    SELECT 'po-' || i, printf('PO-%06d', i + 1), 'sup-' || (i % 40),
           CASE i % 10 WHEN 0 THEN 'draft' WHEN 1 THEN 'submitted' WHEN 2 THEN 'partial' WHEN 3 THEN 'cancelled'
                       ELSE 'received' END,
           date('now', '-' || (i / 10) || ' days'), 300, 15, 0, 315, 'user_default_owner', 'T1',
           datetime('now', '-' || (i / 10) || ' days', '-' || (i % 10) || ' hours'),
           datetime('now', '-' || (i / 10) || ' days', '-' || (i % 10) || ' hours')
    FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999)
    INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity,
                                      unit_cost, tax_rate, total_cost, created_at)
    SELECT 'poi-' || i, 'po-' || (i / 3), 'si-' || ((i * 7) % 200), 10, CASE WHEN (i / 3) % 10 >= 4 THEN 10 ELSE 0 END,
           10, 5, 105, '2025-01-01 09:00:00'
    FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 48999)
    INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, is_read, is_resolved, resolved_at, created_at)
    SELECT 'al-' || i, 'si-' || (i % 200),
           CASE i % 5 WHEN 0 THEN 'low_stock' WHEN 1 THEN 'low_stock_location' WHEN 2 THEN 'expiry_warning'
                      WHEN 3 THEN 'stock_drift' ELSE 'auto_reorder' END,
           'Bench alert ' || i, 1, 1, datetime('now', 'localtime', '-' || (i / 100) || ' days'),
           datetime('now', 'localtime', '-' || (i / 100) || ' days', '-1 hours')
    FROM n;
    INSERT INTO stock_alerts (id, stock_item_id, alert_type, message, is_read, is_resolved, created_at)
    SELECT 'open-' || j || '-' || t.type, 'si-' || j, t.type, 'Bench open alert', j % 2, 0,
           datetime('now', 'localtime', '-' || (j % 30) || ' hours')
    FROM k, (SELECT 'low_stock' AS type UNION ALL SELECT 'low_stock_location' UNION ALL SELECT 'expiry_warning'
             UNION ALL SELECT 'stock_drift' UNION ALL SELECT 'auto_reorder') t;
    DROP TABLE k;
    COMMIT;
  )SQL");
  if (!seeded) bench_failed("seeding purchasing: " + seeded.error().text());
  auto checkpoint = conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!checkpoint) bench_failed("checkpoint: " + checkpoint.error().text());
}

BenchHost& host() {
  static BenchHost instance("purchasing", seed);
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

// Checks that the first call answers what the seed holds, then times it.
void time_command(benchmark::State& state, const std::string& command, const std::string& args,
                  const std::string& must_hold) {
  auto& h = host();
  auto first = h.invoke(command, args);
  if (first.first != 200 || first.second.find(must_hold) == std::string::npos) {
    bench_failed(command + " did not answer the seeded rows: " + first.second.substr(0, 300));
  }
  state.SetLabel(std::to_string(first.second.size() / 1024) + " KiB");
  time_host_calls(state, [&] { return h.invoke(command, args); });
}

// range(0): 0 every order, 1 the submitted ones.
void BM_GetPurchaseOrders(benchmark::State& state) {
  time_command(state, "get_purchase_orders", state.range(0) == 0 ? "" : R"("status":"submitted")",
               R"("poNumber":"PO-)");
}

// range(0): 1 the unread inbox, 2 every unresolved alert (through the host).
void BM_GetStockAlerts(benchmark::State& state) {
  time_command(state, "get_stock_alerts",
               state.range(0) == 1 ? R"("isRead":false,"isResolved":false)" : R"("isResolved":false)",
               R"("alertType":)");
}

// Every one of the 50,000 alerts, read and written as its reply's JSON
// (12 MB, more than the host's test client takes in one answer), on the
// locked connection.
void BM_GetAllStockAlerts(benchmark::State& state) {
  auto& h = host();
  auto conn = h.base.context.db->lock();
  if (!conn) bench_failed("lock: " + conn.error());
  const Services services;
  const Actor actor;
  auto first = purchasing::get_stock_alerts(**conn, services, actor, std::nullopt, std::nullopt);
  if (!first || first->size() != 50000) bench_failed("get_stock_alerts did not list the 50,000 alerts");
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto alerts = purchasing::get_stock_alerts(**conn, services, actor, std::nullopt, std::nullopt);
    if (!alerts) return state.SkipWithError(alerts.error().c_str());
    std::string reply = json::to_json(*alerts);
    benchmark::DoNotOptimize(reply);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  report_percentiles(state, micros);
}

void BM_GetUnreadAlertCount(benchmark::State& state) { time_command(state, "get_unread_alert_count", "", "500"); }

BENCHMARK(BM_GetPurchaseOrders)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GetStockAlerts)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_GetAllStockAlerts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GetUnreadAlertCount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
