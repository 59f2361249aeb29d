// The cost of a command's road inside the process: matching the name,
// reading the arguments, replying. The trip through the browser host is
// measured by bench/bench-host.sh (make bench-host).

#include <future>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "commands/dispatch/command_table.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "json/reader.hpp"

namespace tavolyn::commands {
namespace {

json::Value arguments(std::string_view text) {
  auto v = *json::parse(text);
  json::merge_keys(v);
  return v;
}

void BM_FindCommand(benchmark::State& state) {
  const std::string_view names[] = {"login", "get_orders_nope", "get_consolidated_previous_business_date",
                                    "update_kot_status", "create_order"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(find_command(names[i++ % std::size(names)]));
}
BENCHMARK(BM_FindCommand);

// A synchronous command without arguments, dispatched on this thread.
void BM_DispatchSyncCommand(benchmark::State& state) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, CommandContext{});
  std::size_t bytes = 0;
  for (auto _ : state) {
    dispatch_command(runtime, Invocation{"get_permissions", json::Value(json::Object{}),
                                         ReplyChannel([&](bool, std::string j) { bytes += j.size(); })});
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DispatchSyncCommand);

// The same with an argument record to read (the object form of CreateOrderInput).
void BM_DispatchWithRecord(benchmark::State& state) {
  boost::asio::io_context io;
  CommandRuntime runtime(io, CommandContext{});
  json::Value args = arguments(
      R"({"token":"0123456789abcdef","input":{"orderType":"dine_in","tableNumber":"T4","customerName":"A",
          "customerPhone":"9876543210","loyaltyPointsToRedeem":10,"source":"pos"}})");
  for (auto _ : state) {
    // create_order is a task; its handler runs here to measure the reading alone.
    const CommandRow* row = find_command("create_order");
    row->handler(runtime, Invocation{"create_order", args, ReplyChannel([](bool, std::string) {})});
  }
}
BENCHMARK(BM_DispatchWithRecord);

// A whole round trip as a window host makes it: delivered to the event loop
// from another thread, answered back to the caller.
void BM_DeliverRoundTrip(benchmark::State& state) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread loop([&] { io.run(); });
  CommandRuntime runtime(io, CommandContext{});
  for (auto _ : state) {
    std::promise<void> done;
    runtime.deliver(Invocation{"get_permissions", json::Value(json::Object{}),
                               ReplyChannel([&](bool, std::string) { done.set_value(); })});
    done.get_future().wait();
  }
  work.reset();
  io.stop();
  loop.join();
}
BENCHMARK(BM_DeliverRoundTrip)->UseRealTime();

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
