// get_settings on a real database with a real session, against the raw cost
// of the statements it runs. The raw figure steps the very statements one call
// runs on the connections it ran them on (recorded through SQLite's trace),
// each prepared once, reading every column; the command's body reads on the
// connection the database lends reads, checks the session and reads the
// record through the connection's statement cache. The
// trip through the browser host is in bench/bench-host.sh (make bench-host).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_replay.hpp"
#include "commands/auth/session.hpp"
#include "commands/settings/commands.hpp"
#include "commands/settings/settings_row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn {
namespace {

struct Fixture {
  std::unique_ptr<testing::TestDatabase> t = testing::open_fresh_database();
  commands::CommandContext context;
  std::string token;

  Fixture() {
    context.db = t->db;
    auto conn = t->db->lock();
    token = auth::create_session(**conn, context.services, "user_default_owner", "owner", std::nullopt)->token;
  }
  Result<models::Settings> get_settings() { return settings::get_settings_command(context, {token}); }
};

// The statements one call runs, on the connections it ran them on (a read
// goes to the read pool, or to the shared connection where the file has no
// pool), with their values: a call of a running terminal, after an earlier
// one that kept the role's codes.
bench::RecordedCall statements_of_one_call(Fixture& f) {
  if (!f.get_settings()) return {};
  std::unique_ptr<bench::StatementLog> log;
  {
    auto conn = f.t->db->lock();
    log = std::make_unique<bench::StatementLog>(**conn);
  }
  auto settings = f.get_settings();
  auto conn = f.t->db->lock();
  auto ran = log->take();
  log.reset();
  if (!settings) return {};
  return ran;
}

void BM_GetSettingsQueriesRaw(benchmark::State& state) {
  bench::StatementLog::trace_new_connections();
  Fixture f;
  auto call = statements_of_one_call(f);
  if (call.empty()) return state.SkipWithError("get_settings failed");
  for (auto _ : state) {
    if (auto replayed = bench::replay(*f.t->db, call); !replayed) return state.SkipWithError(replayed.error().c_str());
  }
  state.counters["statements"] = static_cast<double>(call.size());
  state.counters["on_the_pool"] = bench::reads_on_the_pool(call) ? 1 : 0;
}
BENCHMARK(BM_GetSettingsQueriesRaw)->Unit(benchmark::kMicrosecond);

void BM_GetSettingsCommand(benchmark::State& state) {
  Fixture f;
  auto first = f.get_settings();
  if (!first) return state.SkipWithError(first.error().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(f.get_settings());
}
BENCHMARK(BM_GetSettingsCommand)->Unit(benchmark::kMicrosecond);

// The same with the statements of other commands in between (one read of
// each of 60 tables, untimed), as when several screens poll the terminal.
void BM_GetSettingsAmongOtherCommands(benchmark::State& state) {
  Fixture f;
  std::vector<std::string> others;
  {
    auto conn = f.t->db->lock();
    auto tables = (*conn)->query_map("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name LIMIT 60",
                                     [](const db::Row& r) { return r.get<std::string>(0); });
    for (const auto& name : *tables) others.push_back("SELECT COUNT(*) FROM \"" + name + "\"");
  }
  auto first = f.get_settings();
  if (!first) return state.SkipWithError(first.error().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto conn = f.t->db->lock();
      for (const auto& sql : others) benchmark::DoNotOptimize((*conn)->query_one<std::int64_t>(sql));
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.get_settings());
  }
}
BENCHMARK(BM_GetSettingsAmongOtherCommands)->Unit(benchmark::kMicrosecond);

// What a statement cache miss costs for the widest read.
void BM_PrepareSettingsSelect(benchmark::State& state) {
  Fixture f;
  auto conn = f.t->db->lock();
  if (auto s = (*conn)->prepare(settings::settings_select_sql()); !s) return state.SkipWithError(s.error().text().c_str());
  for (auto _ : state) benchmark::DoNotOptimize((*conn)->prepare(settings::settings_select_sql()));
}
BENCHMARK(BM_PrepareSettingsSelect)->Unit(benchmark::kMicrosecond);

// What one operation pays to read the settings it needs, on a held
// connection: the whole record (every column, the get_settings read), the
// payment's projection of four columns through the settings accessor, and
// the same four columns by hand with the positions written in.
void BM_SettingsWholeRecordRead(benchmark::State& state) {
  Fixture f;
  auto conn = f.t->db->lock();
  if (auto s = settings::load_settings(**conn); !s) return state.SkipWithError(s.error().text().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(settings::load_settings(**conn));
}
BENCHMARK(BM_SettingsWholeRecordRead)->Unit(benchmark::kMicrosecond);

void BM_SettingsProjectionRead(benchmark::State& state) {
  Fixture f;
  auto conn = f.t->db->lock();
  if (auto s = models::read_settings<models::PaymentCheckSettings>(**conn); !s) {
    return state.SkipWithError(s.error().text().c_str());
  }
  for (auto _ : state) benchmark::DoNotOptimize(models::read_settings<models::PaymentCheckSettings>(**conn));
}
BENCHMARK(BM_SettingsProjectionRead)->Unit(benchmark::kMicrosecond);

void BM_SettingsProjectionRaw(benchmark::State& state) {
  Fixture f;
  auto conn = f.t->db->lock();
  const std::string sql = models::settings_select<models::PaymentCheckSettings>();
  auto read = [&] {
    return (*conn)->query_row(sql, [](const db::Row& r) -> db::DbResult<models::PaymentCheckSettings> {
      return models::PaymentCheckSettings{TRY(r.get<std::optional<std::int64_t>>(0)),
                                          TRY(r.get<std::optional<std::int64_t>>(1)),
                                          TRY(r.get<std::optional<std::string>>(2)),
                                          TRY(r.get<std::optional<std::int64_t>>(3))};
    });
  };
  if (auto s = read(); !s) return state.SkipWithError(s.error().text().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(read());
}
BENCHMARK(BM_SettingsProjectionRaw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavolyn

BENCHMARK_MAIN();
