// The most that one push may carry, pushed to the primary over loopback: the
// last 50 days of year_of_orders.hpp (13,750 orders, some 56 MB with their
// lines, tax rows, KOTs and payments, within web::kSyncBodyLimit), as a
// terminal away that long pushes them, through POST /api/sync/push of a
// real web server. BM_PushFiftyDays is the whole push (the body's transfer,
// its decoding and the import); BM_PushFiftyDaysRefusedByDate sends the same
// body dated tomorrow, so it is read and decoded but never imported: the
// transfer and decoding alone; BM_PushBlanksOfTheLimit the transfer alone. Counters: "mb" the body, "first_push_s" the
// first push into an empty primary, "peak_mb" what that first push added to
// the process at its peak, "maxrss_mb" the process's high-water mark
// (getrusage) after it; "till_sales" and "till_longest_ms" what a till
// selling beside BM_PushFiftyDays's pushes sold and its longest sale.
//
// BM_PushWithWholeLineCancellations: the same 50 days pushed with 1,000,
// 10,000 and 20,000 whole-line cancellations among their orders, beside the
// same push without them, each onto a primary of its own that already holds
// 20,000 such cancellations of its own orders; the four pushed in turn,
// round after round, so that a busy machine slows each alike. Counters:
// "push_s_N" the median push with N cancellations, "extra_pct_N" what they
// add to the push without them (goal: at most 10 each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "db/business_date.hpp"
#include "db/database.hpp"
#include "db/init.hpp"
#include "loopback_server.hpp"
#include "peak_memory.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/export.hpp"
#include "web_server/server.hpp"
#include "web_server/state.hpp"
#include "year_of_orders.hpp"

namespace {

using namespace tavolyn;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr const char* kToken = "b7e1c0d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d8c9b0a1f2e3d4c5b6a7f8e9d0";
constexpr int kPushedDays = 50;
constexpr std::size_t kOrders = kPushedDays * commands::kOrdersPerDay;

[[noreturn]] void bench_failed(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);
}

std::shared_ptr<db::Database> open_database(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  auto opened = db::init_database(dir / "pos.db");
  if (!opened) bench_failed("init_database: " + opened.error().text());
  return *opened;
}

struct Push {
  unsigned status = 0;
  std::string body;
};

Push push(std::uint16_t port, const std::string& bundle) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  const std::string head = std::string("POST /api/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ") +
                           kToken + "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(bundle.size()) + "\r\n\r\n";
  beast::error_code ec;
  asio::write(stream, asio::buffer(head), ec);
  if (!ec) asio::write(stream, asio::buffer(bundle), ec);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> res;
  if (!ec) http::read(stream, buffer, res, ec);
  if (ec) return {0, ec.message()};
  return {res.get().result_int(), res.get().body()};
}

// The primary's web server on a loopback port, holding the sync token, over
// `database` (none for pushes that never reach the import), importing on
// `tills`, the commands' own Database on the file.
std::unique_ptr<web::WebServer> start_primary(std::shared_ptr<db::Database> database,
                                              std::shared_ptr<db::Database> tills = nullptr) {
  auto shared = std::make_shared<web::WebServerState>();
  shared->db = std::move(database);
  shared->tills_db = std::move(tills);
  shared->sync_token = kToken;
  return bench::start_loopback_server(shared);
}

// A till on the commands' own Database of the primary, beside the routes'
// one (where the pushes are imported, in turn with it), selling through the
// pushes: each sale a transaction that
// reads and then writes, as a command's does. What it shows: the longest
// sale, and how many were refused (none may be).
class TillBeside {
 public:
  explicit TillBeside(std::shared_ptr<db::Database> tills) : db_(std::move(tills)) {
    auto made = db_->run([](db::LockedConnection& c) -> Status {
      if (auto r = c->execute_batch("CREATE TABLE IF NOT EXISTS bench_till_sales (n INTEGER)"); !r) {
        return err(r.error().text());
      }
      return {};
    });
    if (!made) bench_failed("the till's table: " + made.error());
    thread_ = std::thread([this] { sell(); });
  }
  TillBeside(const TillBeside&) = delete;
  TillBeside& operator=(const TillBeside&) = delete;
  ~TillBeside() { stop(); }

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double longest_ms() const { return longest_ms_; }
  std::size_t sales() const { return sales_; }
  const std::vector<std::string>& refusals() const { return refusals_; }

 private:
  void sell() {
    while (!stopping_.load()) {
      const auto begin = std::chrono::steady_clock::now();
      auto sold = db_->run([](db::LockedConnection& locked) -> Status {
        db::Connection& conn = *locked;
        auto tx = conn.transaction();
        if (!tx) return err(tx.error().text());
        auto held = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM bench_till_sales");
        if (!held) return err(held.error().text());
        if (auto w = conn.execute("INSERT INTO bench_till_sales VALUES (?1)", *held); !w) return err(w.error().text());
        if (auto c = tx->commit(); !c) return err(c.error().text());
        return {};
      });
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      longest_ms_ = std::max(longest_ms_, ms);
      if (sold) ++sales_;
      else refusals_.push_back(sold.error());
      // A cashier's pace, not a loop's: a sale every few milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::shared_ptr<db::Database> db_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  double longest_ms_ = 0;
  std::size_t sales_ = 0;
  std::vector<std::string> refusals_;
};

// The demonstration accounts' secrets, fixed: the bench's files hold them.
void set_demo_secrets() {
  ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Bench1234", 1);
  ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Bench1234", 1);
  ::setenv("TAVOLYN_DEMO_PINS", "1357,2468,3579,4680,5791,6802", 1);
}

// The year as another terminal, T2, holds it, on `conn`.
void seed_the_year_of_t2(db::Connection& conn) {
  if (auto seeded = commands::seed_year_of_orders(conn); !seeded) bench_failed("seed: " + seeded.error().text());
  if (auto seeded = commands::seed_year_of_kots_and_payments(conn); !seeded) {
    bench_failed("seed kitchen: " + seeded.error().text());
  }
  // Numbers drawn from T2's own series: the primary keeps back a pushed
  // row numbered in another terminal's.
  if (auto moved = conn.execute_batch("UPDATE orders SET terminal_id = 'T2', order_number = 'T2' || "
                                      "substr(order_number, 3); UPDATE kots SET kot_number = 'K-T2' || "
                                      "substr(kot_number, 5), terminal_id = 'T2'");
      !moved) {
    bench_failed("terminal: " + moved.error().text());
  }
}

// The last 50 days of what `conn` holds, as T2 exports them.
sync::full_sync::FullSyncBundle fifty_days_of(db::Connection& conn, std::chrono::system_clock::time_point now) {
  auto exported = sync::full_sync::export_full_sync_range(
      conn, "T2", db::business_date_at(now - std::chrono::hours(24 * kPushedDays), 0), db::business_date_at(now, 0),
      true);
  if (!exported) bench_failed("export: " + exported.error());
  if (exported->orders.size() != kOrders) bench_failed("the export does not hold the 50 days");
  return std::move(*exported);
}

// The commands' own Database on the primary's file, beside the routes' one.
// As on a primary that syncs, its connection has the change capture (and
// with it its temporary storage in memory) from its start.
std::shared_ptr<db::Database> tills_of(const std::filesystem::path& file) {
  auto own = db::open_connection(file);
  if (!own) bench_failed("the tills' connection: " + own.error().text());
  auto tills = std::make_shared<db::Database>(file, std::move(*own));
  if (auto captured = sync::capture_changes(*tills, nullptr, {}); !captured) {
    bench_failed("the change capture: " + captured.error());
  }
  return tills;
}

struct Days {
  std::filesystem::path dir;
  std::shared_ptr<db::Database> primary;
  std::shared_ptr<db::Database> tills;
  std::unique_ptr<web::WebServer> server;
  std::string bundle;
  std::string dated_tomorrow;
  double first_push_s = 0;
  double peak_mb = 0;

  Days() {
    dir = std::filesystem::temp_directory_path() / ("tavolyn-bench-push-" + std::to_string(::getpid()));
    set_demo_secrets();
    const auto now = std::chrono::system_clock::now();
    {
      auto sender = open_database(dir / "sender");
      auto lock = sender->lock();
      if (!lock) bench_failed("lock: " + lock.error());
      db::Connection& conn = **lock;
      seed_the_year_of_t2(conn);
      auto exported = fifty_days_of(conn, now);
      bundle = sync::full_sync::serialize_full_sync_bundle(exported);
      exported.sync_date = db::business_date_at(now + std::chrono::hours(48), 0);
      dated_tomorrow = sync::full_sync::serialize_full_sync_bundle(exported);
    }
    primary = open_database(dir / "primary");
    {
      // T2 joined this primary: the installation's token speaks for no other.
      auto lock = primary->lock();
      if (!lock) bench_failed("lock: " + lock.error());
      auto joined = (*lock)->execute(
          "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) "
          "VALUES ('T2', 'Bar', datetime('now'), 0, datetime('now'))");
      if (!joined) bench_failed("join: " + joined.error().text());
    }
    tills = tills_of(dir / "primary" / "pos.db");
    server = start_primary(primary, tills);

    // Accepted whole before anything is timed.
    Push first;
    const auto begin = std::chrono::steady_clock::now();
    peak_mb = bench::added_peak_mb([&] { first = push(server->port(), bundle); });
    first_push_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (first.status != 200) bench_failed("the push was refused: " + std::to_string(first.status) + " " + first.body);
    // Each sale with its KOT: the kitchen's rows are T2's too.
    if (first.body.find("\"orders\":" + std::to_string(kOrders)) == std::string::npos ||
        first.body.find("\"kots\":" + std::to_string(kOrders)) == std::string::npos) {
      bench_failed("the push did not import the 50 days: " + first.body);
    }
  }
  ~Days() {
    server.reset();
    tills.reset();
    primary.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Days& days() {
  static Days d;
  return d;
}

// The 50 days exported with `cancellations` whole-line cancellations among
// their orders, pushed to a primary of their own that already holds
// kStoredCancellations of its own, the first push accepted whole.
constexpr int kStoredCancellations = 20'000;
constexpr int kPushedCancellations[] = {0, 1'000, 10'000, 20'000};

struct CancelledPush {
  int cancellations = 0;
  std::shared_ptr<db::Database> primary;
  std::shared_ptr<db::Database> tills;
  std::unique_ptr<web::WebServer> server;
  std::string bundle;
};

struct CancelledDays {
  std::filesystem::path dir;
  std::vector<CancelledPush> pushes;

  CancelledDays() {
    dir = std::filesystem::temp_directory_path() / ("tavolyn-bench-push-cancelled-" + std::to_string(::getpid()));
    set_demo_secrets();
    const auto now = std::chrono::system_clock::now();
    auto sender = open_database(dir / "sender");
    {
      auto lock = sender->lock();
      if (!lock) bench_failed("lock: " + lock.error());
      db::Connection& conn = **lock;
      seed_the_year_of_t2(conn);
      int held = 0;
      for (const int cancellations : kPushedCancellations) {
        // Lines cancelled whole before their bills were settled: the line
        // is gone, its cancellation stays, the bill is of what is left.
        auto cancelled = conn.execute(
            "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
            "cancel_type, reason, auth_level, amount_impact, created_at) "
            "WITH RECURSIVE k(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?2) "
            "SELECT 'oc-gone-' || i, o.id, 'gone-' || i, 'Paneer Tikka', 1, 1, 'full_item', 'Wrong dish', 'none', "
            "230, o.business_date || ' 12:00:00' FROM k JOIN orders o "
            "ON o.id = 'seed-' || (k.i % ?3) WHERE ?2 > ?1",
            held, cancellations, static_cast<std::int64_t>(kOrders));
        if (!cancelled) bench_failed("cancellations: " + cancelled.error().text());
        held = cancellations;
        const auto exported = fifty_days_of(conn, now);
        if (exported.order_cancellations.size() != static_cast<std::size_t>(cancellations)) {
          bench_failed("the export holds " + std::to_string(exported.order_cancellations.size()) +
                       " cancellations, not " + std::to_string(cancellations));
        }
        pushes.push_back(CancelledPush{cancellations, nullptr, nullptr, nullptr,
                                       sync::full_sync::serialize_full_sync_bundle(exported)});
      }
    }
    sender.reset();
    for (CancelledPush& p : pushes) {
      const auto at = dir / ("primary-" + std::to_string(p.cancellations));
      p.primary = open_database(at);
      {
        auto lock = p.primary->lock();
        if (!lock) bench_failed("lock: " + lock.error());
        // T2 joined; the primary's own orders of two months ago carry its
        // own 20,000 lines cancelled whole.
        auto held = (*lock)->execute_batch(
            "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) "
            "VALUES ('T2', 'Bar', datetime('now'), 0, datetime('now'));"
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
            "INSERT INTO orders (id, order_number, order_type, status, subtotal, grand_total, business_date, "
            "terminal_id, created_at, updated_at) SELECT 'prior-' || i, 'T1-' || printf('%03d', i % 200 + 1), "
            "'takeaway', 'cancelled', 0, 0, date('now', '-' || (60 + i / 200) || ' days'), 'T1', "
            "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 + i / 200) || ' days'), "
            "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 + i / 200) || ' days') FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
            "INSERT INTO order_cancellations (id, order_id, order_item_id, item_name, original_qty, cancelled_qty, "
            "cancel_type, reason, auth_level, amount_impact, created_at) SELECT 'oc-prior-' || i, "
            "'prior-' || (i / 10), 'prior-line-' || i, 'Dal', 1, 1, 'full_item', 'Wrong dish', 'none', 200, "
            "datetime('now', '-60 days') FROM n;"
            "COMMIT;");
        if (!held) bench_failed("the primary's own cancellations: " + held.error().text());
      }
      p.tills = tills_of(at / "pos.db");
      p.server = start_primary(p.primary, p.tills);
      const Push first = push(p.server->port(), p.bundle);
      if (first.status != 200) bench_failed("the push was refused: " + std::to_string(first.status) + " " + first.body);
      if (first.body.find("\"orders\":" + std::to_string(kOrders)) == std::string::npos) {
        bench_failed("the push did not import the 50 days: " + first.body);
      }
      auto lock = p.primary->lock();
      if (!lock) bench_failed("lock: " + lock.error());
      auto stored = (*lock)->query_one<std::int64_t>(
          "SELECT COUNT(*) FROM order_cancellations WHERE cancel_type = 'full_item'");
      if (!stored || *stored != kStoredCancellations + p.cancellations) {
        bench_failed("the primary holds " + (stored ? std::to_string(*stored) : stored.error().text()) +
                     " cancellations after the first push");
      }
    }
  }
  ~CancelledDays() {
    pushes.clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PushWithWholeLineCancellations(benchmark::State& state) {
  static CancelledDays days;
  constexpr int kRounds = 5;
  std::map<int, std::vector<double>> took;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (CancelledPush& p : days.pushes) {
        const auto begin = std::chrono::steady_clock::now();
        const Push answer = push(p.server->port(), p.bundle);
        took[p.cancellations].push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (answer.status != 200) {
          state.SkipWithError(("the push was refused: " + answer.body).c_str());
          return;
        }
      }
    }
  }
  const double without = median(took[0]);
  for (const int n : kPushedCancellations) {
    const double with = median(took[n]);
    state.counters["push_s_" + std::to_string(n)] = with;
    if (n > 0) state.counters["extra_pct_" + std::to_string(n)] = 100.0 * (with - without) / without;
  }
  state.SetLabel("goal: each extra_pct <= 10");
}

void counters(benchmark::State& state, std::size_t bytes) {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["first_push_s"] = days().first_push_s;
  state.counters["peak_mb"] = days().peak_mb;
  state.counters["maxrss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_PushFiftyDays(benchmark::State& state) {
  Days& y = days();
  TillBeside till(y.tills);
  for (auto _ : state) {
    auto answer = push(y.server->port(), y.bundle);
    if (answer.status != 200) state.SkipWithError(("the push was refused: " + answer.body).c_str());
  }
  till.stop();
  if (!till.refusals().empty()) {
    state.SkipWithError(("a till's sale was refused during the push: " + till.refusals().front()).c_str());
  }
  counters(state, y.bundle.size());
  state.counters["till_sales"] = static_cast<double>(till.sales());
  state.counters["till_longest_ms"] = till.longest_ms();
}

void BM_PushFiftyDaysRefusedByDate(benchmark::State& state) {
  Days& y = days();
  for (auto _ : state) {
    auto answer = push(y.server->port(), y.dated_tomorrow);
    if (answer.status != 400) state.SkipWithError(("the push was not refused by its date: " + answer.body).c_str());
  }
  counters(state, y.dated_tomorrow.size());
}

// The transfer alone: a body of the largest size a push may have that is
// all blanks but its last byte, read whole and refused by the JSON reader at
// that byte.
void BM_PushBlanksOfTheLimit(benchmark::State& state) {
  static const std::string blanks = [] {
    std::string text(web::kSyncBodyLimit, ' ');
    text.back() = 'x';
    return text;
  }();
  static std::unique_ptr<web::WebServer> server = start_primary(nullptr);
  if (push(server->port(), blanks).status != 400) {
    state.SkipWithError("the blanks were not read and refused");
    return;
  }
  for (auto _ : state) {
    auto answer = push(server->port(), blanks);
    if (answer.status != 400) state.SkipWithError(("the blanks were not refused: " + answer.body).c_str());
  }
  state.counters["mb"] = static_cast<double>(blanks.size()) / (1024.0 * 1024.0);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(blanks.size()));
}

}  // namespace

BENCHMARK(BM_PushBlanksOfTheLimit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PushFiftyDays)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PushFiftyDaysRefusedByDate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PushWithWholeLineCancellations)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
