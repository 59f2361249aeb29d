// The billing screen's menu reads inside the process on a 5,000-item menu:
// get_menu_items (every available item) and search_menu_items (a type-ahead
// query) dispatched as a window's calls are, with a live session; p50 and p99
// of the single calls besides the mean. Beside them, in the same run, the
// raw SELECT of get_menu_items (stepped to its end, every column read) that
// the whole command is measured against (goal: a call at most 1.5 times it),
// and the call right after another connection has changed the file, which
// must build its answer afresh. The trip through the browser host is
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
#include "commands/menu/menu_store.hpp"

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

// The same work that get_menu_items' SELECT gives SQLite, and nothing else.
void BM_GetMenuItemsSelectRaw(benchmark::State& state) {
  auto conn = db::Connection::open(menu_db().dir / "pos.db", db::OpenMode::ReadOnly);
  if (!conn) bench_failed("open: " + conn.error().text());
  const std::string sql = menu::kMenuItemSelect + "WHERE is_available = 1 ORDER BY display_order, name";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn->raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) bench_failed("prepare");
  auto select = [&] { return step_reading_every_column(stmt); };
  if (select() != kItems - 3) bench_failed("the raw SELECT does not give every available item");
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    select();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  sqlite3_finalize(stmt);
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_GetMenuItemsSelectRaw)->Unit(benchmark::kMillisecond);

// get_menu_items right after a commit through another connection: the kept
// answer may not serve, so each call reads and writes the menu again (the
// commit itself is not timed).
void BM_GetMenuItemsAfterChange(benchmark::State& state) {
  auto other = db::Connection::open(menu_db().dir / "pos.db");
  if (!other || !other->set_busy_timeout(5000)) bench_failed("open a second connection");
  boost::asio::io_context io;
  CommandRuntime runtime(io, menu_db().context, 1);
  json::Value args = bench_arguments(R"({"token":")" + menu_db().token + "\"}");
  bool ok = false;
  std::string reply, first;
  auto call = [&] {
    dispatch_command(runtime, Invocation{"get_menu_items", args, ReplyChannel([&](bool good, std::string j) {
                                           ok = good;
                                           reply = std::move(j);
                                         })});
  };
  call();
  first = reply;
  std::vector<double> ms;
  std::int64_t change = 0;
  for (auto _ : state) {
    // A value that differs each time: SQLite writes nothing for an update that changes nothing.
    if (!other->execute("UPDATE settings SET updated_at = ?1 WHERE id = 1", std::to_string(++change))) {
      bench_failed("the commit failed");
    }
    auto start = std::chrono::steady_clock::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!ok || reply != first) {
      state.SkipWithError("get_menu_items answered otherwise after an unrelated change");
      return;
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_GetMenuItemsAfterChange)->Unit(benchmark::kMillisecond);

void BM_SearchMenuItems(benchmark::State& state) {
  time_command(state, "search_menu_items", R"({"token":")" + menu_db().token + R"(","query":"tikka"})", 50);
}
BENCHMARK(BM_SearchMenuItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
