// A client's full-history pull of a busy restaurant's year (year_of_orders.hpp:
// 100,375 orders with their lines, tax rows, KOTs and payments) from the
// primary's real web server over loopback, and the client's import of it.
//
// BM_PullYearHeld builds the answer as the pull route once did, the whole
// bundle in memory and then its text, for comparison in the same run;
// BM_PullYearOverLoopback is GET /api/sync/pull?mode=full as the route
// answers it now, the body read in 64 KB pieces and dropped, so that what
// the process adds is the primary's (goal: peak_mb <= 150, whatever the
// history). BM_ImportPulledYear is the client's side of the same pull: the
// body read into a bundle and imported in slices on a fresh database (goal:
// <= 10 s). Counters: "mb" the body, "peak_mb" what one run adds to the
// process at its peak (measured once before the timed runs).
// BM_FirstReportsAfterImport is what the client's owner meets next: the
// sales report and GSTR-1 over the whole year, each read once right after
// the import (goal: each <= 100 ms; counters in ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>


#include "commands/auth/session.hpp"
#include "commands/kit/context.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/reports/sales_commands.hpp"
#include "commands/reports/tax_commands.hpp"
#include "db/init.hpp"
#include "bench_database.hpp"
#include "loopback_pull.hpp"
#include "loopback_server.hpp"
#include "peak_memory.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/import.hpp"
#include "web_server/server.hpp"
#include "web_server/state.hpp"
#include "year_of_orders.hpp"

namespace {

using namespace tavolyn;
namespace fs = std::filesystem;

constexpr const char* kToken = "3c9e1f0a7b2d4e6f8a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f";
constexpr std::size_t kOrders = commands::kDays * commands::kOrdersPerDay;

using commands::bench_failed;

std::shared_ptr<db::Database> open_database(const fs::path& dir) {
  fs::create_directories(dir);
  auto opened = db::init_database(dir / "pos.db");
  if (!opened) bench_failed("init_database: " + opened.error().text());
  return *opened;
}

using bench::PullAnswer;

// The pulling terminal's own credential, issued once the year is seeded.
std::string& credential() {
  static std::string secret;
  return secret;
}

PullAnswer pull(std::uint16_t port, bool keep_body) { return bench::pull_full_history(port, credential(), keep_body); }

struct Year {
  fs::path dir = fs::temp_directory_path() / ("tavolyn-bench-lan-pull-" + std::to_string(::getpid()));
  std::shared_ptr<db::Database> primary;
  std::unique_ptr<web::WebServer> server;
  std::string body;  // the pull's answer, for the import
  int clients = 0;

  Year() {
    ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench1234", 1);
    ::setenv("TAVOLYN_DEMO_PINS", "1357,2468,3579,4680,5791,6802", 1);
    primary = open_database(dir / "primary");
    {
      auto lock = primary->lock();
      if (!lock) bench_failed("lock: " + lock.error());
      if (auto seeded = commands::seed_year_of_orders(**lock); !seeded) bench_failed("seed: " + seeded.error().text());
      if (auto seeded = commands::seed_year_of_kots_and_payments(**lock); !seeded) {
        bench_failed("seed kitchen: " + seeded.error().text());
      }
      credential() = bench::joined_terminal_credential(**lock);
      if (credential().empty()) bench_failed("no credential for the pulling terminal");
    }
    auto state = std::make_shared<web::WebServerState>();
    state->db = primary;
    state->sync_token = kToken;
    server = bench::start_loopback_server(state);
    PullAnswer first = pull(server->port(), true);
    if (first.status != 200) bench_failed("the pull failed: " + std::to_string(first.status) + " " + first.failure);
    body = std::move(first.body);
    auto bundle = sync::full_sync::read_full_sync_bundle(body);
    if (!bundle) bench_failed("the pull's bundle does not read: " + bundle.error());
    if (bundle->orders.size() != kOrders || bundle->order_items.size() != 3 * kOrders ||
        bundle->kot_items.size() != 3 * kOrders || bundle->payments.size() != kOrders) {
      bench_failed("the pull does not hold the whole year");
    }
  }
  ~Year() {
    server.reset();
    primary.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::shared_ptr<db::Database> fresh_client() { return open_database(dir / ("client-" + std::to_string(++clients))); }
};

Year& year() {
  static Year y;
  return y;
}

double mb(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_PullYearHeld(benchmark::State& state) {
  std::size_t bytes = 0;
  auto held = [&] {
    return year().primary->read([&](db::Connection& conn) -> Result<std::string> {
      auto bundle = TRY(sync::full_sync::export_full_sync_bundle(
          conn, "T1", sync::full_sync::ExportMode{true, std::nullopt, std::chrono::system_clock::now()}));
      return sync::full_sync::serialize_full_sync_bundle(bundle);
    });
  };
  const double peak = bench::added_peak_mb([&] {
    auto text = held();
    if (!text) bench_failed("the export failed: " + text.error());
    bytes = text->size();
  });
  for (auto _ : state) {
    auto text = held();
    if (!text) return state.SkipWithError("the export failed");
    benchmark::DoNotOptimize(text);
  }
  state.counters["mb"] = mb(bytes);
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_PullYearHeld)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PullYearOverLoopback(benchmark::State& state) {
  const std::uint16_t port = year().server->port();
  PullAnswer first;
  const double peak = bench::added_peak_mb([&] { first = pull(port, false); });
  if (first.status != 200) return state.SkipWithError(("the pull failed: " + first.failure).c_str());
  if (first.bytes != year().body.size()) return state.SkipWithError("the pull's size changed between pulls");
  for (auto _ : state) {
    PullAnswer answer = pull(port, false);
    if (answer.status != 200) return state.SkipWithError(("the pull failed: " + answer.failure).c_str());
  }
  state.SetLabel("goal: peak_mb <= 150");
  state.counters["mb"] = mb(first.bytes);
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_PullYearOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The client's side: the answer read into a bundle and imported in slices,
// its days' report figures kept as the program's pull keeps them.
Result<sync::full_sync::ImportStats> import_pulled(db::Database& client, const std::string& body) {
  auto bundle = TRY(sync::full_sync::read_full_sync_bundle(body));
  sync::full_sync::SlicedImport sliced;
  sliced.keep_history = reports::keep_imported_history_logged;
  return sync::full_sync::import_bundle_in_slices(client, bundle, sliced);
}

bool imported_the_year(benchmark::State& state, const Result<sync::full_sync::ImportStats>& stats) {
  if (!stats) {
    state.SkipWithError(("the import failed: " + stats.error()).c_str());
    return false;
  }
  if (stats->orders != kOrders || stats->order_items != 3 * kOrders || stats->payments != kOrders) {
    state.SkipWithError("the import did not apply the whole year");
    return false;
  }
  return true;
}

void BM_ImportPulledYear(benchmark::State& state) {
  const std::string& body = year().body;
  double peak = 0;
  {
    auto client = year().fresh_client();
    Result<sync::full_sync::ImportStats> stats = err(std::string("not run"));
    peak = bench::added_peak_mb([&] { stats = import_pulled(*client, body); });
    if (!imported_the_year(state, stats)) return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto client = year().fresh_client();
    state.ResumeTiming();
    auto stats = import_pulled(*client, body);
    if (!imported_the_year(state, stats)) return;
  }
  state.SetLabel("goal: <= 10 s");
  state.counters["mb"] = mb(body.size());
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_ImportPulledYear)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FirstReportsAfterImport(benchmark::State& state) {
  const std::string& body = year().body;
  std::vector<double> imports, sales, gstr1;
  for (auto _ : state) {
    state.PauseTiming();
    commands::CommandContext context;
    context.db = year().fresh_client();
    std::string token;
    {
      auto lock = context.db->lock();
      if (!lock) return state.SkipWithError("the client's lock failed");
      auto session = auth::create_session(**lock, context.services, "user_default_owner", "owner",
                                                    std::nullopt);
      if (!session) return state.SkipWithError(("create_session: " + session.error()).c_str());
      token = session->token;
    }
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    if (!imported_the_year(state, import_pulled(*context.db, body))) return;
    imports.push_back(ms_since(started));
    state.PauseTiming();
    auto range = context.db->read([](db::Connection& conn) -> Result<std::pair<std::string, std::string>> {
      auto first = conn.query_one<std::string>("SELECT MIN(business_date) FROM orders");
      auto last = conn.query_one<std::string>("SELECT MAX(business_date) FROM orders");
      if (!first || !last) return err(std::string("no imported year"));
      return std::pair{*first, *last};
    });
    if (!range) return state.SkipWithError(range.error().c_str());
    state.ResumeTiming();
    started = std::chrono::steady_clock::now();
    auto report = reports::get_sales_report_command(context, {token, range->first, range->second, {}});
    sales.push_back(ms_since(started));
    if (!report || report->daily_breakdown.size() != commands::kDays || report->completed_orders <= 0) {
      return state.SkipWithError("the sales report did not answer the imported year");
    }
    started = std::chrono::steady_clock::now();
    auto gst = reports::get_gstr1_data_command(context, {token, range->first, range->second});
    gstr1.push_back(ms_since(started));
    if (!gst || gst->total_invoices <= 0 || gst->hsn.empty()) {
      return state.SkipWithError("GSTR-1 did not answer the imported year");
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.SetLabel("goal: each first read <= 100 ms");
  state.counters["import_ms"] = median(imports);
  state.counters["sales_first_ms"] = median(sales);
  state.counters["gstr1_first_ms"] = median(gstr1);
}
BENCHMARK(BM_FirstReportsAfterImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
