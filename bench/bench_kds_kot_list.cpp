// A kitchen display's poll of GET /api/kds/kots over the local web server on
// loopback, as the browser asks for it: 1,000 KOTs of three lines each, the
// whole list with every KOT's lines, through one kept-alive connection (the
// server's lock, the device-session check, the list query, one lines query
// per KOT, the JSON). Beside it, the raw SQL of the same reads in the same
// run, as a floor. p50 and p99 of single requests.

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
#include "commands/kots/handheld_reads.hpp"
#include "common/random.hpp"
#include "json/reader.hpp"
#include "web_server/kds_time.hpp"
#include "web_server/kds_views.hpp"
#include "web_server/server.hpp"

namespace tavolyn::commands {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr int kKots = 1000;

void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1000 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, created_at, updated_at)
    SELECT 'o-' || i, 'T1-' || i, 'dine_in', 'active', 'T' || (i % 20), date('now'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (1000 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (1000 - i) || ' minutes') FROM n;
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at)
    SELECT 'k-' || i, 'o-' || i, 'K-T1-' || printf('%04d', i + 1),
           CASE i % 3 WHEN 0 THEN 'kitchen' WHEN 1 THEN 'bar' ELSE 'tandoor' END,
           CASE i % 4 WHEN 0 THEN 'pending' WHEN 1 THEN 'preparing' WHEN 2 THEN 'ready' ELSE 'completed' END,
           date('now'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (1000 - i) || ' minutes') FROM n;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'l-' || i || '-' || j, 'o-' || i, 'item-1', 'Dish ' || j, 1 + j, 230, 5, 230, 'pending'
    FROM n, (SELECT 0 AS j UNION ALL SELECT 1 UNION ALL SELECT 2);
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, allergens, created_at)
    SELECT 'ki-' || i || '-' || j, 'k-' || i, 'l-' || i || '-' || j, 'Dish ' || j, 1 + j, 'pending', '["nuts"]',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (1000 - i) || ' minutes')
    FROM n, (SELECT 0 AS j UNION ALL SELECT 1 UNION ALL SELECT 2);
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

struct Served {
  BenchDatabase& b = seeded_bench_database("kds-kot-list", seed);
  std::unique_ptr<web::WebServer> server;
  std::string token = new_uuid_v4();

  Served() {
    {
      auto conn = b.context.db->lock();
      auto now = std::chrono::system_clock::now();
      auto made = (*conn)->execute(
          "INSERT INTO kds_sessions (id, token_digest, device_id, user_id, created_at, expires_at, last_activity_at, "
          "is_active) VALUES (?1, ?2, 'kds-bench', 'user-kitchen-1', ?3, ?4, ?3, 1)",
          new_uuid_v4(), session_token_digest(token), web::kds_time_text(now),
          web::kds_time_text(now + std::chrono::hours(8)));
      if (!made) bench_failed("session: " + made.error().text());
    }
    auto state = std::make_shared<web::WebServerState>();
    state->db = b.context.db;
    state->services = b.context.services;
    server = bench::start_loopback_server(state);
  }
};

Served& served() {
  static Served* s = new Served();
  return *s;
}

void BM_KdsKotList(benchmark::State& state) {
  auto& s = served();
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), s.server->port()));
  http::request<http::empty_body> req{http::verb::get, "/api/kds/kots", 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::authorization, "Bearer " + s.token);
  req.keep_alive(true);
  beast::flat_buffer buffer;
  auto fetch = [&] {
    http::write(stream, req);
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    return parser.release();
  };
  auto first = fetch();
  auto list = json::parse(first.body());
  if (first.result_int() != 200 || !list || !list->is_array() || list->as_array().size() != kKots ||
      list->as_array().front().find("items")->as_array().size() != 3) {
    bench_failed("GET /api/kds/kots did not answer the seeded KOTs: " + first.body().substr(0, 200));
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto res = fetch();
    benchmark::DoNotOptimize(res);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["bytes"] = static_cast<double>(first.body().size());
  report_percentiles(state, us);
}
BENCHMARK(BM_KdsKotList)->Unit(benchmark::kMillisecond)->Iterations(100);

// The route's two statements on the read pool, where the route reads them,
// each prepared once per connection as the program prepares it.
void BM_KdsKotListRawSql(benchmark::State& state) {
  auto& s = served();
  const std::string list_sql = std::string(kots::kKdsKotSelect) + " ORDER BY k.created_at DESC";
  const std::string items_sql =
      "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, status, allergens, "
      "created_at FROM kot_items WHERE kot_id = ?1 ORDER BY created_at";
  const auto read_list = [&]() -> Result<std::size_t> {
    auto read = read_list_and_lines(*s.b.context.db, list_sql, items_sql);
    if (!read) return err(read.error());
    if (read->rows != kKots || read->lines != 3 * kKots) return err("raw reads did not see the seeded KOTs");
    return read->rows;
  };
  if (auto first = read_list(); !first) bench_failed(first.error());
  time_calls(state, read_list);
}
BENCHMARK(BM_KdsKotListRawSql)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
