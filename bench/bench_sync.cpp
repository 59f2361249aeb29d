// Sync messages: writing and reading a kot_created of 40 lines and a
// heartbeat (time per message), and the offline queue's enqueue rate (rows/s
// into a WAL file on the temporary folder's disk).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sync/offline_queue.hpp"

namespace {

using namespace tavolyn::sync;

// Creates the folder and returns its path; the caller has to remove it. mkdtemp writes the chosen
// name over the six X's in place, so the pattern is a mutable string and holds the real path
// afterwards.
std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavolyn-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

SyncMessage kot_created_40() {
  tavolyn::models::Kot kot;
  kot.id = "3f2a9c4e-7b1d-4e0a-9c55-0d6e2b8a41f7";
  kot.order_id = "8c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e";
  kot.kot_number = "KOT-0042";
  kot.station = "tandoor";
  kot.status = "pending";
  kot.priority = "normal";
  kot.terminal_id = "T2";
  kot.created_at = "2025-03-01T18:45:07.120+05:30";
  kot.table_number = "12";
  for (int i = 0; i < 40; ++i) {
    tavolyn::models::KotItem item;
    item.id = "line-" + std::to_string(i) + "-5c6d-4e7f-8a9b-0c1d2e3f4a5b";
    item.kot_id = kot.id;
    item.order_item_id = "item-" + std::to_string(i) + "-5c6d-4e7f-8a9b-0c1d2e3f4a5b";
    item.item_name = "Butter Chicken (Half)";
    item.variant_name = "Boneless";
    item.quantity = 1 + i % 3;
    item.notes = i % 4 == 0 ? std::optional<std::string>("less spicy") : std::nullopt;
    item.status = "pending";
    item.allergens = std::vector<std::string>{"dairy", "nuts"};
    item.created_at = kot.created_at;
    kot.items.push_back(std::move(item));
  }
  // The order id and table number are spelled out again because kot has already been moved from
  // when these arguments are evaluated.
  return new_sync_message("T2", KotCreatedEvent{std::move(kot), "8c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e", "12"});
}

SyncMessage heartbeat() {
  return new_sync_message("T1", HeartbeatEvent{"T1", tavolyn::db::TerminalRole::Primary, 12345, 3, 0});
}

// Checks that the message survives a round trip before anything is timed.
bool round_trips(benchmark::State& state, const SyncMessage& m) {
  std::string text = serialize_sync_message(m);
  auto back = deserialize_sync_message(text);
  // Comparing the two texts covers the nested items without a field-by-field comparison of the
  // messages.
  if (!back || serialize_sync_message(*back) != text) {
    state.SkipWithError("the message does not read back as written");
    return false;
  }
  return true;
}

void write_bench(benchmark::State& state, const SyncMessage& m) {
  if (!round_trips(state, m)) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = serialize_sync_message(m);
    // The same message is written each time, so the last size stands for the whole run.
    bytes = text.size();
    // Keeps the compiler from discarding a string that nothing else reads.
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations());
}

void read_bench(benchmark::State& state, const SyncMessage& m) {
  if (!round_trips(state, m)) return;
  // Written once, ahead of the loop, so that only the parsing is timed.
  const std::string text = serialize_sync_message(m);
  for (auto _ : state) {
    auto back = deserialize_sync_message(text);
    if (!back) state.SkipWithError(back.error().c_str());
    benchmark::DoNotOptimize(back);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.SetItemsProcessed(state.iterations());
}

// The message is built before the loop starts and, as a temporary bound to a reference, lives
// until write_bench returns.
void BM_WriteKotCreated40Lines(benchmark::State& state) { write_bench(state, kot_created_40()); }
void BM_ReadKotCreated40Lines(benchmark::State& state) { read_bench(state, kot_created_40()); }
void BM_WriteHeartbeat(benchmark::State& state) { write_bench(state, heartbeat()); }
void BM_ReadHeartbeat(benchmark::State& state) { read_bench(state, heartbeat()); }
BENCHMARK(BM_WriteKotCreated40Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadKotCreated40Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteHeartbeat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadHeartbeat)->Unit(benchmark::kMicrosecond);

// One message at a time handed to the queue, as the send path hands them;
// its writer stores what waits in one transaction. Wall time.
void BM_EnqueueOrderUpdated(benchmark::State& state) {
  auto dir = make_temp_dir();
  {
    // The queue lives in this inner block so that it is destroyed before the folder holding its
    // database is removed.
    auto queue = new_offline_queue(dir / "queue.db");
    if (!queue) {
      state.SkipWithError(queue.error().c_str());
      // This return skips the removal at the end of the function, so the folder is removed here.
      std::filesystem::remove_all(dir);
      return;
    }
    SyncMessage m = new_sync_message("T2", OrderUpdatedEvent{"order-1", {"items", "totals"}, {}, {}, {}});
    (*queue)->enqueue_sync_message(m);
    if ((*queue)->count() != 1) {
      state.SkipWithError("the enqueued message was not stored");
    } else {
      // Counts the timed messages only. The one stored beforehand makes the expected total n + 1:
      // 1001 after 1000 iterations, if the cap allows that many.
      std::uint64_t n = 0;
      for (auto _ : state) {
        // Gives each message its own id, as the final count expects one stored row per call.
        m.message_id = "bench-" + std::to_string(++n);
        (*queue)->enqueue_sync_message(m);
      }
      // The queue keeps its newest kQueueSizeCap messages: a run of more
      // than that keeps as many.
      if ((*queue)->count() != std::min<std::uint64_t>(n + 1, kQueueSizeCap)) {
        state.SkipWithError("not every message was stored");
      }
      state.SetItemsProcessed(state.iterations());
    }
  }
  std::filesystem::remove_all(dir);
}
// The rate is taken from elapsed time because the calling thread's CPU time would leave out any
// waiting for the disk.
BENCHMARK(BM_EnqueueOrderUpdated)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
