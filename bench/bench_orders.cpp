// The order commands a till calls most, timed through the browser host on a
// database that holds a year of orders (about 100,000, each with its lines
// and tax rows): `create_order`, `add_order_item` and the order lists as the
// page calls them (HTTP request, dispatcher, lock, session check, body,
// the change log's entry, reply), reported as p50 and p99
// of single calls, each beside the raw SQL of the same call; and one
// recalculation of an order's totals on its own, with no host and no session
// around it.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "bench_replay.hpp"
#include "commands/auth/session.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/random.hpp"
#include "db/init.hpp"
#include "records/orders/totals.hpp"
#include "testing/counting_vfs.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::orders {
namespace {

using commands::kDays;
using commands::kOrdersPerDay;

[[noreturn]] void fail(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

void seed_year(db::Connection& conn) {
  auto r = commands::seed_year_of_orders(conn);
  if (!r) fail("seeding: " + r.error().text());
}

// A fresh database with a year of orders, a live session of its owner, and
// the browser host over it, announcing changes as the program does on a
// terminal without a peer: every change in its change log entry, only a
// table's status waiting in queue.db. Every file
// of the run is opened through the counting layer, so that the benchmarks
// can say how often each one is flushed to disk.
commands::BenchHost& host() {
  testing::CountingVfs::install();
  bench::StatementLog::trace_new_connections();
  static commands::BenchHost instance("orders", seed_year, commands::BenchHost::Sync::program);
  return instance;
}

testing::CountingVfs& files() { return testing::CountingVfs::install(); }

std::string field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

// The statements that `call` runs on the host's database, as one recorded call.
template <class Call>
bench::RecordedCall record(commands::BenchHost& h, Call&& call) {
  std::unique_ptr<bench::StatementLog> log;
  {
    auto conn = h.database().lock();
    log = std::make_unique<bench::StatementLog>(**conn);
  }
  auto [status, body] = call();
  if (status != 200) fail("recorded call failed: " + body);
  auto conn = h.database().lock();
  auto ran = log->take();
  log.reset();
  return ran;
}

// Each iteration is one call; its time is the call's, and the counters give
// the median and the 99th percentile of the run.
template <class Call>
void time_calls(benchmark::State& state, Call&& call) {
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = call();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) {
      state.SkipWithError(("call failed: " + body).c_str());
      return;
    }
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  commands::report_percentiles(state, micros);
  state.counters["orders"] = kDays * kOrdersPerDay;
}

// The recorded statements of one call run again on the connection, timed as
// time_calls times the call; `map` gives each replay's text values.
void time_replays(benchmark::State& state, const std::function<bench::RecordedCall*()>& next,
                  const std::function<std::function<std::string(const std::string&)>()>& mapping = {}) {
  auto& h = host();
  std::vector<double> micros;
  for (auto _ : state) {
    bench::RecordedCall* call = next();
    auto map = mapping ? mapping() : std::function<std::string(const std::string&)>{};
    auto start = std::chrono::steady_clock::now();
    auto replayed = bench::replay(h.database(), *call, map);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (!replayed) {
      state.SkipWithError(("replay failed: " + replayed.error()).c_str());
      return;
    }
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  commands::report_percentiles(state, micros);
  state.counters["orders"] = kDays * kOrdersPerDay;
}

// The processor time this process has used so far, over all its threads.
double process_cpu_us() {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(used.ru_utime) + us(used.ru_stime);
}

bool is_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

const char* kCreateArgs = R"("input":{"orderType":"dine_in","tableNumber":"T2","customerName":"Bench"})";

void BM_CreateOrderThroughHost(benchmark::State& state) {
  auto& h = host();
  auto first = h.invoke("create_order", kCreateArgs);
  if (first.first != 200) return state.SkipWithError(("create_order failed: " + first.second).c_str());
  time_calls(state, [&] { return h.invoke("create_order", kCreateArgs); });
}
BENCHMARK(BM_CreateOrderThroughHost)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

std::string add_item_args(const std::string& order, const std::string& key) {
  return R"("orderId":")" + order + R"(","input":{"itemId":"item-1","quantity":2,"addonIds":["addon-1"],)" +
         R"("idempotencyKey":")" + key + "\"}";
}

// The idle figures of the calls through the host, kept for the benchmarks
// that set theirs beside them (the raw transaction, the warm-up); zero until
// BM_AddOrderItemThroughHost has run.
struct IdleLine {
  double p50_us = 0;
  double p99_us = 0;
};
IdleLine& idle_line() {
  static IdleLine figures;
  return figures;
}

// Runs `calls` and counts who copied pos.db's log into the file meanwhile:
// the database's copier, beside the calls, or the commits of the calls
// themselves, which then held the till's write for the copy (goal: none);
// and the most frames the log held after a commit, sampled by a thread of
// its own every millisecond (the log stays bounded: about the copier's
// point, 1,000 frames, and what came in meanwhile).
template <class F>
void count_log_copies(benchmark::State& state, db::Database& db, F&& calls) {
  const auto before = db.log_copies();
  std::atomic<bool> done{false};
  int most = 0;
  std::thread watcher([&] {
    while (!done.load()) {
      most = std::max(most, db.log_frames());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  calls();
  done = true;
  watcher.join();
  const auto after = db.log_copies();
  state.counters["log_copies_by_copier"] = static_cast<double>(after.by_copier - before.by_copier);
  state.counters["log_copies_by_commits"] = static_cast<double>(after.by_commits - before.by_commits);
  state.counters["log_frames_most"] = most;
}

// Lines go onto orders of ten lines at most, as a till fills a bill.
struct TenLineOrders {
  TenLineOrders(commands::BenchHost& host, std::string prefix) : h(host), key_prefix(std::move(prefix)) {}
  // The order the next line goes onto, opened when the last one is full.
  const std::string& order_for_next_line() {
    if (order.empty() || lines == 10) {
      order = field(h.invoke("create_order", kCreateArgs).second, "id");
      lines = 0;
    }
    ++lines;
    return order;
  }
  auto add_to(const std::string& onto) {
    return h.invoke("add_order_item", add_item_args(onto, key_prefix + std::to_string(++key)));
  }
  auto operator()() { return add_to(order_for_next_line()); }

  commands::BenchHost& h;
  std::string key_prefix;
  std::string order;
  int lines = 0, key = 0;
};

// Besides
// the times: how often pos.db and queue.db were flushed to disk per write
// command (the lines and the orders opened for them), the pages pos.db's log
// took per write command and per line alone (its own commit, without the
// order opened for it), the queue's commits per line, and the queue's rows
// and size after the run (never above 5,000).
void BM_AddOrderItemThroughHost(benchmark::State& state) {
  auto& h = host();
  TenLineOrders filler(h, "bench-");
  int orders = 0, added = 0;
  double line_pages = 0;
  auto add = [&] {
    const std::string& order = filler.order_for_next_line();
    if (filler.lines == 1) ++orders;
    ++added;
    const auto before = files().counts(h.base.dir / "pos.db").frames;
    auto reply = filler.add_to(order);
    line_pages += static_cast<double>(files().counts(h.base.dir / "pos.db").frames - before);
    return reply;
  };
  auto first = add();
  if (first.first != 200) return state.SkipWithError(("add_order_item failed: " + first.second).c_str());
  h.queue->flush();
  files().reset();
  orders = added = 0;
  line_pages = 0;
  count_log_copies(state, h.database(), [&] { time_calls(state, add); });
  idle_line() = {state.counters["p50_us"], state.counters["p99_us"]};
  h.queue->flush();
  const auto pos = files().counts(h.base.dir / "pos.db");
  state.counters["pos_pages_per_line"] = line_pages / added;
  const auto queue = files().counts(h.base.dir / "queue.db");
  const double writes = added + orders;
  state.counters["pos_fsyncs_per_write"] = pos.syncs / writes;
  state.counters["pos_pages_per_write"] = pos.frames / writes;
  state.counters["queue_fsyncs_per_write"] = queue.syncs / writes;
  state.counters["queue_commits_per_line"] = static_cast<double>(queue.commits) / added;
  state.counters["queue_rows"] = static_cast<double>(h.queue->count());
  std::error_code ec;
  auto size = std::filesystem::file_size(h.base.dir / "queue.db", ec);
  auto wal = std::filesystem::file_size(h.base.dir / "queue.db-wal", ec);
  state.counters["queue_kb"] = static_cast<double>(size + (ec ? 0 : wal)) / 1024;
}
BENCHMARK(BM_AddOrderItemThroughHost)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The same calls with the change log's capture paused: what the log's entry
// costs a line is the difference to the calls above.
void BM_AddOrderItemThroughHostWithoutItsLogEntry(benchmark::State& state) {
  auto& h = host();
  TenLineOrders add(h, "bench-unlogged-");
  const commands::CaptureOff unlogged(h.database());
  time_calls(state, add);
}
BENCHMARK(BM_AddOrderItemThroughHostWithoutItsLogEntry)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The same lines while the host's refresher keeps a year of report figures
// again (every day unkept, as after an upgrade or a change of the
// tax-inclusive setting): each of its writes holds the connection that the
// lines wait for, so the tail of the calls is what a till feels during the
// warm-up (goal: p99 within three times the idle p99). Stops with the
// refresher's work half done at most; the days it kept are counted. The
// argument is the refresher's days per write (4 was the former batch).
void BM_AddOrderItemDuringFigureWarmUp(benchmark::State& state) {
  auto& h = host();
  const auto days_per_batch = static_cast<std::size_t>(state.range(0));
  state.SetLabel(std::to_string(days_per_batch) + " day(s) per write");
  {
    auto conn = h.database().lock();
    if (!conn || !(*conn)->execute("DELETE FROM report_fresh_days")) {
      return state.SkipWithError("could not forget the kept figures");
    }
  }
  TenLineOrders add(h, "bench-warm-");
  auto first = add();
  if (first.first != 200) return state.SkipWithError(("add_order_item failed: " + first.second).c_str());
  auto fresh = [&] {
    auto conn = h.database().lock();
    return conn ? (*conn)->query_one<std::int64_t>("SELECT COUNT(*) FROM report_fresh_days").value_or(-1) : -1;
  };
  {
    reports::ReportDayRefresher refresher(h.base.context.db, reports::kRescanEvery, days_per_batch);
    count_log_copies(state, h.database(), [&] { time_calls(state, add); });
  }
  state.counters["days_kept_meanwhile"] = static_cast<double>(fresh());
  // Goal: at most 3.
  if (idle_line().p99_us > 0) state.counters["p99_over_idle_p99"] = state.counters["p99_us"] / idle_line().p99_us;
}
BENCHMARK(BM_AddOrderItemDuringFigureWarmUp)->Arg(4)->Arg(reports::kRefreshDaysPerBatch)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Ten recorded calls of add_order_item, the first to the tenth line of one
// order, whose statements the raw anchors replay.
struct RecordedLines {
  std::string order;
  std::vector<bench::RecordedCall> calls;
  std::vector<std::string> keys;

  // The values of line `line`'s replay onto `order` with idempotency key
  // `key`: every other id is a fresh one, the same within the replay.
  std::function<std::string(const std::string&)> replayed_onto(const std::string& onto, int line,
                                                               const std::string& key) const {
    auto ids = std::make_shared<std::map<std::string, std::string>>();
    return [ids, recorded = order, onto, recorded_key = keys[static_cast<std::size_t>(line)],
            key](const std::string& v) -> std::string {
      if (v == recorded) return onto;
      if (v == recorded_key) return key;
      if (!is_uuid(v)) return v;
      auto [it, made] = ids->try_emplace(v);
      if (made) it->second = new_uuid_v4();
      return it->second;
    };
  }
};

// The statements of the rows alone, the change log's entry left out (the
// call's own commit writes it): what a raw write of the same rows is.
RecordedLines record_lines(commands::BenchHost& h, const std::string& prefix) {
  RecordedLines out;
  out.order = field(h.invoke("create_order", kCreateArgs).second, "id");
  const commands::CaptureOff rows_alone(h.database());
  for (int n = 0; n < 10; ++n) {
    out.keys.push_back(prefix + std::to_string(n));
    out.calls.push_back(record(h, [&] { return h.invoke("add_order_item", add_item_args(out.order, out.keys.back())); }));
  }
  return out;
}

// The same lines as the raw SQL of add_order_item: the statements of ten
// recorded calls (the first to the tenth line of an order), replayed in one
// transaction each onto new orders with fresh ids, as the call ran them:
// the session check, the transaction with its commit, the line read back.
void BM_AddOrderItemRawTransaction(benchmark::State& state) {
  auto& h = host();
  RecordedLines recorded = record_lines(h, "bench-raw-recorded-");
  std::string order;
  int line = 0, fresh = 0;
  auto next = [&]() -> bench::RecordedCall* {
    if (order.empty() || line == 10) {
      order = field(h.invoke("create_order", kCreateArgs).second, "id");
      line = 0;
    }
    return &recorded.calls[static_cast<std::size_t>(line++)];
  };
  auto mapping = [&] { return recorded.replayed_onto(order, line - 1, "bench-raw-" + std::to_string(++fresh)); };
  h.queue->flush();
  files().reset();
  {
    const commands::CaptureOff rows_alone(h.database());
    time_replays(state, next, mapping);
  }
  const auto pos = files().counts(h.base.dir / "pos.db");
  state.counters["pos_fsyncs_per_line"] = static_cast<double>(pos.syncs) / static_cast<double>(state.iterations());
  state.counters["pos_pages_per_line"] = static_cast<double>(pos.frames) / static_cast<double>(state.iterations());
  state.counters["statements"] = static_cast<double>(recorded.calls[1].size());
  // Goal: at most 3.
  if (idle_line().p50_us > 0) state.counters["host_p50_over_raw_p50"] = idle_line().p50_us / state.counters["p50_us"];
}
BENCHMARK(BM_AddOrderItemRawTransaction)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// A call through the host and the raw transaction of the same line, taken
// in turn: on a disk that other work shares, a commit's flush may take 0.2 ms
// in one minute and 4 ms in the next, so that figures taken one benchmark
// after the other compare two moments of the disk rather than the call and
// its statements. Each iteration times one line of each; p50_us and p99_us
// are the host's, raw_p50_us and raw_p99_us the transaction's (goal: the
// host's p50 at most 3 times the raw one).
void BM_AddOrderItemBesideRawTransaction(benchmark::State& state) {
  auto& h = host();
  const RecordedLines recorded = record_lines(h, "bench-beside-recorded-");
  std::string host_order, raw_order;
  int line = 0, key = 0;
  std::vector<double> host_us, raw_us;
  double host_cpu_us = 0, raw_cpu_us = 0;
  for (auto _ : state) {
    if (line == 10 || host_order.empty()) {
      host_order = field(h.invoke("create_order", kCreateArgs).second, "id");
      raw_order = field(h.invoke("create_order", kCreateArgs).second, "id");
      line = 0;
    }
    double cpu = process_cpu_us();
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = h.invoke("add_order_item", add_item_args(host_order, "bench-beside-" + std::to_string(++key)));
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) return state.SkipWithError(("add_order_item failed: " + body).c_str());
    host_us.push_back(took.count() * 1e6);
    host_cpu_us += process_cpu_us() - cpu;

    auto map = recorded.replayed_onto(raw_order, line, "bench-beside-raw-" + std::to_string(key));
    const commands::CaptureOff rows_alone(h.database());
    cpu = process_cpu_us();
    start = std::chrono::steady_clock::now();
    auto replayed = bench::replay(h.database(), recorded.calls[static_cast<std::size_t>(line)], map);
    auto raw_took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (!replayed) return state.SkipWithError(("replay failed: " + replayed.error()).c_str());
    raw_us.push_back(raw_took.count() * 1e6);
    raw_cpu_us += process_cpu_us() - cpu;
    ++line;
    state.SetIterationTime(took.count());
  }
  commands::report_percentiles(state, raw_us);
  state.counters["raw_p50_us"] = state.counters["p50_us"];
  state.counters["raw_p99_us"] = state.counters["p99_us"];
  commands::report_percentiles(state, host_us);
  state.counters["host_p50_over_raw_p50"] = state.counters["p50_us"] / state.counters["raw_p50_us"];
  // The processor time of the whole process meanwhile, every thread's (the
  // host's, the database's, the log's copier), per call: what a quiet
  // machine pays in wake-ups and work beside the call's own thread.
  state.counters["host_cpu_us_per_call"] = host_cpu_us / static_cast<double>(host_us.size());
  state.counters["raw_cpu_us_per_call"] = raw_cpu_us / static_cast<double>(raw_us.size());
  state.counters["orders"] = kDays * kOrdersPerDay;
}
BENCHMARK(BM_AddOrderItemBesideRawTransaction)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The lists of the order history and the till, over the whole year: through
// the host, then as the raw SQL of the same call (its statements recorded
// once and replayed).
struct ListCase {
  const char* name;
  const char* command;
  const char* args;
};
constexpr ListCase kLists[] = {
    {"newest 100", "list_orders", R"("limit":100)"},
    {"newest 100 completed", "list_orders", R"("status":"completed","limit":100)"},
    {"newest 100 active", "list_orders", R"("status":"active","limit":100)"},
    {"ready for pickup", "list_ready_for_pickup_orders", ""},
    {"needs repayment", "list_needs_repayment_orders", ""},
    {"pending cod", "list_pending_cod_orders", ""},
};

void BM_ListThroughHost(benchmark::State& state) {
  const ListCase& list = kLists[state.range(0)];
  state.SetLabel(list.name);
  auto& h = host();
  auto first = h.invoke(list.command, list.args);
  if (first.first != 200) return state.SkipWithError((std::string(list.command) + " failed: " + first.second).c_str());
  time_calls(state, [&] { return h.invoke(list.command, list.args); });
}
BENCHMARK(BM_ListThroughHost)->DenseRange(0, std::size(kLists) - 1)->UseManualTime()->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_ListRawSql(benchmark::State& state) {
  const ListCase& list = kLists[state.range(0)];
  state.SetLabel(list.name);
  auto& h = host();
  bench::RecordedCall call = record(h, [&] { return h.invoke(list.command, list.args); });
  // A list is a read: an anchor that holds no statement of the pool would
  // time only the session check.
  if (!bench::reads_on_the_pool(call)) return state.SkipWithError("the list ran no statement on the read pool");
  state.counters["statements"] = static_cast<double>(call.size());
  time_replays(state, [&] { return &call; });
}
BENCHMARK(BM_ListRawSql)->DenseRange(0, std::size(kLists) - 1)->UseManualTime()->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The totals of a seeded three-line order recomputed inside a transaction, alone.
void BM_RecalculateOrderTotals(benchmark::State& state) {
  auto& h = host();
  auto conn = h.database().lock();
  auto check = recalculate_order_totals_in_tx(**conn, "seed-1000", std::chrono::system_clock::now());
  if (!check) return state.SkipWithError(("recalculation failed: " + check.error()).c_str());
  for (auto _ : state) {
    auto tx = (*conn)->transaction();
    benchmark::DoNotOptimize(recalculate_order_totals_in_tx(**conn, "seed-1000", std::chrono::system_clock::now()));
    (void)tx->commit();
  }
}
BENCHMARK(BM_RecalculateOrderTotals)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavolyn::orders

BENCHMARK_MAIN();
