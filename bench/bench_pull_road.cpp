// A till's add_order_item while a backup terminal pulls the whole history.
// One database holds a busy restaurant's year (year_of_orders.hpp: 100,375
// orders with their lines, tax rows, KOTs and payments). The till's lines go
// as bench_orders sends them: through the browser host with the owner's
// session, the sync messages into the offline queue. The pull is
// GET /api/sync/pull?mode=full of the real web server, which, as the program
// starts it, holds a database object of its own over the same pos.db.
//
// BM_AddOrderItemIdle times the lines with nothing else running;
// BM_AddOrderItemDuringYearPull times them while pulls of the year follow
// one another on a thread of the benchmark, and keeps only the calls that
// began and ended inside one pull. Counters: p50_us and p99_us of single
// calls; during the pull also idle_p50_us, idle_p99_us, p99_vs_idle (goal:
// at most 2, the till's p99 within twice its idle p99), the pulls finished
// meanwhile, their mean length (pull_s) and size (pull_mb), and the calls
// that overlapped a pull (overlapped_calls).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "db/init.hpp"
#include "loopback_pull.hpp"
#include "loopback_server.hpp"
#include "sync/full_sync/bundle.hpp"
#include "web_server/server.hpp"
#include "web_server/state.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::orders {
namespace {

using commands::bench_failed;
using commands::kDays;
using commands::kOrdersPerDay;

constexpr const char* kToken = "0d9c8b7a6f5e4d3c2b1a0f9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d9c";
constexpr std::size_t kOrders = static_cast<std::size_t>(kDays) * kOrdersPerDay;

void seed_year(db::Connection& conn) {
  if (auto r = commands::seed_year_of_orders(conn); !r) bench_failed("seeding: " + r.error().text());
  if (auto r = commands::seed_year_of_kots_and_payments(conn); !r) {
    bench_failed("seeding the kitchen: " + r.error().text());
  }
}

using bench::PullAnswer;

// The pulling terminal's own credential, issued once the year is seeded.
std::string& credential() {
  static std::string secret;
  return secret;
}

PullAnswer pull(std::uint16_t port, bool keep_body) { return bench::pull_full_history(port, credential(), keep_body); }

// The year, the till's host over it, and the primary's web server over the
// same file through a database object of its own.
struct Road {
  Road() : till("pull-road", seed_year, commands::BenchHost::Sync::program) {
    auto opened = db::init_database(till.base.dir / "pos.db");
    if (!opened) bench_failed("the web server's database: " + opened.error().text());
    {
      auto lock = (*opened)->lock();
      if (!lock) bench_failed("lock: " + lock.error());
      credential() = bench::joined_terminal_credential(**lock);
      if (credential().empty()) bench_failed("no credential for the pulling terminal");
    }
    auto state = std::make_shared<web::WebServerState>();
    state->db = *opened;
    state->sync_token = kToken;
    server = bench::start_loopback_server(state);

    // The pull answers the whole year before anything is timed.
    PullAnswer first = pull(server->port(), true);
    if (first.status != 200) bench_failed("the pull failed: " + std::to_string(first.status) + " " + first.failure);
    auto bundle = sync::full_sync::read_full_sync_bundle(first.body);
    if (!bundle) bench_failed("the pull's bundle does not read: " + bundle.error());
    if (bundle->orders.size() < kOrders) bench_failed("the pull does not hold the whole year");
  }
  ~Road() { server.reset(); }

  commands::BenchHost till;
  std::unique_ptr<web::WebServer> server;
};

Road& road() {
  static Road instance;
  return instance;
}

std::string field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

// Takeaways: a table holds one open order at a time, and these open many.
const char* kCreateArgs = R"("input":{"orderType":"takeaway","customerName":"Bench"})";

// Lines onto orders of ten lines at most, as a till fills a bill.
struct Till {
  explicit Till(std::string prefix) : prefix(std::move(prefix)) {}
  std::pair<unsigned, std::string> add() {
    auto& h = road().till;
    if (order.empty() || lines == 10) {
      auto created = h.invoke("create_order", kCreateArgs);
      if (created.first != 200) return created;
      order = field(created.second, "id");
      lines = 0;
    }
    ++lines;
    return h.invoke("add_order_item", R"("orderId":")" + order +
                                          R"(","input":{"itemId":"item-1","quantity":2,"addonIds":["addon-1"],)" +
                                          R"("idempotencyKey":")" + prefix + std::to_string(++key) + "\"}");
  }
  std::string prefix;
  std::string order;
  int lines = 0;
  int key = 0;
};

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};
Percentiles idle_figures;

Percentiles percentiles(std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

void BM_AddOrderItemIdle(benchmark::State& state) {
  Till till("idle-");
  auto first = till.add();
  if (first.first != 200) return state.SkipWithError(("add_order_item failed: " + first.second).c_str());
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = till.add();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) return state.SkipWithError(("add_order_item failed: " + body).c_str());
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  idle_figures = percentiles(micros);
  state.counters["p50_us"] = idle_figures.p50;
  state.counters["p99_us"] = idle_figures.p99;
  state.counters["orders"] = static_cast<double>(kOrders);
}
BENCHMARK(BM_AddOrderItemIdle)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Pulls one after another until stopped; `started` and `finished` count
// them, so that a call knows whether one pull spanned it whole.
struct Puller {
  Puller() {
    thread = std::thread([this] {
      while (!stop.load()) {
        started.fetch_add(1);
        const auto begin = std::chrono::steady_clock::now();
        PullAnswer answer = pull(road().server->port(), false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        bytes += answer.bytes;
        if (answer.status != 200) failed.store(true);
        finished.fetch_add(1);
        if (failed.load()) return;
      }
    });
  }
  ~Puller() { finish(); }
  // Lets the pull under way end, then the thread.
  void finish() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  double seconds = 0;      // written by the thread, read after the join
  std::size_t bytes = 0;   // likewise
  std::thread thread;
};

void BM_AddOrderItemDuringYearPull(benchmark::State& state) {
  Till till("pull-");
  auto first = till.add();
  if (first.first != 200) return state.SkipWithError(("add_order_item failed: " + first.second).c_str());
  state.SetLabel("goal: p99 <= 2x idle");
  std::vector<double> micros;
  int pulls = 0;
  double pull_seconds = 0;
  std::size_t pull_bytes = 0;
  bool pull_failed = false;
  {
    Puller puller;
    for (auto _ : state) {
      // A call counts when one pull was under way at its start and the same
      // pull still was at its end.
      int before_started = 0, before_finished = 0;
      do {
        before_started = puller.started.load();
        before_finished = puller.finished.load();
      } while (before_started == before_finished && !puller.failed.load());
      auto start = std::chrono::steady_clock::now();
      auto [status, body] = till.add();
      auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
      if (status != 200) return state.SkipWithError(("add_order_item failed: " + body).c_str());
      state.SetIterationTime(took.count());
      if (puller.finished.load() == before_finished && puller.started.load() == before_started) {
        micros.push_back(took.count() * 1e6);
      }
      if (puller.failed.load()) break;
    }
    puller.finish();
    pulls = puller.finished.load();
    pull_seconds = puller.seconds;
    pull_bytes = puller.bytes;
    pull_failed = puller.failed.load();
  }
  if (pull_failed) return state.SkipWithError("a pull failed meanwhile");
  if (micros.empty()) return state.SkipWithError("no call overlapped a pull");
  const Percentiles during = percentiles(micros);
  state.counters["p50_us"] = during.p50;
  state.counters["p99_us"] = during.p99;
  state.counters["idle_p50_us"] = idle_figures.p50;
  state.counters["idle_p99_us"] = idle_figures.p99;
  if (idle_figures.p99 > 0) state.counters["p99_vs_idle"] = during.p99 / idle_figures.p99;
  state.counters["overlapped_calls"] = static_cast<double>(micros.size());
  state.counters["pulls"] = pulls;
  if (pulls > 0) {
    state.counters["pull_s"] = pull_seconds / pulls;
    state.counters["pull_mb"] = static_cast<double>(pull_bytes) / pulls / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_AddOrderItemDuringYearPull)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavolyn::orders

BENCHMARK_MAIN();
