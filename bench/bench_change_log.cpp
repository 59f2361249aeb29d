// The change log's own costs, on a terminal that keeps everything it logs (a
// client, whose log holds a week) and trades through the browser host as the
// page calls it:
//   - an entry's bytes, call by call, for the calls of an order's life
//     (goal: at most 1,500 for a line added), on a client and on the
//     primary, whose own entries carry their seal;
//   - the offline queue's rows and bytes per line while no link is up
//     (goal: none; only a table's status waits there);
//   - a 1,000-order day's log: its entries and the pages they take in pos.db
//     (goal: at most 10 MB), on both roles again;
//   - the start of a terminal whose file holds a month of log, beside the
//     same file without it (goal: no slower), and the keeper's first prune
//     of it, on its own thread;
//   - the import of an older release's log file of 31 days (186,000 entries
//     of an order's whole rows): how long the start waits, how long the
//     import runs beside the writes, the memory it adds at its peak (goal:
//     under 100 MB), how long a write waits meanwhile (the host answers
//     within a second), the log file's largest size, and the old file gone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "db/init.hpp"
#include "json/json.hpp"
#include "sync/change_capture.hpp"
#include "peak_memory.hpp"
#include "sync/log_keeper.hpp"
#include "sync/sync_log.hpp"

namespace tavolyn::commands {
namespace {

std::string field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

double number_field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return 0;
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

template <class T>
T scalar(db::Database& db, const std::string& sql) {
  auto got = db.read([&](db::Connection& conn) -> Result<T> {
    auto v = conn.query_one<T>(sql);
    if (!v) return err(v.error().text());
    return *v;
  });
  if (!got) bench_failed(sql + ": " + got.error());
  return *got;
}

void exec(db::Database& db, const std::string& sql) {
  auto done = db.run([&](db::LockedConnection& conn) -> Status {
    if (auto r = conn->execute_batch(sql); !r) return err(r.error().text());
    return {};
  });
  if (!done) bench_failed(sql + ": " + done.error());
}

void as_role(db::Connection& conn, const char* terminal, const char* role) {
  if (auto r = conn.execute_batch(std::string("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES "
                                              "(1, '") + terminal + "', '" + role + "')");
      !r) {
    bench_failed("terminal: " + r.error().text());
  }
}

void as_client(db::Connection& conn) { as_role(conn, "T2", "client"); }
void as_primary(db::Connection& conn) { as_role(conn, "T1", "primary"); }

// The bytes of the entries a call wrote: every entry after the last one seen.
struct EntryWatch {
  explicit EntryWatch(db::Database& d) : db(d) { last = scalar<std::int64_t>(db, "SELECT COALESCE(MAX(rowid), 0) FROM change_log"); }
  std::int64_t bytes_since() {
    const auto bytes = scalar<std::int64_t>(
        db, "SELECT COALESCE(SUM(length(message)), 0) FROM change_log WHERE rowid > " + std::to_string(last));
    last = scalar<std::int64_t>(db, "SELECT COALESCE(MAX(rowid), 0) FROM change_log");
    return bytes;
  }
  db::Database& db;
  std::int64_t last = 0;
};

const char* kTakeaway = R"("input":{"orderType":"takeaway","customerName":"Bench"})";
const char* kDineIn = R"("input":{"orderType":"dine_in","tableNumber":"T2","customerName":"Bench"})";

// A line of `item` (item-1 with its add-on, as the orders bench adds it).
std::string line_args(const std::string& order, const std::string& key, const std::string& item = "item-1") {
  const std::string addons = item == "item-1" ? R"("addonIds":["addon-1"],)" : "";
  return R"("orderId":")" + order + R"(","input":{"itemId":")" + item + R"(","quantity":2,)" + addons +
         R"("idempotencyKey":")" + key + "\"}";
}

// One order's life through the host, as a till rings it up: opened, `lines`
// lines, its ticket, paid. The bytes of each call's entries go to `bytes`
// under the call's name ("add_order_item" for every line).
struct OrderLife {
  BenchHost& h;
  // Idempotency keys differ across every life of the run.
  static inline int key = 0;

  template <class Note>
  bool run(int lines, bool dine_in, Note&& note) {
    EntryWatch watch(h.database());
    auto opened = h.invoke("create_order", dine_in ? kDineIn : kTakeaway);
    if (opened.first != 200) return fail("create_order", opened.second);
    note("create_order", watch.bytes_since());
    const std::string order = field(opened.second, "id");
    const char* dishes[] = {"item-1", "item-4", "item-7"};
    for (int n = 0; n < lines; ++n) {
      auto line = h.invoke("add_order_item", line_args(order, "life-" + std::to_string(++key), dishes[n % 3]));
      if (line.first != 200) return fail("add_order_item", line.second);
      note("add_order_item", watch.bytes_since());
    }
    auto kot = h.invoke("create_kot", R"("input":{"orderId":")" + order + "\"}");
    if (kot.first != 200) return fail("create_kot", kot.second);
    note("create_kot", watch.bytes_since());
    auto owed = h.invoke("get_order", R"("id":")" + order + "\"");
    const double total = number_field(owed.second, "grandTotal");
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", total);
    auto paid = h.invoke("create_payment", R"("input":{"orderId":")" + order + R"(","amount":)" + amount +
                                               R"(,"paymentMethod":"cash","receivedAmount":)" + amount +
                                               R"(,"idempotencyKey":"pay-)" + std::to_string(++key) + "\"}");
    if (paid.first != 200) return fail("create_payment", paid.second);
    note("create_payment", watch.bytes_since());
    return true;
  }
  bool fail(const char* what, const std::string& body) {
    std::cerr << what << " failed: " << body << "\n";
    return false;
  }
};

BenchHost& host() {
  static BenchHost instance("change_log", as_client, BenchHost::Sync::program);
  return instance;
}

// The terminal a run trades on: its argument 0 for the client, 1 for the
// primary.
BenchHost& host_of(benchmark::State& state) {
  if (state.range(0) == 0) return host();
  static BenchHost instance("change_log_primary", as_primary, BenchHost::Sync::program);
  return instance;
}

void name_role(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "client" : "primary"); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Bytes of each call's entries over ten orders of one to ten lines.
void BM_EntryBytes(benchmark::State& state) {
  auto& h = host_of(state);
  name_role(state);
  OrderLife life{h};
  std::map<std::string, std::vector<double>> bytes;
  std::vector<double> nth_line(10, 0);
  for (auto _ : state) {
    for (int lines = 1; lines <= 10; ++lines) {
      int line = 0;
      bool ok = life.run(lines, lines % 2 == 0, [&](const std::string& call, std::int64_t b) {
        bytes[call].push_back(static_cast<double>(b));
        if (call == "add_order_item" && lines == 10) nth_line[static_cast<std::size_t>(line++)] = static_cast<double>(b);
      });
      if (!ok) return state.SkipWithError("an order's life failed");
    }
  }
  for (auto& [call, b] : bytes) {
    state.counters[call + "_p50"] = median(b);
    state.counters[call + "_max"] = *std::max_element(b.begin(), b.end());
  }
  state.counters["line_1_of_10"] = nth_line[0];
  state.counters["line_10_of_10"] = nth_line[9];
}
BENCHMARK(BM_EntryBytes)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The queue's rows while no link is up: 200 lines on dine-in orders of ten
// lines, each order's table seated by its ticket and freed by its payment.
void BM_QueueWhileApart(benchmark::State& state) {
  auto& h = host();
  h.queue->clear();
  OrderLife life{h};
  int lines = 0, orders = 0;
  for (auto _ : state) {
    for (int n = 0; n < 20; ++n, ++orders) {
      if (!life.run(10, true, [&](const std::string& call, std::int64_t) { lines += call == "add_order_item"; })) {
        return state.SkipWithError("an order's life failed");
      }
    }
  }
  h.queue->flush();
  const auto rows = static_cast<double>(h.queue->count());
  state.counters["queue_rows"] = rows;
  state.counters["queue_rows_per_line"] = rows / lines;
  state.counters["queue_rows_per_order"] = rows / orders;
  std::error_code ec;
  const auto wal = std::filesystem::file_size(h.base.dir / "queue.db-wal", ec);
  state.counters["queue_wal_kb"] = ec ? 0.0 : static_cast<double>(wal) / 1024;
}
BENCHMARK(BM_QueueWhileApart)->Iterations(1)->Unit(benchmark::kMillisecond);

// The pages the log's table and its indexes take (SQLite's page statistics).
double log_pages_mb(db::Database& db) {
  return static_cast<double>(scalar<std::int64_t>(
             db, "SELECT COALESCE(SUM(pgsize), 0) FROM dbstat WHERE name IN ('change_log', 'change_log_number', "
                 "'change_log_age')")) /
         (1024.0 * 1024.0);
}

double file_mb(const std::filesystem::path& p) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  return ec ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
}

constexpr int kDayOrders = 1000;

// A busy day on `h`: 1,000 orders of one to five lines, each sent to the
// kitchen and paid; every other one at a table. Once per terminal.
bool log_a_day(BenchHost& h) {
  static std::set<BenchHost*> logged;
  if (logged.contains(&h)) return true;
  OrderLife life{h};
  for (int n = 0; n < kDayOrders; ++n) {
    if (!life.run(1 + n % 5, n % 2 == 0, [](const std::string&, std::int64_t) {})) return false;
  }
  logged.insert(&h);
  return true;
}

void BM_DayOfLog(benchmark::State& state) {
  auto& h = host_of(state);
  name_role(state);
  db::Database& db = h.database();
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  const auto entries_before = scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_log");
  const auto text_before = scalar<std::int64_t>(db, "SELECT COALESCE(SUM(length(message)), 0) FROM change_log");
  const double pages_before = log_pages_mb(db);
  const double file_before = file_mb(h.base.dir / "pos.db");
  for (auto _ : state) {
    if (!log_a_day(h)) return state.SkipWithError("the day's orders failed");
  }
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  state.counters["orders"] = kDayOrders;
  state.counters["entries"] = static_cast<double>(scalar<std::int64_t>(db, "SELECT COUNT(*) FROM change_log") - entries_before);
  state.counters["text_mb"] =
      static_cast<double>(scalar<std::int64_t>(db, "SELECT COALESCE(SUM(length(message)), 0) FROM change_log") - text_before) /
      (1024.0 * 1024.0);
  // Goal: at most 10.
  state.counters["log_pages_mb"] = log_pages_mb(db) - pages_before;
  state.counters["pos_db_growth_mb"] = file_mb(h.base.dir / "pos.db") - file_before;
}
BENCHMARK(BM_DayOfLog)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Waits of one empty write on `db`, the way a till's write waits for the
// connection, sampled every 5 ms on a thread of their own until `done`.
struct WriteWaits {
  explicit WriteWaits(db::Database& d) : db(d), thread([this] { sample(); }) {}
  ~WriteWaits() { stop(); }
  void stop() {
    done = true;
    if (thread.joinable()) thread.join();
  }
  void sample() {
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      (void)db.run([](db::LockedConnection& conn) -> Status {
        if (auto r = conn->execute_batch("SELECT 1"); !r) return err(r.error().text());
        return {};
      });
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  double most_ms() const { return us.empty() ? 0 : *std::max_element(us.begin(), us.end()) / 1000; }
  double p99_ms() {
    if (us.empty()) return 0;
    std::sort(us.begin(), us.end());
    return us[std::min(us.size() - 1, us.size() * 99 / 100)] / 1000;
  }
  db::Database& db;
  std::atomic<bool> done{false};
  std::vector<double> us;
  std::thread thread;
};

// What the program does before the host answers: the file opened with its
// migrations, and the change log with its capture plugged in.
double start_ms(const std::filesystem::path& file) {
  const auto start = std::chrono::steady_clock::now();
  auto opened = db::init_database(file);
  if (!opened) bench_failed("init_database: " + opened.error().text());
  sync::SyncManagerSlot slot;
  auto log = sync::plug_change_log(slot, *opened);
  if (!log) bench_failed("change log: " + log.error());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void copy_db_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::remove(to, ec);
  for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(to.string() + side, ec);
  std::filesystem::copy_file(from, to, ec);
  if (ec) bench_failed("copy " + from.string() + ": " + ec.message());
  // On the disk before the start is timed: a file written a moment ago
  // makes the first flush of its opening wait for all of its pages.
  const int fd = ::open(to.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) bench_failed("flush " + to.string());
  ::close(fd);
}

// The day's log made a month (31 days, each day's entries a day older and
// numbered before the next), in a copy of the client's file with its
// planner's figures as the program keeps them; beside it the same file
// without its log. Each start on a fresh copy of the file, five of each.
void BM_StartWithAMonthOfLog(benchmark::State& state) {
  auto& h = host();
  if (!log_a_day(h)) return state.SkipWithError("the day's orders failed");
  const auto month = h.base.dir / "month.db";
  const auto bare = h.base.dir / "bare.db";
  const auto run = h.base.dir / "run.db";
  std::error_code ec;
  for (const auto& p : {month, bare}) std::filesystem::remove(p, ec);
  exec(h.database(), "VACUUM INTO '" + month.string() + "'");
  {
    auto conn = db::Connection::open(month);
    if (!conn) bench_failed("month: " + conn.error().text());
    auto filled = conn->execute_batch(
        "BEGIN;"
        "UPDATE change_log SET seq = seq + 3100000;"
        "CREATE TEMP TABLE day AS SELECT origin, seq, logged_at, message FROM change_log;"
        "WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM d WHERE n < 30) "
        "INSERT INTO change_log (origin, seq, logged_at, message) SELECT origin, seq - n * 100000, "
        "logged_at - n * 86400, message FROM day, d;"
        "COMMIT; VACUUM INTO '" + bare.string() + "';");
    if (!filled) bench_failed("month: " + filled.error().text());
    // As a terminal that has traded with it: its planner's figures taken.
    gather_statistics_as_the_program_does(*conn);
  }
  {
    auto conn = db::Connection::open(bare);
    if (!conn || !conn->execute_batch("DELETE FROM change_log; VACUUM;")) bench_failed("bare copy");
    gather_statistics_as_the_program_does(*conn);
  }
  std::vector<double> with_month, without;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      copy_db_file(month, run);
      with_month.push_back(start_ms(run));
      copy_db_file(bare, run);
      without.push_back(start_ms(run));
    }
  }
  state.counters["month_entries"] = 31 * static_cast<double>(scalar<std::int64_t>(h.database(), "SELECT COUNT(*) FROM change_log"));
  state.counters["month_file_mb"] = file_mb(month);
  state.counters["start_ms_with_month"] = median(with_month);
  state.counters["start_ms_without"] = median(without);
  // The keeper's first prune of the month (24 of its 31 days go), beside writes.
  copy_db_file(month, run);
  auto opened = db::init_database(run);
  if (!opened) bench_failed("init_database: " + opened.error().text());
  {
    WriteWaits waits(**opened);
    auto log = std::make_shared<sync::SyncLog>(*opened);
    const auto start = std::chrono::steady_clock::now();
    sync::LogKeeper keeper(log, h.base.dir / "none.db", std::chrono::hours(1));
    if (!keeper.wait_passes(2, std::chrono::minutes(10))) return state.SkipWithError("the first prune never ended");
    state.counters["first_prune_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waits.stop();
    state.counters["write_wait_p99_ms"] = waits.p99_ms();
    state.counters["write_wait_most_ms"] = waits.most_ms();
  }
  state.counters["kept_entries"] = static_cast<double>(scalar<std::int64_t>(**opened, "SELECT COUNT(*) FROM change_log"));
}
BENCHMARK(BM_StartWithAMonthOfLog)->Iterations(1)->Unit(benchmark::kMillisecond);

// An older release's log file of 31 days: 6,000 entries a day, each an
// order's whole rows as that release wrote them (4,600 bytes), in its own
// file beside the database, as the first start after the upgrade finds it.
void BM_ImportOlderLogFile(benchmark::State& state) {
  BenchDatabase base("change_log_import");
  const auto file = base.dir / "sync_log.db";
  {
    auto conn = db::Connection::open(file);
    if (!conn) bench_failed("older file: " + conn.error().text());
    const std::string now = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    auto made = conn->execute_batch(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
        "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
        "CREATE TABLE sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL);"
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 186000) "
        "INSERT INTO sync_log SELECT CASE i % 3 WHEN 0 THEN 'T1' WHEN 1 THEN 'T2' ELSE 'T3' END, i / 3 + 1, "
        "printf('{\"seq\":%d,\"rows\":\"%.*c\"}', i, 4580, 'x'), " + now + " - (186000 - i) * 86400 * 31 / 186000 FROM n;"
        "INSERT INTO sync_cursors VALUES ('T2', 62000), ('T3', 62000);"
        "COMMIT;");
    if (!made) bench_failed("older file: " + made.error().text());
  }
  state.counters["older_file_mb"] = file_mb(file);
  double start_ms = 0, import_s = 0, peak_mb = 0, wal_mb = 0, wait_p99 = 0, wait_most = 0;
  for (auto _ : state) {
    sync::SyncManagerSlot slot;
    std::atomic<bool> sampling{true};
    std::thread wal([&] {
      while (sampling) {
        wal_mb = std::max(wal_mb, file_mb(base.dir / "pos.db-wal"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    peak_mb = bench::added_peak_mb([&] {
      WriteWaits waits(*base.context.db);
      const auto start = std::chrono::steady_clock::now();
      auto log = sync::plug_change_log(slot, base.context.db);
      if (!log) bench_failed("change log: " + log.error());
      start_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      while (std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) bench_failed("the import never ended");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      import_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      waits.stop();
      wait_p99 = waits.p99_ms();
      wait_most = waits.most_ms();
    });
    sampling = false;
    wal.join();
  }
  state.counters["start_ms"] = start_ms;
  state.counters["import_s"] = import_s;
  // Goal: under 100.
  state.counters["peak_mb"] = peak_mb;
  state.counters["wal_most_mb"] = wal_mb;
  state.counters["write_wait_p99_ms"] = wait_p99;
  state.counters["write_wait_most_ms"] = wait_most;
  state.counters["entries_taken"] = static_cast<double>(scalar<std::int64_t>(*base.context.db, "SELECT COUNT(*) FROM change_log"));
  state.counters["older_file_left"] = std::filesystem::exists(file) ? 1 : 0;
}
BENCHMARK(BM_ImportOlderLogFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
