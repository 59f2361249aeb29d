#pragma once
// What the benchmarks of the lists a till polls share: a command dispatched
// as the till's window calls it, and the timing of a call on a year beside
// the same call on a new folder, in turn, so that both meet the same load.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "bench_database.hpp"
#include "commands/dispatch/dispatcher.hpp"

namespace tavolyn::commands {

// One command of one folder's till, through the dispatcher (session check,
// body, JSON), with the arguments' JSON given after the token.
class DispatchedCall {
 public:
  DispatchedCall(BenchDatabase& db, std::string command, const std::string& args = "")
      : runtime_(io_, db.context, 1),
        command_(std::move(command)),
        args_(bench_arguments(R"({"token":")" + db.token + "\"" + (args.empty() ? "" : "," + args) + "}")) {}

  // True when the call succeeded; its reply (or its error) in reply(). The
  // last call's outcome is cleared first: a command that replies nothing
  // (none of the name, a reply still to come) never counts as the success
  // before it.
  bool call() {
    ok_ = false;
    reply_.clear();
    const bool found =
        dispatch_command(runtime_, Invocation{command_, args_, ReplyChannel([&](bool good, std::string j) {
                                                ok_ = good;
                                                reply_ = std::move(j);
                                              })});
    return found && ok_;
  }
  const std::string& reply() const { return reply_; }

 private:
  boost::asio::io_context io_;
  CommandRuntime runtime_;
  std::string command_;
  json::Value args_;
  bool ok_ = false;
  std::string reply_;
};

// Times `fresh` (the new folder's call) and `busy` (the year's) call by call
// in turn, each a callable that is true when its call succeeded, as the
// counters new_folder_p50_us, new_folder_p99_us, p50_us, p99_us and
// p50_over_new_folder; a failed call ends the benchmark with `what`.
template <class Fresh, class Busy>
void time_in_turn(benchmark::State& state, Fresh&& fresh, Busy&& busy, const char* what) {
  std::vector<double> fresh_us, busy_us;
  const auto timed = [](auto& call, std::vector<double>& us) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = call();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    return ok;
  };
  for (auto _ : state) {
    if (!timed(fresh, fresh_us) || !timed(busy, busy_us)) {
      state.SkipWithError(what);
      return;
    }
  }
  report_percentiles(state, fresh_us);
  state.counters["new_folder_p50_us"] = state.counters["p50_us"];
  state.counters["new_folder_p99_us"] = state.counters["p99_us"];
  report_percentiles(state, busy_us);
  state.counters["p50_over_new_folder"] = state.counters["p50_us"] / state.counters["new_folder_p50_us"];
}

}  // namespace tavolyn::commands
