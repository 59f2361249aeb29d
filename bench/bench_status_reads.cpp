// The sync badge's reads while the terminal is stuck: another program holds
// pos.db's write lock, and this program's own shared connection is held by a
// write that waits behind it. Timed as the page polls them, through the
// browser host on the program's own connection with its sync manager:
// get_sync_state (every second), get_all_table_locks (every three) and
// get_terminal_config, p50 and p99 of single calls, each checked to answer
// first. Goal: every status read within 100 ms whatever holds the write lock.

#include <benchmark/benchmark.h>

#include "bench_host.hpp"

namespace tavolyn::commands {
namespace {

BenchHost& host() {
  static BenchHost made("status_reads", [](db::Connection&) {}, BenchHost::Sync::program);
  return made;
}

// While it lives: another connection's write transaction on the file, and the
// shared connection held as a write of this program holds it.
class WriteLockHeld {
 public:
  explicit WriteLockHeld(BenchHost& h) {
    auto other = db::Connection::open(h.base.dir / "pos.db");
    if (!other) bench_failed("a second connection: " + other.error().text());
    other_ = std::move(*other);
    if (auto begun = other_.execute_batch("BEGIN IMMEDIATE"); !begun) bench_failed("BEGIN: " + begun.error().text());
    auto locked = h.database().lock();
    if (!locked) bench_failed("the shared connection: " + locked.error());
    shared_.emplace(std::move(*locked));
  }
  ~WriteLockHeld() {
    shared_.reset();
    (void)other_.execute_batch("ROLLBACK");
  }
  WriteLockHeld(const WriteLockHeld&) = delete;
  WriteLockHeld& operator=(const WriteLockHeld&) = delete;

 private:
  db::Connection other_;
  std::optional<db::LockedConnection> shared_;
};

void status_read(benchmark::State& state, const std::string& command, const std::string& answer_holds) {
  auto& h = host();
  (void)h.invoke(command, "");  // the kept connection opens outside the hold
  WriteLockHeld held(h);
  auto call = [&] { return h.invoke(command, ""); };
  auto [status, body] = call();
  if (status != 200 || body.find(answer_holds) == std::string::npos) {
    bench_failed(command + ": " + std::to_string(status) + " " + body);
  }
  time_calls(state, call);
}

void BM_SyncStateWhileTheWriteLockIsHeld(benchmark::State& state) {
  status_read(state, "get_sync_state", R"("terminalId":"T1")");
}
void BM_TableLocksWhileTheWriteLockIsHeld(benchmark::State& state) {
  status_read(state, "get_all_table_locks", "[");
}
void BM_TerminalConfigWhileTheWriteLockIsHeld(benchmark::State& state) {
  status_read(state, "get_terminal_config", R"("terminalId":"T1")");
}

BENCHMARK(BM_SyncStateWhileTheWriteLockIsHeld)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TableLocksWhileTheWriteLockIsHeld)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TerminalConfigWhileTheWriteLockIsHeld)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
