// A kitchen display's poll of GET /api/kds/kots over the local web server on
// loopback, as the browser asks for it: 1,000 KOTs of three lines each, the
// first line of each with an add-on, the whole list with every KOT's lines,
// through one kept-alive connection (the server's lock, the device-session
// check, the list query, the lines and add-ons of all listed KOTs, the
// JSON). Beside it, two floors in the same run: the raw SQL of the list and
// one lines query per KOT, and the raw SQL of the route's own three
// statements (the list, the lines by the KOTs' ids, the add-ons by the
// lines'). p50 and p99 of single requests (goal: the route's p50 within
// twice the first floor's, the SQL that any list of these tickets and their
// lines must run).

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
    INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price)
    SELECT 'a-' || i, 'l-' || i || '-0', 'addon-1', 'Extra Cheese', 50 FROM n;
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
  const auto with_addon = [](const json::Value& kot) {
    for (const auto& line : kot.find("items")->as_array()) {
      if (json::to_string(*line.find("addonNames")) == R"(["Extra Cheese"])") return true;
    }
    return false;
  };
  if (first.result_int() != 200 || !list || !list->is_array() || list->as_array().size() != kKots ||
      list->as_array().front().find("items")->as_array().size() != 3 || !with_addon(list->as_array().front()) ||
      !with_addon(list->as_array().back())) {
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

// The three statements of the route as it runs them, on the read pool, each
// prepared once per connection: the list, every listed KOT's lines by the
// KOTs' ids, and those lines' add-ons by the lines' order lines, the ids
// handed over as JSON arrays.
void BM_KdsKotListRawSqlByIds(benchmark::State& state) {
  auto& s = served();
  const std::string list_sql = std::string(kots::kKdsKotSelect) + " ORDER BY k.created_at DESC";
  const std::string lines_sql =
      "SELECT " + std::string(models::KOT_ITEM_COLUMNS) +
      " FROM kot_items WHERE kot_id IN (SELECT value FROM json_each(?1)) ORDER BY kot_id, rowid";
  const std::string addons_sql =
      "SELECT order_item_id, addon_name FROM order_item_addons "
      "WHERE order_item_id IN (SELECT value FROM json_each(?1)) ORDER BY order_item_id, rowid";
  // The ids of the first column of every row, as one JSON array, every other column read too.
  const auto ids_of = [](sqlite3_stmt* stmt, int id_column) {
    std::string ids = "[";
    std::size_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
      if (rows++ > 0) ids += ',';
      ids += '"';
      ids += reinterpret_cast<const char*>(sqlite3_column_text(stmt, id_column));
      ids += '"';
    }
    sqlite3_reset(stmt);
    return std::pair{ids + "]", rows};
  };
  const auto read_list = [&]() -> Result<std::size_t> {
    return s.b.context.db->read([&](db::Connection& conn) -> Result<std::size_t> {
      auto list = conn.prepare_cached(list_sql);
      auto lines = conn.prepare_cached(lines_sql);
      auto addons = conn.prepare_cached(addons_sql);
      if (!list || !lines || !addons) return err(std::string("prepare: ") + sqlite3_errmsg(conn.raw()));
      auto [kot_ids, kots] = ids_of(list->raw(), 0);
      sqlite3_bind_text(lines->raw(), 1, kot_ids.c_str(), -1, SQLITE_TRANSIENT);
      auto [line_ids, line_count] = ids_of(lines->raw(), 2);
      sqlite3_bind_text(addons->raw(), 1, line_ids.c_str(), -1, SQLITE_TRANSIENT);
      const std::size_t addon_count = step_reading_every_column(addons->raw());
      if (kots != kKots || line_count != 3 * kKots || addon_count != kKots) {
        return err("raw reads did not see the seeded KOTs");
      }
      return kots;
    });
  };
  if (auto first = read_list(); !first) bench_failed(first.error());
  time_calls(state, read_list);
}
BENCHMARK(BM_KdsKotListRawSqlByIds)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
