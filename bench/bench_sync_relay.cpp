// A change's road between terminals: terminal A's message through the
// primary's sync server to terminal B, with 10 terminals connected over
// loopback WebSockets. Each message is checked to arrive, then timed; the
// counters give the 50th and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

}  // namespace

BENCHMARK_MAIN();
