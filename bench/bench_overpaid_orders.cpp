// The till's notice of the bills paid beyond their total, get_overpaid_orders,
// dispatched as the till's window asks for it every 15 seconds (session
// check, the orders paid beyond their bill, the JSON):
//
// - on a year of a busy restaurant (the orders benchmark's 100,375 orders,
//   each paid exactly, a tenth of them in two payments), with the
//   statistics the program's own start gathers on it;
// - on a new folder.
//
// Both hold the same day of trade: 20 bills paid exactly, and three paid
// beyond their total (one bill paid in full on two tills cut off from each
// other, one paid in part on one till and whole on the other, one whose
// total came down after it was paid). The two folders are called in turn,
// so that both meet the same load.
//
// Each call is checked first: the three overpaid bills, oldest first, each
// with its amount to refund. Goal: on the year, p50 within 1.5x the new
// folder's (counter p50_over_new_folder).

#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "db/init.hpp"
#include "polled_call.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

void must(db::DbResult<void> done, const char* what) {
  if (!done) bench_failed(std::string(what) + ": " + done.error().text());
}

// Today's trade, the same on both folders: "day-1" to "day-20" paid exactly,
// "over-1" to "over-3" paid beyond their bills.
db::DbResult<void> seed_today(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20)
    INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, business_date,
                        terminal_id, created_at, updated_at)
    SELECT 'day-' || i, 'T1-D' || printf('%03d', i), 'takeaway', 'completed', 690, 34.5, 724.5, date('now'), 'T1',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-4 hours', '+' || i || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-4 hours', '+' || i || ' minutes')
    FROM c;
    INSERT INTO payments (id, order_id, amount, payment_method, status, terminal_id, created_at)
    SELECT 'pay-' || id, id, grand_total, 'cash', 'completed', 'T1', created_at FROM orders WHERE id LIKE 'day-%';
    INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, business_date,
                        terminal_id, created_at, updated_at) VALUES
      ('over-1', 'T1-O001', 'takeaway', 'completed', 690, 34.5, 724.5, date('now'), 'T1',
       strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-2 hours'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-2 hours')),
      ('over-2', 'T2-O002', 'dine_in', 'completed', 1380, 69, 1449, date('now'), 'T2',
       strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 hours'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 hours')),
      ('over-3', 'T1-O003', 'takeaway', 'completed', 500, 0, 500, date('now'), 'T1',
       strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-30 minutes'),
       strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-30 minutes'));
    INSERT INTO payments (id, order_id, amount, payment_method, status, terminal_id, created_at) VALUES
      ('pay-over-1a', 'over-1', 724.5, 'cash', 'completed', 'T1', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now')),
      ('pay-over-1b', 'over-1', 724.5, 'upi', 'completed', 'T2', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now')),
      ('pay-over-2a', 'over-2', 1000, 'card', 'completed', 'T1', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now')),
      ('pay-over-2b', 'over-2', 1449, 'cash', 'completed', 'T2', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now')),
      ('pay-over-3', 'over-3', 500, 'cash', 'completed', 'T1', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now'));
    UPDATE orders SET subtotal = 400, grand_total = 400 WHERE id = 'over-3';
    COMMIT;
  )SQL");
}

BenchDatabase& made(const char* name, bool year) {
  auto* db = new BenchDatabase(name);
  remove_at_exit(db->dir);
  auto conn = db->context.db->lock();
  if (year) {
    must(seed_year_of_orders(**conn), "seeding the year");
    must(seed_year_of_payments(**conn), "seeding the till");
  }
  must(seed_today(**conn), "seeding today");
  // The program's start on the file, which gathers the statistics a
  // restaurant's file has.
  must(db::initialize_schema(**conn, db->dir), "the program's start");
  return *db;
}

BenchDatabase& year() {
  static BenchDatabase& b = made("overpaid-year", true);
  return b;
}
BenchDatabase& new_folder() {
  static BenchDatabase& b = made("overpaid-new", false);
  return b;
}

// What a reply must show: the three bills, oldest first, each with what
// was taken beyond it.
std::string check_overpaid(const std::string& reply) {
  auto parsed = json::parse(reply);
  if (!parsed || !parsed->is_array()) return "not a list: " + reply.substr(0, 300);
  const auto& orders = parsed->as_array();
  struct Expected {
    const char* id;
    double overpaid;
  };
  constexpr Expected kExpected[] = {{"over-1", 724.5}, {"over-2", 1000}, {"over-3", 100}};
  if (orders.size() != std::size(kExpected)) return "not the 3 overpaid bills: " + reply.substr(0, 300);
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const json::Value* id = orders[i].find("orderId");
    const json::Value* overpaid = orders[i].find("overpaid");
    if (!id || !id->is_string() || id->as_string() != kExpected[i].id || !overpaid || !overpaid->is_number() ||
        overpaid->to_double() != kExpected[i].overpaid) {
      return "bill " + std::to_string(i + 1) + " is not " + kExpected[i].id + ": " + json::to_json(orders[i]);
    }
  }
  return {};
}

void BM_OverpaidOrdersOnAYear(benchmark::State& state) {
  DispatchedCall fresh(new_folder(), "get_overpaid_orders"), busy(year(), "get_overpaid_orders");
  for (DispatchedCall* n : {&fresh, &busy}) {
    const std::string wrong =
        n->call() ? check_overpaid(n->reply()) : "get_overpaid_orders failed: " + n->reply().substr(0, 300);
    if (!wrong.empty()) {
      state.SkipWithError(wrong.c_str());
      return;
    }
  }
  time_in_turn(state, [&] { return fresh.call(); }, [&] { return busy.call(); }, "get_overpaid_orders failed");
  state.counters["reply_bytes"] = static_cast<double>(busy.reply().size());
  state.SetLabel("goal: p50 on the year <= 1.5x the new folder's");
}

BENCHMARK(BM_OverpaidOrdersOnAYear)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
