#pragma once
// What the in-process command benchmarks share: a new database in a folder
// of its own, with the demonstration accounts and a live session of its
// owner, and a call's arguments as the dispatcher receives them.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "commands/auth/session.hpp"
#include "commands/kit/context.hpp"
#include "db/init.hpp"
#include "db/statistics.hpp"
#include "json/reader.hpp"

namespace tavolyn::commands {

[[noreturn]] inline void bench_failed(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

// A restaurant's file has only the planner statistics that the program
// gathers itself (at the next opening, or the host's next look): a year
// seeded behind the program's back gets them the same way, never a full
// ANALYZE, so that its plans are the ones a restaurant meets.
inline void gather_statistics_as_the_program_does(db::Connection& conn) {
  if (auto r = db::gather_needed_statistics(conn); !r) bench_failed("statistics: " + r.error().text());
}

struct BenchDatabase {
  // `name` tells the folders of different benchmarks apart.
  explicit BenchDatabase(const std::string& name) {
    dir = std::filesystem::temp_directory_path() / ("tavolyn-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_PINS", "1357,2468,3579,4680,5791,6802", 1);
    auto opened = db::init_database(dir / "pos.db");
    if (!opened) bench_failed("init_database: " + opened.error().text());
    context.db = *opened;
    auto conn = context.db->lock();
    auto session = auth::create_session(**conn, context.services, "user_default_owner", "owner", std::nullopt);
    if (!session) bench_failed("create_session: " + session.error());
    token = session->token;
  }
  ~BenchDatabase() { std::filesystem::remove_all(dir); }
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  std::filesystem::path dir;
  CommandContext context;
  std::string token;
};

// Removes `dir` when the program ends. A kept year's database is half a gigabyte:
// one left behind by every run soon fills the disk.
inline void remove_at_exit(std::filesystem::path dir) {
  // Made before the handler is registered, so the handler runs while it still stands.
  static std::vector<std::filesystem::path> dirs;
  if (dirs.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ignored);
    });
  }
  dirs.push_back(std::move(dir));
}

// The program's one database, seeded by `seed` under the lock at the first
// call; kept for the whole run (never destroyed while benchmarks may use it),
// its files removed at the end.
template <class Seed>
BenchDatabase& seeded_bench_database(const std::string& name, Seed seed) {
  static BenchDatabase* made = [&] {
    auto* db = new BenchDatabase(name);
    remove_at_exit(db->dir);
    auto conn = db->context.db->lock();
    seed(**conn);
    return db;
  }();
  return *made;
}

// Single calls' times in microseconds, as the counters p50_us and p99_us.
inline void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Times each call of `call` on its own, as the counters of report_percentiles.
template <class Call>
void time_calls(benchmark::State& state, Call&& call) {
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto result = call();
    benchmark::DoNotOptimize(result);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// Steps `stmt` to its end reading every column of every row by position, as
// a floor for what reading records adds; gives the number of rows and
// leaves the statement reset.
inline std::size_t step_reading_every_column(sqlite3_stmt* stmt) {
  std::size_t rows = 0, seen = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: seen += static_cast<std::size_t>(sqlite3_column_int64(stmt, c) & 1); break;
        case SQLITE_FLOAT: seen += sqlite3_column_double(stmt, c) > 0; break;
        case SQLITE_TEXT:
          benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
          seen += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
          break;
        default: break;
      }
    }
  }
  sqlite3_reset(stmt);
  benchmark::DoNotOptimize(seen);
  return rows;
}

// A list and its lines as a route reads them on the read pool: `list_sql`
// stepped to its end, then `lines_sql` for each of its rows, bound to the
// row's first column; each text prepared once per connection as the program
// prepares it, every column of the lines read.
struct ListAndLines {
  std::size_t rows = 0;
  std::size_t lines = 0;
};
inline Result<ListAndLines> read_list_and_lines(db::Database& db, const std::string& list_sql,
                                                const std::string& lines_sql) {
  return db.read([&](db::Connection& conn) -> Result<ListAndLines> {
    auto list = conn.prepare_cached(list_sql);
    auto lines = conn.prepare_cached(lines_sql);
    if (!list || !lines) return err(std::string("prepare: ") + sqlite3_errmsg(conn.raw()));
    std::vector<std::string> ids;
    while (sqlite3_step(list->raw()) == SQLITE_ROW) {
      ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list->raw(), 0)));
    }
    sqlite3_reset(list->raw());
    ListAndLines out{ids.size(), 0};
    for (const auto& id : ids) {
      sqlite3_bind_text(lines->raw(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
      out.lines += step_reading_every_column(lines->raw());
    }
    return out;
  });
}

// A call's arguments from their JSON text, keys merged as the dispatcher reads them.
inline json::Value bench_arguments(std::string_view text) {
  auto v = *json::parse(text);
  json::merge_keys(v);
  return v;
}

}  // namespace tavolyn::commands
