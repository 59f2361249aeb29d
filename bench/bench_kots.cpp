// The kitchen display's list of tickets over a long-lived database: 300,000
// stored KOTs (100,000 orders, three stations, one line each), of which the
// last 60 per station are still pending. Timed through the command body (lock,
// session check, query, lines, records), as p50 and p99 of single calls:
// one station's pending tickets, as the display asks every few seconds, and
// one station's whole history (100,000 tickets).
//
// And the board's refresh through the browser host, as the page asks for it,
// on a year of a busy restaurant (the orders benchmark's 100,375 orders, a KOT
// of three lines each) during a dinner service of 30 tickets in the works:
// get_board_kots beside the raw SQL of the same reads in the same run, and
// the unfiltered get_kots the board used to ask for. The counters give the
// answer's size and the process's peak resident memory so far. And
// create_kot on that year, whose number runs on from every ticket of the
// till's prefix.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bench_host.hpp"
#include "commands/kots/commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kKots = 300000;

void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 300000 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, business_date, created_at, updated_at)
    SELECT 'o-' || (i / 3), 'T1-' || (i / 3), 'takeaway', 'completed', date('now', '-' || (i / 900) || ' days'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i) || ' minutes')
    FROM n WHERE i % 3 = 0;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'l-' || i, 'o-' || (i / 3), 'item-1', 'Seeded', 1, 230, 5, 230, 'ready' FROM n;
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, completed_at)
    SELECT 'k-' || i, 'o-' || (i / 3), 'K-T1-' || printf('%06d', i + 1),
           CASE i % 3 WHEN 0 THEN 'kitchen' WHEN 1 THEN 'bar' ELSE 'tandoor' END,
           CASE WHEN i >= 300000 - 180 THEN 'pending' ELSE 'completed' END, date('now', '-' || (i / 900) || ' days'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (300000 - i - 10) || ' minutes')
    FROM n;
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
    SELECT 'ki-' || i, 'k-' || i, 'l-' || i, 'Seeded', 1, 'completed', '2025-01-01T00:00:00+00:00' FROM n;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("kots", seed); }

void run(benchmark::State& state, std::optional<std::string> status, std::size_t expected) {
  auto& b = bench_db();
  GetKotsArgs args{b.token, std::nullopt, std::string("tandoor"), std::move(status)};
  auto first = kots::get_kots_command(b.context, args);
  if (!first || first->size() != expected || first->front().items.size() != 1) {
    bench_failed("get_kots did not answer the seeded tickets");
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto kots = kots::get_kots_command(b.context, args);
    benchmark::DoNotOptimize(kots);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

void BM_GetKotsStationPending(benchmark::State& state) { run(state, std::string("pending"), 60); }
void BM_GetKotsStationAll(benchmark::State& state) { run(state, std::nullopt, kKots / 3); }

// ---- the board on a year of orders ----

constexpr int kLiveTickets = 30;
constexpr int kDoneShown = 10;

void seed_year_of_kots(db::Connection& conn) {
  auto year = seed_year_of_orders(conn);
  if (!year) bench_failed("seeding the year: " + year.error().text());
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, completed_at)
    SELECT 'kot-' || id, id, 'K-T1-' || substr(id, 6), 'kitchen', 'completed', business_date, created_at, created_at
    FROM orders;
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
    SELECT 'ki-' || oi.id, 'kot-' || oi.order_id, oi.id, oi.item_name, 1, 'completed', o.created_at
    FROM order_items oi JOIN orders o ON o.id = oi.order_id;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the kitchen: " + r.error().text());
  if (auto service = seed_dinner_service(conn); !service) bench_failed("seeding the service: " + service.error().text());
  if (auto paid = seed_year_of_payments(conn); !paid) bench_failed("seeding the payments: " + paid.error().text());
  gather_statistics_as_the_program_does(conn);
}

BenchHost& year_host() {
  static BenchHost instance("kots-year", seed_year_of_kots);
  return instance;
}

// The process's peak resident memory so far, in MB (0 where it cannot be read).
double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::size_t tickets_in(const std::string& body) {
  std::size_t n = 0;
  for (auto at = body.find("\"kotNumber\""); at != std::string::npos; at = body.find("\"kotNumber\"", at + 1)) ++n;
  return n;
}

template <class Call>
void time_host_calls(benchmark::State& state, std::size_t expected, Call&& call) {
  auto [status, body] = call();
  if (status != 200 || tickets_in(body) != expected) {
    return state.SkipWithError(("the call did not answer the board: " + std::to_string(status) + " " +
                                body.substr(0, 200)).c_str());
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto answer = call();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    benchmark::DoNotOptimize(answer);
    state.SetIterationTime(took.count());
    us.push_back(took.count() * 1e6);
  }
  report_percentiles(state, us);
  state.counters["answer_kb"] = static_cast<double>(body.size()) / 1024.0;
  state.counters["tickets"] = static_cast<double>(expected);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_BoardThroughHost(benchmark::State& state) {
  auto& h = year_host();
  time_host_calls(state, kLiveTickets + kDoneShown, [&] { return h.invoke("get_board_kots", R"("station":null)"); });
}

// The command's body alone, as the dispatcher runs it: lock, session check,
// query, lines and records, without the host and the JSON.
void BM_BoardCommand(benchmark::State& state) {
  auto& h = year_host();
  GetBoardKotsArgs args{h.base.token, std::nullopt};
  auto first = kots::get_board_kots_command(h.base.context, args);
  if (!first || first->size() != kLiveTickets + kDoneShown) return state.SkipWithError("get_board_kots did not answer the board");
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto kots = kots::get_board_kots_command(h.base.context, args);
    benchmark::DoNotOptimize(kots);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// The same reads by hand on a connection of the read pool: the board's
// tickets with their orders' fields, then each ticket's lines.
void BM_BoardRawSelect(benchmark::State& state) {
  auto& h = year_host();
  constexpr const char* kTickets =
      "WITH done AS (SELECT id, created_at FROM (SELECT id, created_at FROM kots WHERE status = 'completed' "
      "ORDER BY created_at DESC LIMIT 10) UNION ALL SELECT id, created_at FROM (SELECT id, created_at FROM kots "
      "WHERE status = 'served' ORDER BY created_at DESC LIMIT 10) ORDER BY created_at DESC LIMIT 10), "
      "board(id) AS (SELECT id FROM kots WHERE status IN ('pending', 'acknowledged', 'preparing', 'ready') "
      "UNION ALL SELECT id FROM done) "
      "SELECT k.id, k.order_id, k.kot_number, k.station, k.status, COALESCE(k.priority, 'normal'), k.printed, "
      "k.printed_at, k.terminal_id, k.version, k.created_at, k.acknowledged_at, k.preparing_at, k.ready_at, "
      "k.served_at, k.completed_at, k.stock_deducted_at, k.captain_id, o.order_type, o.table_number, "
      "o.customer_name, o.source, ao.platform_order_number FROM board b JOIN kots k ON k.id = b.id "
      "LEFT JOIN orders o ON k.order_id = o.id LEFT JOIN aggregator_orders ao ON ao.order_id = o.id "
      "ORDER BY k.created_at DESC";
  constexpr const char* kLines =
      "SELECT id, kot_id, order_item_id, item_name, variant_name, quantity, notes, status, allergens, created_at, "
      "cancelled_qty FROM kot_items WHERE kot_id = ?1";
  // On a connection of the read pool, inside one read, as the command reads.
  auto read = [&]() -> std::size_t {
    auto counted = h.database().read([&](db::Connection& c) -> Result<std::size_t> {
      std::vector<std::string> ids;
      auto stmt = c.prepare_cached(kTickets);
      if (!stmt) return err(stmt.error().text());
      while (*stmt->step()) ids.push_back(*stmt->row().get<std::string>(0));
      (void)stmt->reset();
      std::size_t lines = 0;
      for (const auto& id : ids) {
        auto l = c.prepare_cached(kLines);
        (void)l->bind_all(id);
        while (*l->step()) ++lines;
        (void)l->reset();
      }
      return ids.size() * 100 + lines;
    });
    if (!counted) bench_failed(counted.error());
    return *counted;
  };
  if (read() != (kLiveTickets + kDoneShown) * 100 + (kLiveTickets + kDoneShown) * 3) {
    return state.SkipWithError("the raw reads did not find the board");
  }
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// A call as the page makes it, reading an answer of any size.
std::pair<unsigned, std::string> invoke_unbounded(BenchHost& h, const std::string& command, const std::string& args) {
  namespace http = boost::beast::http;
  boost::asio::io_context client;
  boost::asio::ip::tcp::socket socket(client);
  socket.connect({boost::asio::ip::address_v4::loopback(), h.harness->port()});
  http::request<http::string_body> req{http::verb::post, "/__host/invoke/" + command, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(h.harness->port()));
  req.set(http::field::authorization, std::string("Bearer ") + testing::HostHarness::kHostKey);
  req.set(http::field::content_type, "application/json");
  req.body() = R"({"token":")" + h.base.token + "\"," + args + "}";
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  http::read(socket, buffer, parser);
  return {parser.get().result_int(), parser.get().body()};
}

// What the board asked for before: every ticket ever made, with its lines.
void BM_AllKotsThroughHost(benchmark::State& state) {
  auto& h = year_host();
  time_host_calls(state, kDays * kOrdersPerDay + kLiveTickets, [&] { return invoke_unbounded(h, "get_kots", R"("station":null)"); });
}

// A ticket of a takeaway order's one new line, as the till sends it: the
// order and its line are made outside the time. Its number is drawn above
// every ticket of the year that bears the till's prefix.
void BM_CreateKotThroughHost(benchmark::State& state) {
  auto& h = year_host();
  auto order_with_a_line = [&, key = 0]() mutable -> std::string {
    auto order = h.invoke("create_order", R"("input":{"orderType":"takeaway","customerName":"Bench"})");
    const std::string id = reply_field(order.second, "id");
    auto line = h.invoke("add_order_item", R"("orderId":")" + id +
                                               R"(","input":{"itemId":"item-1","quantity":1,"idempotencyKey":"kot-bench-)" +
                                               std::to_string(++key) + "\"}");
    return order.first == 200 && line.first == 200 ? id : std::string();
  };
  auto ticket_for = [&](const std::string& order) {
    return h.invoke("create_kot", R"("input":{"orderId":")" + order + "\"}");
  };
  std::string order = order_with_a_line();
  if (order.empty()) return state.SkipWithError("could not open an order with a line");
  // The first ticket's number must stand above the year's: a floor read
  // wrong would be quick and wrong.
  auto first = ticket_for(order);
  const std::string number = reply_field(first.second, "kotNumber");
  if (first.first != 200 || number.rfind("K-T1-", 0) != 0 ||
      std::atoll(number.c_str() + 5) < static_cast<long long>(kDays) * kOrdersPerDay) {
    return state.SkipWithError(("create_kot failed: " + first.second.substr(0, 200)).c_str());
  }
  std::vector<double> us;
  for (auto _ : state) {
    order = order_with_a_line();
    if (order.empty()) return state.SkipWithError("could not open an order with a line");
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = ticket_for(order);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (status != 200) return state.SkipWithError(("create_kot failed: " + body.substr(0, 200)).c_str());
    state.SetIterationTime(took.count());
    us.push_back(took.count() * 1e6);
  }
  report_percentiles(state, us);
  state.counters["kots"] = kDays * kOrdersPerDay + kLiveTickets;
}

BENCHMARK(BM_BoardThroughHost)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardCommand)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardRawSelect)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllKotsThroughHost)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// Last of the year's: the tickets it makes are on the board from then on.
BENCHMARK(BM_CreateKotThroughHost)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_GetKotsStationPending)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_GetKotsStationAll)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
