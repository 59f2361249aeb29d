// The billing screen's menu reads inside the process on a 5,000-item menu:
// get_menu_items (every available item) and search_menu_items (a type-ahead
// query) dispatched as a window's calls are, with a live session; p50 and p99
// of the single calls besides the mean. The trip through the browser host is
// measured by bench/bench-menu-host.sh (make bench-menu-host).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "commands/auth/session.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "db/init.hpp"
#include "json/reader.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kItems = 5000;

// The sample menu plus generated items up to kItems, as bench-menu-host.sh makes it.
constexpr const char* kSeed = R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000 - (SELECT COUNT(*) FROM menu_items))
INSERT INTO menu_items (id, category_id, name, short_name, description, price, tax_rate, is_veg, station,
                        display_order, contains_dairy, hsn_code, created_at, updated_at)
SELECT 'bench-' || i, 'cat-' || (1 + i % 6),
       printf('%s %04d', CASE i % 8 WHEN 0 THEN 'Paneer Tikka' WHEN 1 THEN 'Dal Makhani' WHEN 2 THEN 'Butter Naan'
         WHEN 3 THEN 'Chicken Biryani' WHEN 4 THEN 'Mango Lassi' WHEN 5 THEN 'Seekh Kebab' WHEN 6 THEN 'Veg Curry'
         ELSE 'Tandoori Roti' END, i),
       printf('IT%04d', i), 'A generated dish for timing the menu', 50 + i % 400, 5.0, i % 3 != 0,
       CASE i % 5 WHEN 0 THEN 'bar' WHEN 1 THEN 'tandoor' ELSE 'kitchen' END, i % 40, i % 2, '9963',
       '2025-01-01 10:00:00', '2025-01-01 10:00:00'
FROM n;
UPDATE menu_items SET is_available = 0 WHERE id IN ('bench-7', 'bench-77', 'bench-777');
)";

[[noreturn]] void fail(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

struct MenuDatabase {
  MenuDatabase() {
    dir = std::filesystem::temp_directory_path() / ("tavolyn-bench-menu-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_PINS", "1357,2468,3579,4680,5791,6802", 1);
    auto opened = db::init_database(dir / "pos.db");
    if (!opened) fail("init_database: " + opened.error().text());
    context.db = *opened;
    auto conn = context.db->lock();
    if (auto seeded = (*conn)->execute_batch(kSeed); !seeded) fail("seed: " + seeded.error().text());
    auto session = auth::create_session(**conn, context.services, "user_default_owner", "owner", std::nullopt);
    if (!session) fail("create_session: " + session.error());
    token = session->token;
  }
  ~MenuDatabase() { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  CommandContext context;
  std::string token;
};

MenuDatabase& menu_db() {
  static MenuDatabase instance;
  return instance;
}

json::Value arguments(const std::string& text) {
  auto v = *json::parse(text);
  json::merge_keys(v);
  return v;
}

// Times `name` call by call after one call that must answer `expected_items` records.
void time_command(benchmark::State& state, const char* name, const std::string& args_text,
                  std::size_t expected_items) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, menu_db().context, 1);
  json::Value args = arguments(args_text);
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
