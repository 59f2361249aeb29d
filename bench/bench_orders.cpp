// The order commands a till calls most, timed through the browser host on a
// database that holds a year of orders (about 100,000, each with its lines
// and tax rows): `create_order` and `add_order_item` as the page calls them
// (HTTP request, dispatcher, lock, session check, body, reply), reported as
// p50 and p99 of single calls; and one recalculation of an order's totals on
// its own, with no host and no session around it.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <benchmark/benchmark.h>

#include "commands/auth/session.hpp"
#include "bench_host.hpp"
#include "year_of_orders.hpp"
#include "commands/orders/totals.hpp"
#include "db/init.hpp"

namespace tavolyn::orders {
namespace {

using commands::kDays;
using commands::kOrdersPerDay;

[[noreturn]] void fail(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

void seed_year(db::Connection& conn) {
  auto r = commands::seed_year_of_orders(conn);
  if (!r) fail("seeding: " + r.error().text());
}

// A fresh database with a year of orders, a live session of its owner, and
// the browser host over it.
commands::BenchHost& host() {
  static commands::BenchHost instance("orders", seed_year);
  return instance;
}

std::string field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

// Each iteration is one call; its time is the call's, and the counters give
// the median and the 99th percentile of the run.
template <class Call>
void time_calls(benchmark::State& state, Call&& call) {
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = call();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) {
      state.SkipWithError(("call failed: " + body).c_str());
      return;
    }
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  commands::report_percentiles(state, micros);
  state.counters["orders"] = kDays * kOrdersPerDay;
}

const char* kCreateArgs = R"("input":{"orderType":"dine_in","tableNumber":"T2","customerName":"Bench"})";

void BM_CreateOrderThroughHost(benchmark::State& state) {
  auto& h = host();
  auto first = h.invoke("create_order", kCreateArgs);
  if (first.first != 200) return state.SkipWithError(("create_order failed: " + first.second).c_str());
  time_calls(state, [&] { return h.invoke("create_order", kCreateArgs); });
}
BENCHMARK(BM_CreateOrderThroughHost)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Lines go onto orders of ten lines at most, as a till fills a bill.
void BM_AddOrderItemThroughHost(benchmark::State& state) {
  auto& h = host();
  std::string order;
  int lines = 0;
  int key = 0;
  auto add = [&] {
    if (order.empty() || lines == 10) {
      order = field(h.invoke("create_order", kCreateArgs).second, "id");
      lines = 0;
    }
    ++lines;
    return h.invoke("add_order_item", R"("orderId":")" + order + R"(","input":{"itemId":"item-1","quantity":2,)" +
                                          R"("addonIds":["addon-1"],"idempotencyKey":"bench-)" + std::to_string(++key) +
                                          "\"}");
  };
  auto first = add();
  if (first.first != 200) return state.SkipWithError(("add_order_item failed: " + first.second).c_str());
  time_calls(state, add);
}
BENCHMARK(BM_AddOrderItemThroughHost)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The newest hundred orders, as the order history opens, over the whole year.
void BM_ListOrdersThroughHost(benchmark::State& state) {
  auto& h = host();
  auto first = h.invoke("list_orders", R"("limit":100)");
  if (first.first != 200) return state.SkipWithError(("list_orders failed: " + first.second).c_str());
  time_calls(state, [&] { return h.invoke("list_orders", R"("limit":100)"); });
}
BENCHMARK(BM_ListOrdersThroughHost)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// The totals of a seeded three-line order recomputed inside a transaction, alone.
void BM_RecalculateOrderTotals(benchmark::State& state) {
  auto& h = host();
  auto conn = h.database().lock();
  auto check = recalculate_order_totals_in_tx(**conn, "seed-1000", std::chrono::system_clock::now());
  if (!check) return state.SkipWithError(("recalculation failed: " + check.error()).c_str());
  for (auto _ : state) {
    auto tx = (*conn)->transaction();
    benchmark::DoNotOptimize(recalculate_order_totals_in_tx(**conn, "seed-1000", std::chrono::system_clock::now()));
    (void)tx->commit();
  }
}
BENCHMARK(BM_RecalculateOrderTotals)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavolyn::orders

BENCHMARK_MAIN();
