// Taking a payment, timed through the browser host: `create_payment` as the
// page calls it (HTTP request, dispatcher, attempt count, lock, session and
// permission check, one immediate transaction that writes the payment and
// settles the order, reply), each call paying one takeaway bill of 500 in
// full, reported as p50 and p99 of single calls. Beside it, the floor: the
// same reads and writes as one raw SQLite transaction on the same database,
// with no host, no session and no checks.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <benchmark/benchmark.h>

#include "commands/auth/session.hpp"
#include "bench_host.hpp"
#include "db/init.hpp"

namespace tavolyn::payments {
namespace {

constexpr int kBills = 500;  // open bills for each of the two benchmarks

[[noreturn]] void fail(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

// A year's worth of paid bills around the open ones, so that the lookups
// run against a realistic table.
void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 100000 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, terminal_id,
                        created_at, updated_at)
    SELECT 'seed-' || i, 'S-' || i, 'takeaway', 'completed', 500, 500, date('now', '-' || (i / 275 + 1) || ' days'),
           'T1', '2025-01-01T10:00:00+05:30', '2025-01-01T10:00:00+05:30' FROM n;
    INSERT INTO payments (id, order_id, amount, payment_method, status, idempotency_key, created_at)
    SELECT 'seed-pay-' || i, 'seed-' || i, 500, 'cash', 'completed', 'seed-key-' || i, '2025-01-01T10:00:00+05:30'
    FROM n;
    INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, terminal_id,
                        created_at, updated_at)
    SELECT 'bill-' || i, 'B-' || i, 'takeaway', 'active', 500, 500, date('now'), 'T1',
           '2025-01-01T10:00:00+05:30', '2025-01-01T10:00:00+05:30' FROM n WHERE i < 500;
    INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, terminal_id,
                        created_at, updated_at)
    SELECT 'raw-' || i, 'R-' || i, 'takeaway', 'active', 500, 500, date('now'), 'T1',
           '2025-01-01T10:00:00+05:30', '2025-01-01T10:00:00+05:30' FROM n WHERE i < 500;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) fail("seeding: " + r.error().text());
}

commands::BenchHost& host() {
  static commands::BenchHost instance("payment", seed);
  return instance;
}

void BM_CreatePaymentThroughHost(benchmark::State& state) {
  auto& h = host();
  int bill = 0;
  auto pay = [&] {
    std::string id = std::to_string(bill++);
    return h.post("create_payment", R"({"token":")" + h.base.token + R"(","input":{"orderId":"bill-)" + id +
                                                   R"(","amount":500,"paymentMethod":"cash","receivedAmount":500,)"
                                                   R"("idempotencyKey":"bench-)" + id + R"("}})");
  };
  auto first = pay();
  if (first.first != 200 || first.second.find(R"("status":"completed")") == std::string::npos) {
    return state.SkipWithError(("create_payment failed: " + first.second).c_str());
  }
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = pay();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) return state.SkipWithError(("create_payment failed: " + body).c_str());
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  commands::report_percentiles(state, micros);
}
BENCHMARK(BM_CreatePaymentThroughHost)->UseManualTime()->Iterations(kBills - 1)->Unit(benchmark::kMicrosecond);

// The statements a full cash payment of a takeaway bill runs, as one raw
// transaction on the locked connection.
db::DbResult<void> raw_payment(db::Connection& c, const std::string& bill, const std::string& key) {
  auto tx = TRY(c.immediate_transaction());
  TRY(c.query_optional<std::string>("SELECT id FROM payments WHERE idempotency_key = ?1", key));
  TRY(c.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", bill));
  TRY(c.query_one<double>(
      "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = ?1 AND status = 'completed'", bill));
  TRY(c.execute("INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, "
                "idempotency_key, created_at) VALUES (?1, ?2, 500, 'cash', 'completed', 500, 0, ?3, ?4)",
                "raw-pay-" + key, bill, key, "2025-01-01T10:00:00+05:30"));
  TRY(c.query_one<double>(
      "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = ?1 AND status = 'completed'", bill));
  TRY(c.execute("UPDATE kots SET status = 'completed' WHERE order_id = ?1 AND status IN ('ready', 'served')", bill));
  TRY(c.execute("UPDATE orders SET status = 'completed', payment_locked = 0 WHERE id = ?1", bill));
  TRY(c.execute("UPDATE tables SET status = 'available', current_order_id = NULL WHERE current_order_id = ?1", bill));
  TRY(c.query_one<std::optional<std::string>>("SELECT offer_id FROM orders WHERE id = ?1", bill));
  TRY(c.execute("SAVEPOINT token_assignment"));
  TRY(c.query_one<std::int64_t>("SELECT COALESCE(token_slip_enabled, 0) FROM settings WHERE id = 1"));
  TRY(c.execute("RELEASE SAVEPOINT token_assignment"));
  TRY(c.query_one<std::string>("SELECT created_at FROM payments WHERE id = ?1", "raw-pay-" + key));
  TRY(tx.commit());
  return {};
}

void BM_RawPaymentTransaction(benchmark::State& state) {
  auto& h = host();
  {
    auto conn = h.database().lock();
    auto first = raw_payment(**conn, "raw-0", "raw-0");
    if (!first) return state.SkipWithError(("raw transaction failed: " + first.error().text()).c_str());
  }
  int bill = 1;
  std::vector<double> micros;
  for (auto _ : state) {
    std::string id = std::to_string(bill++);
    auto start = std::chrono::steady_clock::now();
    auto conn = h.database().lock();
    auto done = raw_payment(**conn, "raw-" + id, "raw-" + id);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (!done) return state.SkipWithError(("raw transaction failed: " + done.error().text()).c_str());
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  commands::report_percentiles(state, micros);
}
BENCHMARK(BM_RawPaymentTransaction)->UseManualTime()->Iterations(kBills - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavolyn::payments

BENCHMARK_MAIN();
