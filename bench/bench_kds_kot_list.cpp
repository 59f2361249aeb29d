// A kitchen display's board, GET /api/kds/kots, over the local web server on
// loopback, as the browser asks for it (one kept-alive connection; the
// server's lock, the device-session check, the board's statement, the lines
// and add-ons of its tickets, the JSON, the compression):
//
// - On a year of a busy restaurant (the orders benchmark's 100,375 orders,
//   each with its served KOT of three lines) during a dinner service of 30
//   tickets in the works, and beside it the same service on a database with
//   nothing before it: one poll, as a browser on the restaurant's network
//   asks it ("Accept-Encoding: gzip, deflate"). Counters: the bytes that
//   travel (wire_kb) and the board's JSON (json_kb), p50 and p99 in µs.
//   Goal: on a year, a poll <= 50 KB and <= 20 ms.
// - On the same year with a kitchen far behind, 300 tickets open (90
//   pending, 60 acknowledged, 30 preparing, 120 ready; three lines each,
//   one with an add-on and a nut), a page of each screen as a browser asks
//   for it: the board's first screen (its Active tab, the 100 that have
//   waited longest of 180), the Ready tab and the pass (100 of 120 each).
//   Each answer is checked first: the oldest ticket first, a next page
//   named, and the counts of all 300 beside it. Goal: each <= 50 KB and <=
//   20 ms.
// - A new ticket on screen: create_kot at the till, its message on a
//   display's socket, and the poll that message sets off, until the answer
//   holds the new ticket; on the year and on the empty database. Goal: <= 100
//   ms however long the kitchen has kept its tickets.
// - A kitchen behind by more than a page (1,000 tickets of three lines, 750
//   of them open): the board's first page through the route, beside two
//   floors in the same run: the raw SQL of the same page and one lines query
//   per ticket, and the raw SQL of the route's own three statements (the
//   page, the lines by the tickets' ids, the add-ons by the lines'). Goal:
//   the route's p50 within twice the first floor's.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "bench_database.hpp"
#include "loopback_server.hpp"
#include "year_of_orders.hpp"
#include "commands/kit/access.hpp"
#include "commands/kots/commands.hpp"
#include "commands/kots/handheld_reads.hpp"
#include "commands/kots/kots.hpp"
#include "common/random.hpp"
#include "json/reader.hpp"
#include "web_server/kds_time.hpp"
#include "web_server/kds_views.hpp"
#include "web_server/kitchen_feed.hpp"
#include "web_server/server.hpp"

namespace tavolyn::commands {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

constexpr const char* kLanBrowserCodings = "gzip, deflate";

// ---------------------------------------------------------------- the display's server

// The kitchen's sync messages go to the displays' sockets, as the program's
// outbox hands them to its kitchen feed.
class FeedOutbox final : public Outbox {
 public:
  explicit FeedOutbox(web::KitchenFeed& feed) : feed_(feed) {}
  void emit(std::string_view, json::Value) override {}
  bool send_sync_message(sync::SyncPayload payload) override { return feed_.send_sync_message(std::move(payload)); }

 private:
  web::KitchenFeed& feed_;
};

// A database seeded by `Seed`, a kitchen display's session on it, and the
// web server over it with the kitchen feed; the commands of the database's
// context announce through the feed.
struct Served {
  BenchDatabase& b;
  web::KitchenFeed feed{nullptr, [] { return std::string("T1"); }};
  FeedOutbox outbox{feed};
  std::unique_ptr<web::WebServer> server;
  std::string token = new_uuid_v4();

  explicit Served(BenchDatabase& database) : b(database) {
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
    b.context.services.outbox = &outbox;
    auto state = std::make_shared<web::WebServerState>();
    state->db = b.context.db;
    state->services = b.context.services;
    state->feed = &feed;
    server = bench::start_loopback_server(state);
  }
};

// One browser's kept-alive connection to the board.
class BoardPoller {
 public:
  BoardPoller(const Served& s, std::string target, const char* codings) : stream_(io_) {
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), s.server->port()));
    req_ = {http::verb::get, target, 11};
    req_.set(http::field::host, "127.0.0.1");
    req_.set(http::field::authorization, "Bearer " + s.token);
    if (codings != nullptr) req_.set(http::field::accept_encoding, codings);
    req_.keep_alive(true);
  }
  http::response<http::string_body> poll() {
    http::write(stream_, req_);
    http::response_parser<http::string_body> parser;
    parser.body_limit(256 * 1024 * 1024);
    http::read(stream_, buffer_, parser);
    return parser.release();
  }

 private:
  asio::io_context io_;
  beast::tcp_stream stream_;
  http::request<http::empty_body> req_;
  beast::flat_buffer buffer_;
};

// The board's JSON as the browser reads it: gunzipped when it came so.
std::string board_json(const http::response<http::string_body>& res) {
  if (res[http::field::content_encoding] != "gzip") return res.body();
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) bench_failed("inflateInit2");
  std::string out;
  std::string piece(64 * 1024, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(res.body().data()));
  z.avail_in = static_cast<uInt>(res.body().size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(piece.data(), piece.size() - z.avail_out);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) bench_failed("the board's gzip did not decode");
  return out;
}

std::size_t tickets_in(const std::string& body) {
  std::size_t n = 0;
  for (auto at = body.find("\"kotNumber\""); at != std::string::npos; at = body.find("\"kotNumber\"", at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------- a year, and nothing before

// The year generator's dinner service (30 tickets in the works), the first
// line of each with an add-on and a nut, as a cook's board carries them.
constexpr int kServiceTickets = 30;

void seed_service(db::Connection& conn) {
  if (auto r = seed_dinner_service(conn); !r) bench_failed("seeding the service: " + r.error().text());
  auto r = conn.execute_batch(R"SQL(
    UPDATE kot_items SET allergens = '["nuts"]' WHERE id LIKE 'ki-live-%-0';
    INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price)
    SELECT 'a-' || id, id, 'addon-1', 'Extra Cheese', 50 FROM order_items WHERE id LIKE 'live-%-0';
  )SQL");
  if (!r) bench_failed("seeding the service's add-ons: " + r.error().text());
}

void seed_year(db::Connection& conn) {
  if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding the year: " + r.error().text());
  if (auto r = seed_year_of_kots(conn); !r) bench_failed("seeding the year's kitchen: " + r.error().text());
  seed_service(conn);
  gather_statistics_as_the_program_does(conn);
}

Served& year() {
  // Each database its own lambda: seeded_bench_database keeps one database per seed's type.
  static Served* s = new Served(seeded_bench_database("kds-year", [](db::Connection& c) { seed_year(c); }));
  return *s;
}
Served& empty() {
  static Served* s = new Served(seeded_bench_database("kds-empty", [](db::Connection& c) { seed_service(c); }));
  return *s;
}

// The board of every station holds the service and the ten newest done tickets (none on an empty database).
void poll_board(benchmark::State& state, Served& s, std::size_t done) {
  BoardPoller browser(s, "/api/kds/kots", kLanBrowserCodings);
  auto first = browser.poll();
  const std::string json = board_json(first);
  if (first.result_int() != 200 || tickets_in(json) != kServiceTickets + done ||
      json.find("Extra Cheese") == std::string::npos) {
    bench_failed("GET /api/kds/kots did not answer the board: " + std::to_string(tickets_in(json)) + " tickets, " +
                 json.substr(0, 200));
  }
  time_calls(state, [&] { return browser.poll(); });
  state.counters["wire_kb"] = static_cast<double>(first.body().size()) / 1024.0;
  state.counters["json_kb"] = static_cast<double>(json.size()) / 1024.0;
  state.SetLabel(std::string(first[http::field::content_encoding]) + "; goal on a year: <= 50 KB, <= 20 ms");
}

void BM_KdsBoardPollOnAYear(benchmark::State& state) { poll_board(state, year(), kots::kBoardDoneTickets); }
void BM_KdsBoardPollOnAnEmptyDatabase(benchmark::State& state) { poll_board(state, empty(), 0); }
BENCHMARK(BM_KdsBoardPollOnAYear)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_KdsBoardPollOnAnEmptyDatabase)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---------------------------------------------------------------- a year, with 300 open

// 300 tickets open at once, started one a minute over the last five hours:
// "open-0" (the longest waiting) to "open-299", statuses in turn of ten
// (pending, pending, ack, pending, preparing, ready, ready, ready, ack,
// ready, ...), so that every tab holds tickets of every age.
constexpr int kOpenTickets = 300;
const std::string kOpenCounts = "pending=90, acknowledged=60, preparing=30, ready=120";

void seed_far_behind(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE behind(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 299) INSERT INTO behind SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, terminal_id, created_at,
                        updated_at)
    SELECT 'open-' || i, 'T1-B' || i, 'dine_in', 'active', 'T' || (i % 20 + 1), date('now'), 'T1',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300 - i) || ' minutes')
    FROM behind;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'open-' || i || '-' || k, 'open-' || i, 'item-1', 'Paneer Butter Masala', 2, 230, 5, 460, 'sent_to_kitchen'
    FROM behind, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, ready_at)
    SELECT 'kot-open-' || i, 'open-' || i, 'K-T1-B' || i, CASE i % 3 WHEN 0 THEN 'bar' ELSE 'kitchen' END,
           CASE i % 10 WHEN 0 THEN 'pending' WHEN 1 THEN 'pending' WHEN 2 THEN 'acknowledged' WHEN 3 THEN 'pending'
                       WHEN 4 THEN 'preparing' WHEN 8 THEN 'acknowledged' ELSE 'ready' END,
           date('now'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300 - i) || ' minutes', '+5 minutes')
    FROM behind;
    UPDATE kots SET ready_at = NULL WHERE id LIKE 'kot-open-%' AND status != 'ready';
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, notes, status, allergens, created_at)
    SELECT 'ki-' || oi.id, 'kot-' || oi.order_id, oi.id, oi.item_name, 2, 'Less spicy', 'pending',
           CASE WHEN oi.id LIKE '%-0' THEN '["nuts"]' END, o.created_at
    FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE o.id LIKE 'open-%';
    INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price)
    SELECT 'a-' || id, id, 'addon-1', 'Extra Cheese', 50 FROM order_items WHERE id LIKE 'open-%-0';
    DROP TABLE behind;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the kitchen far behind: " + r.error().text());
}

Served& year_far_behind() {
  static Served* s = new Served(seeded_bench_database("kds-year-300-open", [](db::Connection& c) {
    if (auto r = seed_year_of_orders(c); !r) bench_failed("seeding the year: " + r.error().text());
    if (auto r = seed_year_of_kots(c); !r) bench_failed("seeding the year's kitchen: " + r.error().text());
    seed_far_behind(c);
    gather_statistics_as_the_program_does(c);
  }));
  return *s;
}

// One page as the browser asks for it: checked first (its tickets, the one
// that has waited longest first, a next page named, the counts of all 300),
// then timed.
void poll_page(benchmark::State& state, const std::string& target, std::size_t tickets, const std::string& oldest) {
  auto& s = year_far_behind();
  BoardPoller browser(s, target, kLanBrowserCodings);
  auto first = browser.poll();
  const std::string json = board_json(first);
  const auto at = json.find("\"kotNumber\"");
  const bool oldest_first = at != std::string::npos && json.compare(at, 14 + oldest.size(), "\"kotNumber\":\"" + oldest + "\"") == 0;
  if (first.result_int() != 200 || tickets_in(json) != tickets || !oldest_first ||
      first["KDS-Open-Tickets"] != kOpenCounts || first[http::field::link].empty()) {
    bench_failed(target + " did not answer its first page: " + std::to_string(tickets_in(json)) + " tickets, counts " +
                 std::string(first["KDS-Open-Tickets"]) + ", " + json.substr(0, 200));
  }
  time_calls(state, [&] { return browser.poll(); });
  state.counters["wire_kb"] = static_cast<double>(first.body().size()) / 1024.0;
  state.counters["json_kb"] = static_cast<double>(json.size()) / 1024.0;
  state.counters["tickets"] = static_cast<double>(tickets);
  state.SetLabel(std::string(first[http::field::content_encoding]) + "; goal on a year: <= 50 KB, <= 20 ms");
}

// The Active tab's tickets are 0, 1, 2, 3, 4, 8, 10, ...: the oldest is open-0 (K-T1-B0).
void BM_KdsBoardFirstScreenOn300Open(benchmark::State& state) {
  poll_page(state, "/api/kds/kots?statuses=pending%2Cacknowledged%2Cpreparing", kots::kKdsPageTickets, "K-T1-B0");
}
void BM_KdsBoardReadyTabOn300Open(benchmark::State& state) {
  poll_page(state, "/api/kds/kots?statuses=ready", kots::kKdsPageTickets, "K-T1-B5");
}
void BM_KdsPassOn300Open(benchmark::State& state) {
  poll_page(state, "/api/kds/expo/queue", kots::kKdsPageTickets, "K-T1-B5");
}
BENCHMARK(BM_KdsBoardFirstScreenOn300Open)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_KdsBoardReadyTabOn300Open)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_KdsPassOn300Open)->Unit(benchmark::kMillisecond)->Iterations(200);

// A display's socket, as the browser opens it.
class DisplaySocket {
 public:
  explicit DisplaySocket(const Served& s) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), s.server->port()));
    ws_.handshake("127.0.0.1", "/api/kds/ws?token=" + s.token + "&device_id=kds-bench&tab_id=bench&attempt=1");
    if (next().find("\"type\":\"connected\"") == std::string::npos) bench_failed("the socket was not welcomed");
  }
  std::string next() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
};

// The till sends a ticket; the display hears of it and reads the board again,
// until the board it reads holds the ticket. Each round's order is written
// beforehand, untimed.
void new_ticket_shown(benchmark::State& state, Served& s) {
  DisplaySocket display(s);
  BoardPoller browser(s, "/api/kds/kots", kLanBrowserCodings);
  static int round = 0;  // orders of every run stay apart
  std::vector<double> us;
  std::vector<double> created;  // of which the till's create_kot
  for (auto _ : state) {
    const std::string order = "bench-new-" + std::to_string(++round);
    {
      auto conn = s.b.context.db->lock();
      auto made = (*conn)->execute_batch(
          "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, "
          "updated_at) VALUES ('" + order + "', '" + order + "', 'takeaway', 'active', date('now'), 'T1', "
          "strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now'));"
          "INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, "
          "status) VALUES ('" + order + "-0', '" + order + "', 'item-1', 'Dal Makhani', 1, 230, 5, 230, 'pending'), ('" +
          order + "-1', '" + order + "', 'item-4', 'Butter Naan', 2, 60, 5, 120, 'pending');");
      if (!made) bench_failed("the round's order: " + made.error().text());
    }
    auto start = std::chrono::steady_clock::now();
    auto sent = kots::create_kot_command(s.b.context, {s.b.token, {order, std::nullopt}});
    if (!sent || sent->empty()) bench_failed("create_kot: " + (sent ? std::string("no KOT") : sent.error()));
    created.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    const std::string& number = sent->front().kot_number;
    while (display.next().find("\"kot_created\"") == std::string::npos) {
    }
    while (board_json(browser.poll()).find("\"" + number + "\"") == std::string::npos) {
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    // The kitchen works it off: the board stays the size of a service.
    auto conn = s.b.context.db->lock();
    (void)(*conn)->execute("UPDATE kots SET status = 'completed' WHERE order_id = ?1", order);
  }
  report_percentiles(state, us);
  std::sort(created.begin(), created.end());
  if (!created.empty()) state.counters["create_kot_p50_us"] = created[created.size() / 2];
  state.SetLabel("goal: <= 100 ms however long the kitchen has kept its tickets");
}

void BM_KdsNewTicketShownOnAYear(benchmark::State& state) { new_ticket_shown(state, year()); }
void BM_KdsNewTicketShownOnAnEmptyDatabase(benchmark::State& state) { new_ticket_shown(state, empty()); }
BENCHMARK(BM_KdsNewTicketShownOnAYear)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_KdsNewTicketShownOnAnEmptyDatabase)->Unit(benchmark::kMillisecond)->Iterations(50);

// ---------------------------------------------------------------- a kitchen behind by more than a page

constexpr int kKots = 1000;
// What the board's first page holds of it: a page of its 750 open tickets, and the newest done ones.
constexpr std::size_t kFirstPage = kots::kKdsPageTickets + kots::kBoardDoneTickets;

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

Served& behind() {
  static Served* s = new Served(seeded_bench_database("kds-kot-list", [](db::Connection& c) { seed(c); }));
  return *s;
}

void BM_KdsKotList(benchmark::State& state) {
  auto& s = behind();
  BoardPoller browser(s, "/api/kds/kots", nullptr);
  auto first = browser.poll();
  auto list = json::parse(first.body());
  const auto with_addon = [](const json::Value& kot) {
    for (const auto& line : kot.find("items")->as_array()) {
      if (json::to_string(*line.find("addonNames")) == R"(["Extra Cheese"])") return true;
    }
    return false;
  };
  if (first.result_int() != 200 || !list || !list->is_array() || list->as_array().size() != kFirstPage ||
      list->as_array().front().find("items")->as_array().size() != 3 || !with_addon(list->as_array().front()) ||
      !with_addon(list->as_array().back()) || first[http::field::link].empty()) {
    bench_failed("GET /api/kds/kots did not answer the board's first page: " + first.body().substr(0, 200));
  }
  time_calls(state, [&] { return browser.poll(); });
  state.counters["bytes"] = static_cast<double>(first.body().size());
}
BENCHMARK(BM_KdsKotList)->Unit(benchmark::kMillisecond)->Iterations(100);

// The board's first page by hand: the open tickets that have waited longest
// (one more than a page, as the route asks), the ten newest done ones, with
// their orders.
const std::string& raw_first_page() {
  static const std::string sql =
      "WITH open AS (SELECT id, CASE priority WHEN 'rush' THEN 0 ELSE 1 END AS work_rank, "
      "COALESCE(julianday(created_at), 0) AS work_at FROM kots WHERE status IN ('pending', 'acknowledged', "
      "'preparing', 'ready') ORDER BY work_rank, work_at, id LIMIT 101), "
      "done AS (SELECT id, created_at FROM (SELECT id, created_at FROM kots WHERE status = 'completed' "
      "ORDER BY created_at DESC LIMIT 10) UNION ALL SELECT id, created_at FROM (SELECT id, created_at FROM kots "
      "WHERE status = 'served' ORDER BY created_at DESC LIMIT 10) ORDER BY created_at DESC LIMIT 10), "
      "board(id, part, work_rank, work_at) AS (SELECT id, 0, work_rank, work_at FROM open UNION ALL "
      "SELECT id, 1, 0, -COALESCE(julianday(created_at), 0) FROM done) " +
      kots::kds_kot_columns() +
      "FROM board b JOIN kots k ON k.id = b.id LEFT JOIN orders o ON k.order_id = o.id "
      "LEFT JOIN aggregator_orders ao ON ao.order_id = o.id ORDER BY b.part, b.work_rank, b.work_at, k.id";
  return sql;
}

// The page's statement and one lines statement per ticket on the read pool,
// where the route reads them, each prepared once per connection as the
// program prepares it.
void BM_KdsKotListRawSql(benchmark::State& state) {
  auto& s = behind();
  const std::string items_sql =
      "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, status, allergens, "
      "created_at FROM kot_items WHERE kot_id = ?1 ORDER BY created_at";
  const auto read_list = [&]() -> Result<std::size_t> {
    auto read = read_list_and_lines(*s.b.context.db, raw_first_page(), items_sql);
    if (!read) return err(read.error());
    if (read->rows != kFirstPage + 1 || read->lines != 3 * (kFirstPage + 1)) {
      return err("raw reads did not see the seeded KOTs");
    }
    return read->rows;
  };
  if (auto first = read_list(); !first) bench_failed(first.error());
  time_calls(state, read_list);
}
BENCHMARK(BM_KdsKotListRawSql)->Unit(benchmark::kMillisecond)->Iterations(100);

// The three statements of the route as it runs them, on the read pool, each
// prepared once per connection: the page, every listed KOT's lines by the
// KOTs' ids, and those lines' add-ons by the lines' order lines, the ids
// handed over as JSON arrays.
void BM_KdsKotListRawSqlByIds(benchmark::State& state) {
  auto& s = behind();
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
      auto list = conn.prepare_cached(raw_first_page());
      auto lines = conn.prepare_cached(lines_sql);
      auto addons = conn.prepare_cached(addons_sql);
      if (!list || !lines || !addons) return err(std::string("prepare: ") + sqlite3_errmsg(conn.raw()));
      auto [kot_ids, kots] = ids_of(list->raw(), 0);
      sqlite3_bind_text(lines->raw(), 1, kot_ids.c_str(), -1, SQLITE_TRANSIENT);
      auto [line_ids, line_count] = ids_of(lines->raw(), 2);
      sqlite3_bind_text(addons->raw(), 1, line_ids.c_str(), -1, SQLITE_TRANSIENT);
      const std::size_t addon_count = step_reading_every_column(addons->raw());
      if (kots != kFirstPage + 1 || line_count != 3 * kots || addon_count != kots) {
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
