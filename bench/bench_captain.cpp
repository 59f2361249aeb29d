// A waiter's handheld reading the floor on a busy evening after a year of
// trade, over the local web server on loopback through one kept-alive
// connection: the year of orders before today (100,375, half of them left
// "paid", each with a KOT of the same waiter and a payment, every fiftieth
// taken back), 275 orders of today, and 60 tables in four sections each
// holding one of today's orders.
// Timed: GET /api/captain/sync/snapshot (the floor, the day's open orders,
// the waiter's 50 newest KOTs of the day), GET /api/captain/tables and GET
// /api/captain/kots/mine (the waiter's 50 newest KOTs of the whole year, every
// one of the year's KOTs being theirs); beside them the raw SQL of the
// snapshot's and of the KOT list's reads in the same run, as a floor.
// p50 and p99 of single requests.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bench_database.hpp"
#include "loopback_server.hpp"
#include "commands/kit/access.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "json/reader.hpp"
#include "web_server/captain_auth.hpp"
#include "web_server/rate_limiter.hpp"
#include "web_server/server.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The route checks compare against these two, but the seeding SQL spells out 60 and 275 by itself;
// change them together.
constexpr std::size_t kTables = 60;
constexpr std::size_t kTodaysOrders = 275;

void seed(db::Connection& conn) {
  // The year comes first because the statements below find its orders by their 'seed-' ids.
  if (auto year = seed_year_of_orders(conn); !year) bench_failed("seeding the year: " + year.error().text());
  // Today's order i is created 275 - i minutes ago, so today-0 is the oldest. Orders 0 to 59 are
  // 'active' and sit at tables B0 to B59, 15 to a section; the other 215 are 'paid' and have no
  // table. The year's 'paid' orders match the snapshot's status filter too, so only the date keeps
  // them out. Today's rows use the local calendar date, and a business day starting at hour 0
  // keeps that equal to the business date.
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    DELETE FROM tables;
    -- Half the year's orders stay "paid", as a till that never completes them leaves them.
    UPDATE orders SET status = 'paid' WHERE id LIKE 'seed-%' AND rowid % 2 = 0;
    INSERT INTO kots (id, order_id, kot_number, station, status, priority, captain_id, business_date, created_at)
    SELECT 'k-' || id, id, 'K-' || id, 'kitchen', 'completed', 'normal', 'user-waiter-1', business_date, created_at
    FROM orders WHERE id LIKE 'seed-%';
    INSERT INTO payments (id, order_id, amount, payment_method, status)
    SELECT 'p-' || id, id, grand_total, 'cash', CASE WHEN rowid % 50 = 0 THEN 'cancelled' ELSE 'completed' END
    FROM orders WHERE id LIKE 'seed-%';
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 275 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, table_number, grand_total, business_date, created_at,
                        updated_at)
    SELECT 'today-' || i, 'T1-' || printf('%03d', i + 1), 'dine_in', CASE WHEN i < 60 THEN 'active' ELSE 'paid' END,
           CASE WHEN i < 60 THEN 'B' || i END, 500 + i, date('now', 'localtime'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (275 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now') FROM n;
    INSERT INTO kots (id, order_id, kot_number, station, status, priority, captain_id, business_date, created_at)
    SELECT 'kt-' || i, 'today-' || i, 'K-T1-' || printf('%03d', i + 1), 'kitchen', 'preparing', 'normal',
           'user-waiter-1', date('now', 'localtime'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (275 - i) || ' minutes') FROM n;
    INSERT INTO tables (id, table_number, section, capacity, status, current_order_id, occupied_at, created_at,
                        updated_at)
    SELECT 't-' || i, 'B' || i, 'section-' || (i % 4), 4, 'occupied', 'today-' || i,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now'), 'c', 'u' FROM n WHERE i < 60;
    DROP TABLE n;
    UPDATE settings SET business_day_start_hour = 0;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

// What the route benchmarks share: the seeded database, a running server on it and the token of a
// signed-in waiter. The database reference is a member initializer, so seeding is finished before
// the constructor body writes the session.
struct Served {
  BenchDatabase& b = seeded_bench_database("captain", seed);
  std::unique_ptr<web::WebServer> server;
  std::string token;

  Served() {
    {
      // Held in a block of its own, so the connection is given back before the server starts on
      // the same database.
      auto conn = b.context.db->lock();
      token = *random_hex_token(32);
      auto now = std::chrono::system_clock::now();
      // The row holds only the digest, while the plain token stays in the member for the clients'
      // Bearer header. ?3 fills both the creation and the last activity time, and the session
      // lasts eight hours. Its user is the waiter who owns all the seeded KOTs, as the KOT lists
      // need.
      auto made = (*conn)->execute(
          "INSERT INTO captain_sessions (id, token_digest, device_id, user_id, created_at, expires_at, "
          "last_activity_at, is_active) VALUES (?1, ?2, 'hh-bench', 'user-waiter-1', ?3, ?4, ?3, 1)",
          new_uuid_v4(), session_token_digest(token), web::captain_time_text(now),
          web::captain_time_text(now + std::chrono::hours(8)));
      if (!made) bench_failed("session: " + made.error().text());
    }
    auto state = std::make_shared<web::WebServerState>();
    state->db = b.context.db;
    state->services = b.context.services;
    // Every snapshot is let through (and still counted): a clock a minute on at each look.
    state->limiter = std::make_shared<web::RateLimiter>([t = std::chrono::steady_clock::now()]() mutable {
      // The lambda keeps and advances its own time point, hence mutable; real time plays no part
      // after the start.
      return t += std::chrono::seconds(61);
    });
    server = bench::start_loopback_server(state);
  }
};

// Built on the first call and never deleted, so the server keeps running through all benchmarks
// and no destructor of it runs at exit.
Served& served() {
  static Served* s = new Served();
  return *s;
}

// One kept-alive connection with one prepared request. The stream is built on io, so io must stay
// declared before it.
struct Client {
  asio::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;
  http::request<http::empty_body> req;

  Client(const std::string& target, const std::string& token) : req{http::verb::get, target, 11} {
    // Connecting happens in the constructor, outside the timed calls; a refused connection throws.
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), served().server->port()));
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::authorization, "Bearer " + token);
    req.keep_alive(true);
  }
  // Sends the same request again and waits for the whole answer. The buffer is a member because a
  // read may take in bytes past the end of one message, which belong to the next.
  http::response<http::string_body> fetch() {
    http::write(stream, req);
    // A parser takes a single message, so each answer gets a new one.
    http::response_parser<http::string_body> parser;
    // Beast limits a response body to 8 MB by default; this raises it to 64 MB so that a large
    // answer does not end in an error.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    return parser.release();
  }
};

// Times one GET route. The first answer is fetched untimed, parsed and passed to check, which
// returns whether it shows the seeded floor; the timed answers are tested for their status only,
// so JSON parsing on this side does not count.
template <class Check>
void time_route(benchmark::State& state, const std::string& target, Check check) {
  auto& s = served();
  Client client(target, s.token);
  auto first = client.fetch();
  auto answer = json::parse(first.body());
  // The order matters: the answer is dereferenced for check only once parsing is known to have
  // worked.
  if (first.result_int() != 200 || !answer || !check(*answer)) {
    bench_failed("GET " + target + " did not answer the seeded floor: " + first.body().substr(0, 300));
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto res = client.fetch();
    if (res.result_int() != 200) bench_failed("GET " + target + " answered " + std::to_string(res.result_int()));
    benchmark::DoNotOptimize(res);
    // The clock is read before push_back runs, so growing the vector is not part of the sample.
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["bytes"] = static_cast<double>(first.body().size());
  report_percentiles(state, us);
}

void BM_CaptainSnapshot(benchmark::State& state) {
  // All 275 orders of today are 'active' or 'paid' and so must be listed, while the waiter's 275
  // KOTs of today are cut to 50.
  time_route(state, "/api/captain/sync/snapshot", [](const json::Value& v) {
    return v.is_object() && v.find("tables")->as_array().size() == kTables &&
           v.find("orders")->as_array().size() == kTodaysOrders && v.find("kots")->as_array().size() == 50;
  });
}
BENCHMARK(BM_CaptainSnapshot)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_CaptainTables(benchmark::State& state) {
  time_route(state, "/api/captain/tables", [](const json::Value& v) {
    // The order number comes from the table's current order, so a string there shows that the two
    // were joined.
    return v.is_array() && v.as_array().size() == kTables && v.as_array().front().find("orderNumber")->is_string();
  });
}
BENCHMARK(BM_CaptainTables)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_CaptainMyKots(benchmark::State& state) {
  time_route(state, "/api/captain/kots/mine", [](const json::Value& v) {
    // The waiter has a KOT for each order of the year and of today, so the page of 50 must be
    // full.
    return v.is_array() && v.as_array().size() == 50 && v.as_array().front().find("kotNumber")->is_string();
  });
}
BENCHMARK(BM_CaptainMyKots)->Unit(benchmark::kMillisecond)->Iterations(200);

// The list's KOT select and its 50 item selects, as SQLite runs them bare,
// on the read pool where the route reads them, each prepared once per
// connection as the program prepares it.
void BM_CaptainMyKotsRawSql(benchmark::State& state) {
  auto& s = served();
  const std::string list_sql =
      "SELECT k.id, k.order_id, k.kot_number, k.station, k.status, k.priority, k.printed, "
      "k.printed_at, k.terminal_id, k.version, k.acknowledged_at, k.preparing_at, k.ready_at, "
      "k.served_at, k.completed_at, k.stock_deducted_at, k.created_at, o.order_type, "
      "o.table_number, o.customer_name, k.captain_id, o.source, ao.platform_order_number "
      "FROM kots k LEFT JOIN orders o ON k.order_id = o.id LEFT JOIN aggregator_orders ao ON "
      "ao.order_id = o.id WHERE k.captain_id = 'user-waiter-1' ORDER BY k.created_at DESC LIMIT 50";
  // Run once for each KOT of the list, with that KOT's id as ?1.
  const std::string items_sql =
      "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, status, "
      "allergens, created_at, cancelled_qty FROM kot_items WHERE kot_id = ?1";
  // Fails unless exactly 50 KOTs were read, so a statement that matches nothing cannot pass for a
  // fast one.
  const auto read_list = [&]() -> Result<std::size_t> {
    auto read = read_list_and_lines(*s.b.context.db, list_sql, items_sql);
    if (!read) return err(read.error());
    if (read->rows != 50) return err("the raw list read " + std::to_string(read->rows) + " KOTs");
    return read->rows + read->lines;
  };
  if (auto first = read_list(); !first) bench_failed(first.error());
  time_calls(state, read_list);
}
BENCHMARK(BM_CaptainMyKotsRawSql)->Unit(benchmark::kMillisecond)->Iterations(200);

// The snapshot's three statements, on the read pool as the route reads them.
void BM_CaptainSnapshotRawSql(benchmark::State& state) {
  auto& s = served();
  // Worked out once, before the timing, so the shared lock and this query stay out of the samples.
  const std::string today = [&] {
    auto conn = s.b.context.db->lock();
    if (!conn) bench_failed("lock: " + conn.error());
    return db::current_business_date(**conn);
  }();
  // The tables, the day's open orders and the waiter's KOTs. The unary plus in +status keeps
  // SQLite from using an index for that term: about half of the year's 100,375 orders are 'paid',
  // while the date narrows them to 275. Rows without a business date fall back on the first ten
  // characters of created_at.
  const char* sql[] = {
      "SELECT t.id, t.table_number, t.section, t.capacity, t.status, t.current_order_id, t.occupied_at, t.notes, "
      "t.covers, t.created_at, t.updated_at, o.order_number, o.grand_total, CASE WHEN o.status = 'partially_paid' OR "
      "(o.status = 'active' AND EXISTS(SELECT 1 FROM payments WHERE order_id = o.id AND status = 'cancelled')) "
      "THEN 1 ELSE 0 END FROM tables t LEFT JOIN orders o ON t.current_order_id = o.id "
      "ORDER BY t.section, t.table_number",
      "SELECT id, order_number, order_type, status, table_number, customer_name, grand_total, created_at FROM orders "
      "WHERE +status IN ('active', 'paid') AND (business_date = ?1 OR (business_date IS NULL AND "
      "SUBSTR(created_at, 1, 10) = ?1)) ORDER BY created_at DESC",
      "SELECT k.id, k.order_id, k.kot_number, k.station, k.status, k.priority, k.captain_id, o.table_number, "
      "o.order_number FROM kots k LEFT JOIN orders o ON k.order_id = o.id WHERE k.captain_id = 'user-waiter-1' AND "
      "k.status != 'cancelled' AND COALESCE(k.business_date, SUBSTR(k.created_at, 1, 10)) = ?1 "
      "ORDER BY k.created_at DESC LIMIT 50"};
  const auto read_snapshot = [&] {
    return s.b.context.db->read([&](db::Connection& conn) -> Result<std::size_t> {
      std::size_t rows = 0;
      for (const char* text : sql) {
        auto stmt = conn.prepare_cached(text);
        if (!stmt) return err(std::string("prepare: ") + sqlite3_errmsg(conn.raw()));
        // The tables statement has no parameter and skips the bind. In the other two ?1 is a
        // single parameter however often it appears, so one bind is enough. SQLITE_TRANSIENT makes
        // SQLite take its own copy of the text.
        if (stmt->parameter_count() > 0) sqlite3_bind_text(stmt->raw(), 1, today.c_str(), -1, SQLITE_TRANSIENT);
        // Each column is read, not just stepped over, so that the cost of fetching the values is
        // in the figure.
        rows += step_reading_every_column(stmt->raw());
      }
      return rows;
    });
  };
  // One untimed run first, so that an error in the SQL stops the benchmark before any sample is
  // taken.
  if (auto first = read_snapshot(); !first) bench_failed(first.error());
  time_calls(state, read_snapshot);
}
BENCHMARK(BM_CaptainSnapshotRawSql)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
