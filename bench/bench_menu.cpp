// The billing screen's menu reads inside the process on a 5,000-item menu:
// get_menu_items (every available item) and search_menu_items (a type-ahead
// query) dispatched as a window's calls are, with a live session; p50 and p99
// of the single calls besides the mean. The trip through the browser host is
// measured by bench/bench-menu-host.sh (make bench-menu-host).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "bench_database.hpp"
#include "commands/dispatch/dispatcher.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kItems = 5000;

// The database with the menu that bench-menu-host.sh times through the host.
struct MenuDatabase : BenchDatabase {
  MenuDatabase() : BenchDatabase("menu") {
    std::ifstream in(TAVOLYN_MENU_SEED);
    if (!in) bench_failed(std::string("cannot read ") + TAVOLYN_MENU_SEED);
    std::stringstream seed;
    seed << in.rdbuf();
    auto conn = context.db->lock();
    if (auto seeded = (*conn)->execute_batch(seed.str()); !seeded) bench_failed("seed: " + seeded.error().text());
    auto items = (*conn)->query_one<std::int64_t>("SELECT COUNT(*) FROM menu_items");
    if (!items || *items != kItems) bench_failed("the menu does not hold " + std::to_string(kItems) + " items");
  }
};

MenuDatabase& menu_db() {
  static MenuDatabase instance;
  return instance;
}

// Times `name` call by call after one call that must answer `expected_items` records.
void time_command(benchmark::State& state, const char* name, const std::string& args_text,
                  std::size_t expected_items) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, menu_db().context, 1);
  json::Value args = bench_arguments(args_text);
  bool ok = false;
  std::string reply;
  auto call = [&] {
    dispatch_command(runtime, Invocation{name, args, ReplyChannel([&](bool good, std::string j) {
                                           ok = good;
                                           reply = std::move(j);
                                         })});
  };
  call();
  std::size_t items = 0;
  for (std::size_t at = reply.find("\"categoryId\":"); at != std::string::npos; at = reply.find("\"categoryId\":", at + 1)) {
    ++items;
  }
  if (!ok || items != expected_items) {
    state.SkipWithError((std::string(name) + " gave " + std::to_string(items) + " items: " + reply.substr(0, 200)).c_str());
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}

void BM_GetMenuItems(benchmark::State& state) {
  time_command(state, "get_menu_items", R"({"token":")" + menu_db().token + "\"}", kItems - 3);
}
BENCHMARK(BM_GetMenuItems)->Unit(benchmark::kMillisecond);

void BM_SearchMenuItems(benchmark::State& state) {
  time_command(state, "search_menu_items", R"({"token":")" + menu_db().token + R"(","query":"tikka"})", 50);
}
BENCHMARK(BM_SearchMenuItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
