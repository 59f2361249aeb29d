// The cost of a command's road inside the process: matching the name,
// reading the arguments, locking and checking the session, running the body,
// replying; on a real database with a live session. The trip through the
// browser host is measured by bench/bench-host.sh (make bench-host).

#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "bench_database.hpp"
#include "commands/dispatch/command_table.hpp"
#include "commands/dispatch/dispatcher.hpp"

namespace tavolyn::commands {
namespace {

BenchDatabase& bench_db() {
  static BenchDatabase instance("dispatch");
  return instance;
}

// Runs `name` once and stops the benchmark unless it succeeds.
bool succeeds(benchmark::State& state, CommandRuntime& runtime, const char* name, const json::Value& args) {
  bool ok = false;
  std::string reply;
  dispatch_command(runtime, Invocation{name, args, ReplyChannel([&](bool good, std::string j) {
                                         ok = good;
                                         reply = std::move(j);
                                       })});
  if (!ok) state.SkipWithError((std::string(name) + " failed: " + reply).c_str());
  return ok;
}

void BM_FindCommand(benchmark::State& state) {
  const std::string_view names[] = {"login", "get_orders_nope", "get_consolidated_previous_business_date",
                                    "update_kot_status", "create_order"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(find_command(names[i++ % std::size(names)]));
}
BENCHMARK(BM_FindCommand);

// A synchronous read with a session check, dispatched on this thread.
void BM_DispatchSyncCommand(benchmark::State& state) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, bench_db().context, 1);
  json::Value args = bench_arguments(R"({"token":")" + bench_db().token + "\"}");
  if (!succeeds(state, runtime, "get_permissions", args)) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    dispatch_command(runtime,
                     Invocation{"get_permissions", args, ReplyChannel([&](bool, std::string j) { bytes += j.size(); })});
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DispatchSyncCommand);

// A write with an argument record to read: the profile update, its audit
// entry and the read-back of the user.
void BM_DispatchWithRecord(benchmark::State& state) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, bench_db().context, 1);
  json::Value args = bench_arguments(R"({"token":")" + bench_db().token +
                               R"(","input":{"displayName":"Bench Owner","email":"owner@example.in",)"
                               R"("alertSoundEnabled":true}})");
  if (!succeeds(state, runtime, "update_own_profile", args)) return;
  for (auto _ : state) {
    dispatch_command(runtime, Invocation{"update_own_profile", args, ReplyChannel([](bool, std::string) {})});
  }
}
BENCHMARK(BM_DispatchWithRecord);

// A whole round trip as a window host makes it: delivered from this thread
// to the caller's lane on the command pool, answered back.
void BM_DeliverRoundTrip(benchmark::State& state) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, bench_db().context, 2);
  json::Value args = bench_arguments(R"({"token":")" + bench_db().token + "\"}");
  if (!succeeds(state, runtime, "get_permissions", args)) return;
  for (auto _ : state) {
    std::promise<void> done;
    runtime.deliver(
        Invocation{"get_permissions", args, ReplyChannel([&](bool, std::string) { done.set_value(); })}, 1);
    done.get_future().wait();
  }
}
BENCHMARK(BM_DeliverRoundTrip)->UseRealTime();

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
