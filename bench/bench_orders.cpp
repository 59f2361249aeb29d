// The order commands a till calls most, timed through the browser host on a
// database that holds a year of orders (about 100,000, each with its lines,
// tax rows and payments), on a terminal set up as the wizard sets up a lone
// till (the primary, whose entries are sealed): `create_order`,
// `add_order_item` and the order lists as the page calls them (HTTP request,
// dispatcher, lock, session check, body, the change log's entry, reply),
// reported as p50 and p99 of single calls; a line beside the least SQL that
// writes its rows, the lists beside the raw SQL of the same call; and one
// recalculation of an order's totals on its own, with no host and no session
// around it.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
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

// The year as a restaurant's file holds it after a year of trade: the
// orders paid, the till named as the set-up wizard names it, and the
// planner's statistics as the program gathers them.
void seed_year(db::Connection& conn) {
  auto r = commands::seed_year_of_orders(conn);
  if (!r) fail("seeding: " + r.error().text());
  if (auto paid = commands::seed_year_of_payments(conn); !paid) fail("seeding the payments: " + paid.error().text());
  if (auto till = conn.execute("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) "
                               "VALUES (1, 'T1', 'Main Terminal', 'primary')");
      !till) {
    fail("naming the till: " + till.error().text());
  }
  commands::gather_statistics_as_the_program_does(conn);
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

// Takeaways: a table holds one open order at a time, and these open many.
const char* kCreateArgs = R"("input":{"orderType":"takeaway","customerName":"Bench"})";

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
      order = commands::reply_field(h.invoke("create_order", kCreateArgs).second, "id");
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

// ---- the least SQL that writes a line's rows ----

// A row as a list of values, in the order of the columns it was read by.
using Values = std::vector<db::Value>;

// Every row `sql` gives, each as its values.
std::vector<Values> rows_of(db::Connection& conn, const std::string& sql, const std::string& key) {
  auto stmt = conn.prepare(sql);
  if (!stmt || !stmt->bind_all(key)) fail("reading a line's rows: " + sql);
  std::vector<Values> out;
  for (;;) {
    auto more = stmt->step();
    if (!more) fail("reading a line's rows: " + more.error().text());
    if (!*more) return out;
    Values row;
    for (int i = 0; i < stmt->column_count(); ++i) row.push_back(stmt->row().value(i));
    out.push_back(std::move(row));
  }
}

// The columns of the rows a line leaves, as the call writes them (the ids,
// the order's and the idempotency key aside, which each write draws anew).
constexpr const char* kLineColumns =
    "item_id, item_name, variant_id, variant_name, quantity, unit_price, tax_rate, total_price, is_liquor, notes, "
    "hsn_code, created_at, food_cost";
constexpr const char* kAddonColumns = "addon_id, addon_name, price, created_at";
constexpr const char* kTotalsColumns =
    "subtotal, tax_amount, cgst_amount, sgst_amount, service_charge, packaging_charge, loyalty_redemption_amount, "
    "round_off, grand_total, vat_amount, food_subtotal, liquor_subtotal, updated_at";
constexpr const char* kTaxColumns = "component_code, component_name, rate, taxable_amount, tax_amount, display_order";

// What one add_order_item left in the database, read back after the call:
// its line and the line's add-ons as inserted, the order's totals after it,
// the order's tax rows after it, and the change log's entries it wrote.
struct LineRows {
  Values line;
  std::vector<Values> addons;
  Values totals;
  std::vector<Values> tax_rows;  // each starting with its component's code
  std::vector<std::string> entries;  // each entry's message, as logged
};

// Where the change log ends, by its rows.
std::int64_t log_end(db::Connection& conn) {
  auto stmt = conn.prepare("SELECT COALESCE(MAX(rowid), 0) FROM change_log");
  if (!stmt) fail("reading where the change log ends: " + stmt.error().text());
  auto row = stmt->step();
  if (!row || !*row) fail("reading where the change log ends");
  auto end = stmt->row().get<std::int64_t>(0);
  if (!end) fail("reading where the change log ends: " + end.error().text());
  return *end;
}

LineRows rows_left_by(db::Database& db, const std::string& order, const std::string& line_id,
                      std::int64_t logged_after) {
  auto conn = db.lock();
  if (!conn) fail("reading a line's rows: " + conn.error());
  LineRows out;
  auto one = [&](const std::string& sql, const std::string& key) {
    auto rows = rows_of(**conn, sql, key);
    if (rows.size() != 1) fail("reading a line's rows: not one row of " + sql);
    return std::move(rows.front());
  };
  out.line = one(std::string("SELECT ") + kLineColumns + " FROM order_items WHERE id = ?1", line_id);
  out.addons = rows_of(**conn, std::string("SELECT ") + kAddonColumns +
                                   " FROM order_item_addons WHERE order_item_id = ?1 ORDER BY rowid", line_id);
  out.totals = one(std::string("SELECT ") + kTotalsColumns + " FROM orders WHERE id = ?1", order);
  out.tax_rows = rows_of(**conn, std::string("SELECT ") + kTaxColumns +
                                     " FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY rowid", order);
  for (const Values& entry : rows_of(**conn,
                                     "SELECT message FROM change_log WHERE rowid > CAST(?1 AS INTEGER) ORDER BY rowid",
                                     std::to_string(logged_after))) {
    out.entries.push_back(std::get<std::string>(entry.front()));
  }
  if (out.entries.empty()) fail("reading a line's rows: the call logged no entry");
  return out;
}

// Ten lines of add_order_item through the host, the first to the tenth of
// one order, and the rows each of them left.
std::vector<LineRows> record_ten_lines(commands::BenchHost& h, const std::string& prefix) {
  const std::string order = commands::reply_field(h.invoke("create_order", kCreateArgs).second, "id");
  std::vector<LineRows> out;
  for (int n = 0; n < 10; ++n) {
    std::int64_t head = 0;
    {
      auto conn = h.database().lock();
      if (!conn) fail("reading the log's head: " + conn.error());
      head = log_end(**conn);
    }
    auto [status, body] = h.invoke("add_order_item", add_item_args(order, prefix + std::to_string(n)));
    if (status != 200) fail("add_order_item failed: " + body);
    out.push_back(rows_left_by(h.database(), order, commands::reply_field(body, "id"), head));
  }
  return out;
}

// The least SQL that writes the rows of a line: one transaction on the
// program's own connection (its pragmas, its journal and synchronous mode,
// its commit), each statement compiled once, that inserts the line and its
// add-ons, sets the order's totals, writes its tax rows where they stand
// (inserted at the order's first line, rewritten in place after, as the
// program keeps them) and inserts the change log's entry the call logged
// for it, its text as logged, numbered on under an origin of its own.
// Nothing is read, built or signed; the capture is paused around it, so
// that the program logs nothing of it. The connection's lock must be held
// for as long as it lives.
class MinimalLineWrite {
 public:
  explicit MinimalLineWrite(db::Connection& conn) : conn_(conn) {
    begin_ = prepared("BEGIN IMMEDIATE");
    commit_ = prepared("COMMIT");
    line_ = prepared(std::string("INSERT INTO order_items (id, order_id, idempotency_key, ") + kLineColumns +
                     ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    addon_ = prepared(std::string("INSERT INTO order_item_addons (id, order_item_id, ") + kAddonColumns +
                      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    totals_ = prepared(
        "UPDATE orders SET subtotal = ?2, tax_amount = ?3, cgst_amount = ?4, sgst_amount = ?5, service_charge = ?6, "
        "packaging_charge = ?7, loyalty_redemption_amount = ?8, round_off = ?9, grand_total = ?10, vat_amount = ?11, "
        "food_subtotal = ?12, liquor_subtotal = ?13, updated_at = ?14 WHERE id = ?1");
    new_tax_ = prepared(std::string("INSERT INTO order_tax_breakdown (id, order_id, ") + kTaxColumns +
                        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    tax_ = prepared(
        "UPDATE order_tax_breakdown SET component_name = ?3, rate = ?4, taxable_amount = ?5, tax_amount = ?6, "
        "display_order = ?7 WHERE id = ?1 AND component_code = ?2");
    entry_ = prepared("INSERT INTO change_log (origin, seq, message, logged_at) VALUES (?1, ?2, ?3, ?4)");
    // On past what an earlier anchor in the same folder numbered.
    db::Statement last = prepared("SELECT COALESCE(MAX(seq), 0) FROM change_log WHERE origin = ?1");
    if (!last.bind_all(std::string(kAnchorOrigin))) fail("reading the least write's numbering");
    auto row = last.step();
    auto seq = row && *row ? last.row().get<std::int64_t>(0) : db::DbResult<std::int64_t>(0);
    if (!row || !*row || !seq) fail("reading the least write's numbering");
    seq_ = *seq;
  }

  // Starts the lines of another order: its tax rows are to be inserted.
  void next_order(std::string order) {
    order_ = std::move(order);
    tax_ids_.clear();
  }

  // Writes `rows` as a line of the current order, with fresh ids.
  Status write(const LineRows& rows) {
    const std::string line_id = new_uuid_v4();
    TRY(run(begin_, {}));
    Values line{line_id, order_, new_uuid_v4()};
    line.insert(line.end(), rows.line.begin(), rows.line.end());
    TRY(run(line_, line));
    for (const Values& addon : rows.addons) {
      Values values{new_uuid_v4(), line_id};
      values.insert(values.end(), addon.begin(), addon.end());
      TRY(run(addon_, values));
    }
    Values totals{order_};
    totals.insert(totals.end(), rows.totals.begin(), rows.totals.end());
    TRY(run(totals_, totals));
    for (const Values& tax : rows.tax_rows) {
      const auto& code = std::get<std::string>(tax.front());
      auto kept = tax_ids_.find(code);
      const bool fresh = kept == tax_ids_.end();
      if (fresh) kept = tax_ids_.emplace(code, new_uuid_v4()).first;
      Values values{kept->second};
      if (fresh) values.push_back(order_);
      values.insert(values.end(), tax.begin(), tax.end());
      TRY(run(fresh ? new_tax_ : tax_, values));
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (const std::string& entry : rows.entries) {
      TRY(run(entry_, {std::string(kAnchorOrigin), ++seq_, entry, static_cast<std::int64_t>(now)}));
    }
    return run(commit_, {});
  }

 private:
  db::Statement prepared(const std::string& sql) {
    auto stmt = conn_.prepare(sql);
    if (!stmt) fail("preparing the least write of a line: " + stmt.error().text());
    return std::move(stmt).value();
  }
  Status run(db::Statement& stmt, const Values& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (auto bound = stmt.bind(static_cast<int>(i + 1), values[i]); !bound) return err(bound.error().text());
    }
    auto done = stmt.step();
    (void)stmt.reset();
    if (!done) {
      if (conn_.in_transaction()) (void)conn_.execute_batch("ROLLBACK");
      return err(done.error().text());
    }
    return {};
  }

  db::Connection& conn_;
  // Not a terminal: its entries go to no one.
  static constexpr const char* kAnchorOrigin = "bench-least-write";

  db::Statement begin_, commit_, line_, addon_, totals_, new_tax_, tax_, entry_;
  std::int64_t seq_ = 0;  // the anchor's last entry's number
  std::string order_;
  std::map<std::string, std::string> tax_ids_;  // by component code
};

// The least write of ten recorded lines, onto orders of ten lines opened
// through the host (outside the time), holding the connection's lock and
// the capture paused only while a line is written.
struct MinimalLines {
  MinimalLines(commands::BenchHost& host, const std::string& prefix) : h(host), recorded(record_ten_lines(h, prefix)) {}
  // Its statements go with the connection's lock held, as they ran.
  ~MinimalLines() {
    auto conn = h.database().lock();
    writer.reset();
  }
  MinimalLines(const MinimalLines&) = delete;
  MinimalLines& operator=(const MinimalLines&) = delete;

  // Opens the next order when the last one has its ten lines.
  Status open_order_if_full() {
    if (!order.empty() && line < 10) return {};
    auto [status, body] = h.invoke("create_order", kCreateArgs);
    if (status != 200) return err("create_order failed: " + body);
    order = commands::reply_field(body, "id");
    line = 0;
    return {};
  }

  // The line after the last one onto an order opened for it, written and
  // timed: its microseconds.
  Result<double> write_next() {
    if (order.empty() || line == 10) return err(std::string("no order open for the line"));
    const commands::CaptureOff rows_alone(h.database());
    auto conn = h.database().lock();
    if (!conn) return err(conn.error());
    if (!writer) writer = std::make_unique<MinimalLineWrite>(**conn);
    if (line == 0) writer->next_order(order);
    const auto start = std::chrono::steady_clock::now();
    auto written = writer->write(recorded[static_cast<std::size_t>(line)]);
    const auto took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
    if (!written) return err(written.error());
    ++line;
    return took.count();
  }

  commands::BenchHost& h;
  std::vector<LineRows> recorded;
  std::unique_ptr<MinimalLineWrite> writer;  // prepared on the shared connection, which outlives it
  std::string order;
  int line = 0;
};

// The same lines as the least SQL that writes their rows (MinimalLineWrite),
// with how often pos.db was flushed and the pages its log took per line.
void BM_AddOrderItemRawTransaction(benchmark::State& state) {
  auto& h = host();
  MinimalLines raw(h, "bench-raw-recorded-");
  if (auto opened = raw.open_order_if_full(); !opened) return state.SkipWithError(opened.error().c_str());
  if (auto first = raw.write_next(); !first) return state.SkipWithError(("raw write failed: " + first.error()).c_str());
  h.queue->flush();
  files().reset();
  double pages = 0;
  std::vector<double> micros;
  for (auto _ : state) {
    if (auto opened = raw.open_order_if_full(); !opened) return state.SkipWithError(opened.error().c_str());
    const auto before = files().counts(h.base.dir / "pos.db").frames;
    auto took = raw.write_next();
    if (!took) return state.SkipWithError(("raw write failed: " + took.error()).c_str());
    pages += static_cast<double>(files().counts(h.base.dir / "pos.db").frames - before);
    state.SetIterationTime(*took / 1e6);
    micros.push_back(*took);
  }
  commands::report_percentiles(state, micros);
  const auto pos = files().counts(h.base.dir / "pos.db");
  state.counters["pos_fsyncs_per_line"] = static_cast<double>(pos.syncs) / static_cast<double>(state.iterations());
  state.counters["pos_pages_per_line"] = pages / static_cast<double>(state.iterations());
  state.counters["orders"] = kDays * kOrdersPerDay;
  // Goal: at most 3.
  if (idle_line().p50_us > 0) state.counters["host_p50_over_raw_p50"] = idle_line().p50_us / state.counters["p50_us"];
}
BENCHMARK(BM_AddOrderItemRawTransaction)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// A call through the host and the least write of the same line, taken in
// turn: on a disk that other work shares, a commit's flush may take 0.2 ms
// in one minute and 4 ms in the next, so that figures taken one benchmark
// after the other compare two moments of the disk rather than the call and
// its rows. Each iteration times one line of each; p50_us and p99_us are
// the host's, raw_p50_us and raw_p99_us the least write's, with the pages
// pos.db's log took for each (goal: the host's p50 at most 3 times the raw
// one).
void BM_AddOrderItemBesideRawTransaction(benchmark::State& state) {
  auto& h = host();
  MinimalLines raw(h, "bench-beside-recorded-");
  TenLineOrders filler(h, "bench-beside-");
  if (auto first = filler(); first.first != 200) {
    return state.SkipWithError(("add_order_item failed: " + first.second).c_str());
  }
  if (auto opened = raw.open_order_if_full(); !opened) return state.SkipWithError(opened.error().c_str());
  if (auto first = raw.write_next(); !first) return state.SkipWithError(("raw write failed: " + first.error()).c_str());
  std::vector<double> host_us, raw_us;
  double host_cpu_us = 0, raw_cpu_us = 0, host_pages = 0, raw_pages = 0;
  auto pages = [&] { return static_cast<double>(files().counts(h.base.dir / "pos.db").frames); };
  for (auto _ : state) {
    const std::string& order = filler.order_for_next_line();
    double cpu = process_cpu_us();
    double before = pages();
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = filler.add_to(order);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) return state.SkipWithError(("add_order_item failed: " + body).c_str());
    host_us.push_back(took.count() * 1e6);
    host_cpu_us += process_cpu_us() - cpu;
    host_pages += pages() - before;

    if (auto opened = raw.open_order_if_full(); !opened) return state.SkipWithError(opened.error().c_str());
    cpu = process_cpu_us();
    before = pages();
    auto raw_took = raw.write_next();
    if (!raw_took) return state.SkipWithError(("raw write failed: " + raw_took.error()).c_str());
    raw_us.push_back(*raw_took);
    raw_cpu_us += process_cpu_us() - cpu;
    raw_pages += pages() - before;
    state.SetIterationTime(took.count());
  }
  const auto n = static_cast<double>(host_us.size());
  commands::report_percentiles(state, raw_us);
  state.counters["raw_p50_us"] = state.counters["p50_us"];
  state.counters["raw_p99_us"] = state.counters["p99_us"];
  commands::report_percentiles(state, host_us);
  // Goal: at most 3.
  state.counters["host_p50_over_raw_p50"] = state.counters["p50_us"] / state.counters["raw_p50_us"];
  state.counters["host_p99_over_raw_p99"] = state.counters["p99_us"] / state.counters["raw_p99_us"];
  // The processor time of the whole process meanwhile, every thread's (the
  // host's, the database's, the log's copier), per line: what a quiet
  // machine pays in wake-ups and work beside the call's own thread.
  state.counters["host_cpu_us_per_call"] = host_cpu_us / n;
  state.counters["raw_cpu_us_per_call"] = raw_cpu_us / n;
  state.counters["host_pages_per_line"] = host_pages / n;
  state.counters["raw_pages_per_line"] = raw_pages / n;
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
