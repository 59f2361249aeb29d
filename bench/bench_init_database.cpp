// init_database on a new file (schema, seeds, twelve bcrypt hashes) and on an
// up-to-date file (every step a lookup).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "db/init.hpp"

namespace {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavolyn-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void set_demo_credentials() {
  ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
  ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench5678", 1);
  ::setenv("TAVOLYN_DEMO_PINS", "2580,3691,4702,5813,6924,7035", 1);
}

void BM_InitDatabaseNewFile(benchmark::State& state) {
  set_demo_credentials();
  auto dir = make_temp_dir();
  if (auto db = tavolyn::db::init_database(dir / "check.db"); !db) {
    std::filesystem::remove_all(dir);
    return state.SkipWithError(db.error().text().c_str());
  }
  int n = 0;
  for (auto _ : state) {
    auto path = dir / ("pos-" + std::to_string(n++) + ".db");
    auto db = tavolyn::db::init_database(path);
    if (!db) state.SkipWithError(db.error().text().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InitDatabaseNewFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InitDatabaseUpToDate(benchmark::State& state) {
  set_demo_credentials();
  auto dir = make_temp_dir();
  auto path = dir / "pos.db";
  if (auto db = tavolyn::db::init_database(path); !db) {
    std::filesystem::remove_all(dir);
    return state.SkipWithError(db.error().text().c_str());
  }
  for (auto _ : state) {
    auto db = tavolyn::db::init_database(path);
    if (!db) state.SkipWithError(db.error().text().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InitDatabaseUpToDate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
