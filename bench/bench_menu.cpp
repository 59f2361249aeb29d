// The billing screen's menu reads inside the process on a 5,000-item menu:
// get_menu_items (every available item) and search_menu_items (a type-ahead
// query) dispatched as a window's calls are, with a live session; p50 and p99
// of the single calls besides the mean. Beside them, in the same run, the
// raw SELECT of get_menu_items (stepped to its end, every column read) that
// the whole command is measured against (goal: a call at most 1.5 times it),
// and the call right after another connection has committed an order line or
// a settings change (the kept answer serves) or a menu change (the answer is
// built afresh). The trip through the browser host is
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
// Offered to the till: all but the three the seed switches off and the
// placeholder that stands for a platform's unmapped items.
constexpr int kAvailable = kItems - 4;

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
  time_command(state, "get_menu_items", R"({"token":")" + menu_db().token + "\"}", kAvailable);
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
  if (select() != kAvailable) bench_failed("the raw SELECT does not give every available item");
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

// get_menu_items right after a commit through another connection (the
// commit itself is not timed). An order write, as a busy till makes them
// between taps, or a settings change leaves the menu as it was: the kept
// answer serves, and the call must answer exactly what it first did. A
// menu change (one item's price) must show: each call reads and writes the
// whole menu again, and answers otherwise than the call before it.
void time_after_write(benchmark::State& state, const char* prepare, const char* write, bool menu_changes) {
  auto other = db::Connection::open(menu_db().dir / "pos.db");
  if (!other || !other->set_busy_timeout(5000)) bench_failed("open a second connection");
  if (prepare != nullptr && !other->execute_batch(prepare)) bench_failed(std::string("prepare: ") + prepare);
  boost::asio::io_context io;
  CommandRuntime runtime(io, menu_db().context, 1);
  json::Value args = bench_arguments(R"({"token":")" + menu_db().token + "\"}");
  bool ok = false;
  std::string reply;
  auto call = [&] {
    dispatch_command(runtime, Invocation{"get_menu_items", args, ReplyChannel([&](bool good, std::string j) {
                                           ok = good;
                                           reply = std::move(j);
                                         })});
  };
  call();
  if (!ok) bench_failed("get_menu_items failed: " + reply.substr(0, 200));
  std::string previous = reply;
  std::vector<double> ms;
  // A value that differs each time, across the runs the library makes of
  // one benchmark too: SQLite writes nothing for an update that changes nothing.
  static std::int64_t change = 0;
  for (auto _ : state) {
    if (auto wrote = other->execute(write, std::to_string(++change)); !wrote) {
      bench_failed(std::string("the commit failed: ") + write + ": " + wrote.error().text());
    }
    auto start = std::chrono::steady_clock::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!ok || (reply != previous) != menu_changes) {
      state.SkipWithError(menu_changes ? "get_menu_items missed a menu change"
                                       : "get_menu_items answered otherwise after a change outside the menu");
      return;
    }
    previous = std::move(reply);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_GetMenuItemsAfterOrderWrite(benchmark::State& state) {
  time_after_write(state, "INSERT OR IGNORE INTO orders (id, order_number) VALUES ('bench-order', 'B-1')",
                   "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, "
                   "total_price) VALUES ('bench-line-' || ?1 || '-' || lower(hex(randomblob(8))), 'bench-order', 'bench-1', 'Bench', 1, 100, 5, 100)",
                   false);
}
BENCHMARK(BM_GetMenuItemsAfterOrderWrite)->Unit(benchmark::kMillisecond);

void BM_GetMenuItemsAfterSettingsChange(benchmark::State& state) {
  time_after_write(state, nullptr, "UPDATE settings SET updated_at = ?1 WHERE id = 1", false);
}
BENCHMARK(BM_GetMenuItemsAfterSettingsChange)->Unit(benchmark::kMillisecond);

void BM_GetMenuItemsAfterMenuChange(benchmark::State& state) {
  time_after_write(state, nullptr, "UPDATE menu_items SET price = 100 + ?1 / 100.0 WHERE id = 'bench-1'", true);
}
BENCHMARK(BM_GetMenuItemsAfterMenuChange)->Unit(benchmark::kMillisecond);

void BM_SearchMenuItems(benchmark::State& state) {
  time_command(state, "search_menu_items", R"({"token":")" + menu_db().token + R"(","query":"tikka"})", 50);
}
BENCHMARK(BM_SearchMenuItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
