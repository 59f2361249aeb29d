// A change's road between terminals: terminal A's message through the
// primary's sync server to terminal B, with 10 terminals connected over
// loopback WebSockets. Each message is checked to arrive, then timed; the
// counters give the 50th and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include "sync/sync_client.hpp"
#include "sync/sync_server.hpp"

namespace {

using namespace tavolyn::sync;
using namespace std::chrono_literals;

constexpr const char* kToken = "beefbeefbeefbeefbeefbeefbeefbeefbeefbeefbeefbeefbeefbeefbeefbeef";

void BM_RelayAToBWithTenTerminals(benchmark::State& state) {
  SyncServer::Options options;
  options.bind_address = "127.0.0.1";
  SyncServer server(0, kToken, "T1", options);
  if (!server.start()) {
    state.SkipWithError("server did not start");
    return;
  }
  std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
  std::vector<std::unique_ptr<SyncClient>> terminals;
  for (int i = 0; i < 10; ++i) {
    auto c = std::make_unique<SyncClient>("T" + std::to_string(i + 2), "Till", tavolyn::db::TerminalRole::Client,
                                          kToken);
    c->set_sync_server_url(url);
    (void)c->start();
    terminals.push_back(std::move(c));
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.connected_client_count() < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  if (server.connected_client_count() < 10) {
    state.SkipWithError("terminals did not connect");
    return;
  }
  SyncClient& a = *terminals[0];
  auto b = terminals[1]->subscribe();
  std::vector<double> micros;
  for (auto _ : state) {
    auto m = new_sync_message("T2", KotPrintedEvent{"k1", "o1", "2025-03-01T18:45:07+05:30"});
    std::string id = m.message_id;
    auto sent = std::chrono::steady_clock::now();
    if (!a.send(m)) {
      state.SkipWithError("send refused");
      return;
    }
    bool arrived = false;
    while (!arrived) {
      auto item = b->receive_for(5s);
      if (!item) break;
      arrived = item->value && item->value->message_id == id;
    }
    if (!arrived) {
      state.SkipWithError("message did not arrive");
      return;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_RelayAToBWithTenTerminals)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A numbered change of one till to another through the primary while all
// three sell at full speed: each till sends a logged change every 3 ms (a
// sale about every 40 ms, as a till selling without a pause does), which
// the primary passes on once its handler has taken it (here a stand-in
// that takes each at once, as the handler hands each on once it is stored:
// the store's time is not the relay's).
void BM_RelayOfALoggedChangeWithThreeTillsSellingAtFullSpeed(benchmark::State& state) {
  SyncServer::Options options;
  options.bind_address = "127.0.0.1";
  SyncServer server(0, kToken, "T1", options);
  if (!server.start()) {
    state.SkipWithError("server did not start");
    return;
  }
  std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
  SyncClient b("T2", "Till", tavolyn::db::TerminalRole::Client, kToken);
  SyncClient c("T3", "Till", tavolyn::db::TerminalRole::Client, kToken);
  b.set_sync_server_url(url);
  c.set_sync_server_url(url);
  (void)b.start();
  (void)c.start();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((server.connected_client_count() < 2 || !b.is_connected() || !c.is_connected()) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  if (server.connected_client_count() < 2) {
    state.SkipWithError("terminals did not connect");
    return;
  }
  auto heard_on_c = c.subscribe();
  auto handler = server.subscribe_own_handler();
  std::atomic<bool> handling{true};
  std::thread applied([&] {
    while (handling) {
      auto item = handler->receive_for(50ms);
      if (item && item->value && is_logged_change(*item->value)) server.relay_applied(*item->value);
    }
  });
  std::mutex send_b;  // a till numbers and hands on one change at a time
  // Each till's changes numbered 1, 2, 3 ... as its change log numbers them.
  auto change_of = [](const std::string& till, std::atomic<std::uint64_t>& numbered) {
    OrderRecordsEvent rows;
    rows.order_id = "o1";
    auto m = new_sync_message(till, std::move(rows));
    m.seq = ++numbered;
    return m;
  };
  std::atomic<std::uint64_t> numbered_b{0}, numbered_c{0}, numbered_a{0};
  std::atomic<bool> selling{true};
  std::vector<std::thread> tills;
  tills.emplace_back([&] {
    while (selling) {
      {
        std::lock_guard lock(send_b);
        (void)b.send(change_of("T2", numbered_b));
      }
      std::this_thread::sleep_for(3ms);
    }
  });
  tills.emplace_back([&] {
    while (selling) {
      (void)c.send(change_of("T3", numbered_c));
      std::this_thread::sleep_for(3ms);
    }
  });
  tills.emplace_back([&] {
    while (selling) {
      server.broadcast_sync_message(change_of("T1", numbered_a));
      std::this_thread::sleep_for(3ms);
    }
  });
  std::vector<double> micros;
  std::string failure;
  std::uint64_t lost_to_lag = 0;
  for (auto _ : state) {
    SyncMessage m;
    std::chrono::steady_clock::time_point sent;
    {
      std::lock_guard lock(send_b);
      m = change_of("T2", numbered_b);
      sent = std::chrono::steady_clock::now();
      if (!b.send(m)) failure = "send refused";
    }
    if (!failure.empty()) break;
    // The tills' own changes keep coming while this one is awaited: the wait
    // ends at a deadline, not at the first quiet moment. A receiver that fell
    // behind them (a loaded machine starves its thread) drops the oldest, and
    // the change may be among them: that sample is lost to the receiver, not
    // to the relay, and is counted apart.
    const auto given_up = std::chrono::steady_clock::now() + 5s;
    bool arrived = false, lagged = false;
    while (!arrived && std::chrono::steady_clock::now() < given_up) {
      auto item = heard_on_c->receive_for(
          std::chrono::duration_cast<std::chrono::milliseconds>(given_up - std::chrono::steady_clock::now()));
      if (!item) break;
      lagged = lagged || item->lagged > 0;
      arrived = item->value && item->value->message_id == m.message_id;
    }
    if (!arrived && !lagged) {
      failure = "change did not arrive";
      break;
    }
    if (arrived) {
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
    } else {
      ++lost_to_lag;
    }
    std::this_thread::sleep_for(2ms);
  }
  selling = false;
  for (auto& t : tills) t.join();
  handling = false;
  applied.join();
  if (!failure.empty() || micros.empty()) {
    state.SkipWithError(failure.empty() ? "every change was lost to the receiver's lag" : failure.c_str());
    return;
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["lost_to_lag"] = static_cast<double>(lost_to_lag);
}
BENCHMARK(BM_RelayOfALoggedChangeWithThreeTillsSellingAtFullSpeed)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
