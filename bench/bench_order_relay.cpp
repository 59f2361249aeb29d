// A line added on a client till, timed until the primary's database holds it
// (its row and the order's new total), over loopback with the real handlers.
// Each line is checked to arrive, then timed; the counters give the 50th and
// 99th percentile in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sync/relay_testing.hpp"

namespace {

using namespace std::chrono_literals;
namespace db = tavolyn::db;
namespace testing = tavolyn::sync::testing;

void BM_LineFromAClientInThePrimarysDatabase(benchmark::State& state) {
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  // At the levels the program logs at: only the catch-up's end is looked for.
  testing::LogCapture log({"tavolyn_lib"}, std::nullopt);
  const std::uint16_t port = testing::unused_port();
  testing::Till primary("T1", db::TerminalRole::Primary, port);
  testing::Till client("T2", db::TerminalRole::Client, port);
  primary.start();
  client.start();
  if (!testing::eventually([&] { return client.manager().has_live_link(); }, 10s)) {
    state.SkipWithError("the client did not connect");
    return;
  }
  // The first catch-up writes through a connection of its own: a sale that
  // met it would be refused, and its time is not the relay's.
  if (!testing::catch_ups_done(log, 1)) {
    state.SkipWithError("the client's first catch-up did not end");
    return;
  }
  auto order = client.open_order(R"({"orderType":"takeaway"})");
  if (!order.ok()) {
    state.SkipWithError(order.error().c_str());
    return;
  }
  const std::string count = "SELECT COUNT(*) FROM order_items WHERE order_id = '" + order->id + "'";
  std::vector<double> millis;
  std::int64_t lines = 0;
  const char* dishes[] = {"item-1", "item-2", "item-3", "item-4", "item-5", "item-6", "item-7", "item-8", "item-9"};
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto added = client.add_line(order->id, dishes[lines % 9], 1);
    if (!added.ok()) {
      state.SkipWithError(added.error().c_str());
      return;
    }
    // A dish already on the bill may grow its line instead of adding one.
    const std::int64_t want = testing::scalar<std::int64_t>(client.db(), count);
    const double total = testing::scalar<double>(client.db(), "SELECT grand_total FROM orders WHERE id = '" +
                                                                  order->id + "'");
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() - started < 5s) {
      arrived = testing::scalar<std::int64_t>(primary.db(), count) == want &&
                testing::scalar<double>(primary.db(), "SELECT grand_total FROM orders WHERE id = '" + order->id +
                                                          "'") == total;
      if (!arrived) std::this_thread::sleep_for(100us);
    }
    if (!arrived) {
      state.SkipWithError("the line did not reach the primary");
      return;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    lines = want;
  }
  std::sort(millis.begin(), millis.end());
  state.counters["p50_ms"] = millis[millis.size() / 2];
  state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
}
BENCHMARK(BM_LineFromAClientInThePrimarysDatabase)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
