// The full-history export of a busy restaurant's year: 100,375 orders, each
// with three lines, two tax rows, one KOT of three lines and one payment.
// Times the export as the pull runs it (one connection held for the whole
// run), the export with its JSON text, and for comparison the bare stepping
// of the same rows; "peak_mb" is what one export adds to the process at its
// peak.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "db/init.hpp"
#include "peak_memory.hpp"
#include "sync/full_sync/export.hpp"
#include "year_of_orders.hpp"

namespace {

using namespace tavolyn;
using namespace tavolyn::sync::full_sync;

[[noreturn]] void bench_failed(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

constexpr std::size_t kOrders = commands::kDays * commands::kOrdersPerDay;

struct Year {
  std::filesystem::path dir;
  std::shared_ptr<db::Database> db;
  std::optional<db::LockedConnection> locked;

  Year() {
    dir = std::filesystem::temp_directory_path() / ("tavolyn-bench-full-sync-export-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_PINS", "1357,2468,3579,4680,5791,6802", 1);
    auto opened = db::init_database(dir / "pos.db");
    if (!opened) bench_failed("init_database: " + opened.error().text());
    db = *opened;
    auto lock = db->lock();
    if (!lock) bench_failed("lock: " + lock.error());
    locked.emplace(std::move(lock).value());
    db::Connection& conn = locked->connection();
    if (auto seeded = commands::seed_year_of_orders(conn); !seeded) bench_failed("seed: " + seeded.error().text());
    auto kitchen = commands::seed_year_of_kots_and_payments(conn);
    if (!kitchen) bench_failed("seed kitchen: " + kitchen.error().text());
  }
  ~Year() {
    locked.reset();
    db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  db::Connection& conn() { return locked->connection(); }
};

Year& year() {
  static Year y;
  return y;
}

// The export must hold the whole year before anything is timed.
bool exports_the_year(benchmark::State& state) {
  auto b = export_full_sync_bundle(year().conn(), "T1", true, std::nullopt);
  if (!b.ok()) {
    state.SkipWithError(("the export failed: " + b.error()).c_str());
    return false;
  }
  if (b->orders.size() != kOrders || b->order_items.size() != 3 * kOrders || b->kots.size() != kOrders ||
      b->kot_items.size() != 3 * kOrders || b->payments.size() != kOrders ||
      b->order_tax_breakdowns.size() != 2 * kOrders) {
    state.SkipWithError("the export does not hold the whole year");
    return false;
  }
  return true;
}

void BM_ExportFullHistoryYear(benchmark::State& state) {
  if (!exports_the_year(state)) return;
  const double peak = bench::added_peak_mb([] {
    auto b = export_full_sync_bundle(year().conn(), "T1", true, std::nullopt);
    benchmark::DoNotOptimize(b);
  });
  for (auto _ : state) {
    auto b = export_full_sync_bundle(year().conn(), "T1", true, std::nullopt);
    if (!b.ok()) state.SkipWithError("the export failed");
    benchmark::DoNotOptimize(b);
  }
  state.counters["peak_mb"] = peak;
}

void BM_PullFullHistoryYear(benchmark::State& state) {
  if (!exports_the_year(state)) return;
  std::size_t bytes = 0;
  const double peak = bench::added_peak_mb([&] {
    auto b = export_full_sync_bundle(year().conn(), "T1", true, std::nullopt);
    std::string text = serialize_full_sync_bundle(*b);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  });
  for (auto _ : state) {
    auto b = export_full_sync_bundle(year().conn(), "T1", true, std::nullopt);
    if (!b.ok()) state.SkipWithError("the export failed");
    std::string text = serialize_full_sync_bundle(*b);
    benchmark::DoNotOptimize(text);
  }
  state.counters["mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_mb"] = peak;
}

// The floor under any export: every column of the same rows stepped and
// touched, nothing kept.
void BM_RawSelectYear(benchmark::State& state) {
  if (!exports_the_year(state)) return;
  static const char* kTables[] = {"orders", "order_items", "kots", "kot_items", "payments", "order_tax_breakdown"};
  for (auto _ : state) {
    std::size_t rows = 0;
    for (const char* table : kTables) {
      auto stmt = year().conn().prepare(std::string("SELECT * FROM ") + table);
      if (!stmt) state.SkipWithError("prepare failed");
      while (true) {
        auto more = stmt->step();
        if (!more || !*more) break;
        auto row = stmt->row();
        for (int i = 0; i < row.column_count(); ++i) benchmark::DoNotOptimize(row.value(i));
        ++rows;
      }
    }
    benchmark::DoNotOptimize(rows);
  }
}

}  // namespace

BENCHMARK(BM_ExportFullHistoryYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PullFullHistoryYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawSelectYear)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
