// The till's pickup list, list_ready_for_pickup_orders, dispatched as the
// till's window calls it (session check, the list's statement, the
// platforms' names, the JSON), with 40 takeaways waiting to be collected:
// paid once their tickets were ready, the payment completing the tickets.
// The till reads it again up to every 250 ms for the count on its top bar.
//
// - On a year of a busy restaurant (the orders benchmark's 100,375 orders,
//   every takeaway and delivery collected, each order with its served KOT),
//   three times: with the statistics the program gathers itself (the orders
//   and tickets have them; the table of waiting orders stays below the rows
//   that earn them), with none at all (a file before its first gathering),
//   and with the waiting table's true statistics too.
// - On a new folder holding only the 40.
//
// Each call is checked first: the 40, oldest first. Goal: on the year, p50
// within twice the new folder's, whatever the statistics (counter
// p50_over_new_folder, <= 2).

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "bench_database.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kWaiting = 40;

// Today's 40 takeaways, oldest first ("wait-00" first): one line each, paid
// once their ticket was ready, so the payment completed the ticket and the
// order, and nobody has collected them yet.
db::DbResult<void> seed_waiting_takeaways(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE w(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 39) INSERT INTO w SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, grand_total, business_date,
                        terminal_id, created_at, updated_at)
    SELECT printf('wait-%02d', i), printf('T1-W%02d', i), 'takeaway', 'completed', 230, 11.5, 241.5, date('now'),
           'T1', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 - i) || ' minutes')
    FROM w;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT printf('wait-%02d-1', i), printf('wait-%02d', i), 'item-1', 'Paneer Butter Masala', 1, 230, 5, 230, 'ready'
    FROM w;
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at)
    SELECT printf('kot-wait-%02d', i), printf('wait-%02d', i), printf('K-T1-W%02d', i), 'kitchen', 'completed',
           date('now'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 - i) || ' minutes')
    FROM w;
    DROP TABLE w;
    COMMIT;
  )SQL");
}

// The year as its file holds it after a year of trade: every takeaway and
// delivery order handed over (stamped before its ticket came, so that the
// waiting table never holds it), each order with its served KOT; then the
// 40 of today.
void seed_year(db::Connection& conn) {
  if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding: " + r.error().text());
  if (auto r = conn.execute("UPDATE orders SET picked_up_at = created_at WHERE order_type IN ('takeaway', 'delivery')");
      !r) {
    bench_failed("collecting the year: " + r.error().text());
  }
  if (auto r = seed_year_of_kots(conn); !r) bench_failed("seeding the kitchen: " + r.error().text());
  if (auto r = seed_waiting_takeaways(conn); !r) bench_failed("seeding the waiting: " + r.error().text());
}

void seed_new_folder(db::Connection& conn) {
  if (auto r = seed_waiting_takeaways(conn); !r) bench_failed("seeding the waiting: " + r.error().text());
}

BenchDatabase& year() { return seeded_bench_database("pickup-year", seed_year); }

BenchDatabase& new_folder() {
  static BenchDatabase* made = [] {
    auto* db = new BenchDatabase("pickup-new");
    remove_at_exit(db->dir);
    auto conn = db->context.db->lock();
    seed_new_folder(**conn);
    return db;
  }();
  return *made;
}

enum class Statistics { as_gathered, none, with_the_waiting_table };

// The planner's statistics of the year put in the state asked for; every
// connection plans with them from its next statement.
void set_statistics(BenchDatabase& db, Statistics which) {
  auto conn = db.context.db->lock();
  auto& c = **conn;
  if (auto r = c.execute_batch("ANALYZE orders_awaiting_collection; DELETE FROM sqlite_stat1;"); !r) {
    bench_failed("clearing the statistics: " + r.error().text());
  }
  if (which != Statistics::none) gather_statistics_as_the_program_does(c);
  if (which == Statistics::with_the_waiting_table) {
    if (auto r = c.execute_batch("ANALYZE orders_awaiting_collection"); !r) bench_failed(r.error().text());
  }
  // A change of the schema makes every connection read the statistics again.
  if (auto r = c.execute_batch("CREATE TABLE bench_replan(x); DROP TABLE bench_replan;"); !r) {
    bench_failed("replanning: " + r.error().text());
  }
}

double new_folder_p50_us = 0;

// Times the list call by call on `db` after one call that must answer the
// 40, oldest first.
void time_pickup_list(benchmark::State& state, BenchDatabase& db) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, db.context, 1);
  const json::Value args = bench_arguments(R"({"token":")" + db.token + "\"}");
  bool ok = false;
  std::string reply;
  auto call = [&] {
    dispatch_command(runtime, Invocation{"list_ready_for_pickup_orders", args, ReplyChannel([&](bool good, std::string j) {
                                           ok = good;
                                           reply = std::move(j);
                                         })});
  };
  call();
  std::vector<std::string> numbers;
  for (auto at = reply.find("\"orderNumber\":\""); at != std::string::npos; at = reply.find("\"orderNumber\":\"", at + 1)) {
    const auto from = at + 15;
    numbers.push_back(reply.substr(from, reply.find('"', from) - from));
  }
  if (!ok || numbers.size() != kWaiting || numbers.front() != "T1-W00" || numbers.back() != "T1-W39" ||
      !std::is_sorted(numbers.begin(), numbers.end())) {
    state.SkipWithError(("the list is not the 40 waiting, oldest first: " + reply.substr(0, 300)).c_str());
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    call();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError(("list_ready_for_pickup_orders failed: " + reply.substr(0, 200)).c_str());
      return;
    }
  }
  report_percentiles(state, us);
}

void BM_PickupListOnANewFolder(benchmark::State& state) {
  time_pickup_list(state, new_folder());
  new_folder_p50_us = state.counters["p50_us"];
}

void time_on_the_year(benchmark::State& state, Statistics which, const char* label) {
  set_statistics(year(), which);
  time_pickup_list(state, year());
  if (new_folder_p50_us > 0) {
    // Goal: at most 2.
    state.counters["p50_over_new_folder"] = state.counters["p50_us"] / new_folder_p50_us;
  }
  state.SetLabel(std::string(label) + "; goal: p50 <= 2x the new folder's");
}

void BM_PickupListOnAYear(benchmark::State& state) {
  time_on_the_year(state, Statistics::as_gathered, "statistics as the program gathers them");
}
void BM_PickupListOnAYearWithoutStatistics(benchmark::State& state) {
  time_on_the_year(state, Statistics::none, "no statistics");
}
void BM_PickupListOnAYearWithTheWaitingTablesStatistics(benchmark::State& state) {
  time_on_the_year(state, Statistics::with_the_waiting_table, "the waiting table's true statistics too");
}

// The new folder first: the year's goal is a ratio to it.
BENCHMARK(BM_PickupListOnANewFolder)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_PickupListOnAYear)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_PickupListOnAYearWithoutStatistics)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_PickupListOnAYearWithTheWaitingTablesStatistics)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
