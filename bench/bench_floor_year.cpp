// The till's floor, get_tables, dispatched as the till's window calls it
// while the grid is shown (session check, the tables with their running
// orders, the count of the open orders of a table holding more than one,
// the JSON): 60 tables in three sections.
//
// - On a year of a busy restaurant (the orders benchmark's 100,375 orders
//   and their payments, a third of them dine-in, spread over the 60
//   tables), with the statistics the program's own start gathers on it.
// - On a new folder of the same 60 tables.
//
// Each twice: with no open order (a quiet morning: every table free), and
// with the same 200 open orders on both: each table running one, and 140
// more seated where tills cut off from each other opened them (three or four
// at a table). The two folders are called in turn, so that both meet the
// same load.
//
// Each call is checked first: 60 tables, each running what was seated first
// and telling of every open order. Goal: on the year, p50 within 1.5x the
// new folder's (counter p50_over_new_folder); reply_bytes is what each poll
// carries.

#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "db/init.hpp"
#include "polled_call.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

constexpr int kTables = 60;
constexpr int kOpenOrders = 200;

db::DbResult<void> seed_floor(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    DELETE FROM tables;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 60)
    INSERT INTO tables (id, table_number, section, capacity, status, created_at, updated_at)
    SELECT 'tbl-' || i, 'T' || i, CASE i % 3 WHEN 0 THEN 'main' WHEN 1 THEN 'terrace' ELSE 'lawn' END, 4, 'available',
           '2024-01-01T09:00:00+05:30', '2024-01-01T09:00:00+05:30' FROM c;
    COMMIT;
  )SQL");
}

// Today's 200 open orders: "open-1" to "open-60" seated first at T1 to T60,
// each table running its own, then "open-61" to "open-200" opened after
// them at the tables in turn by tills cut off from each other.
db::DbResult<void> seed_open_orders(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200)
    INSERT INTO orders (id, order_number, order_type, status, table_number, subtotal, tax_amount, grand_total,
                        business_date, terminal_id, created_at, updated_at)
    SELECT 'open-' || i, 'T' || (CASE WHEN i <= 60 THEN 1 ELSE 2 + i % 3 END) || '-O' || printf('%03d', i), 'dine_in',
           CASE i % 7 WHEN 0 THEN 'held' WHEN 1 THEN 'partially_paid' ELSE 'active' END, 'T' || ((i - 1) % 60 + 1),
           690, 34.5, 724.5, date('now'), CASE WHEN i <= 60 THEN 'T1' ELSE 'T' || (2 + i % 3) END,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 hours', '+' || i || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 hours', '+' || i || ' minutes')
    FROM c;
    UPDATE tables SET status = 'occupied', current_order_id = 'open-' || substr(id, 5),
           occupied_at = (SELECT created_at FROM orders WHERE id = 'open-' || substr(tables.id, 5));
    COMMIT;
  )SQL");
}

void must(db::DbResult<void> done, const char* what) {
  if (!done) bench_failed(std::string(what) + ": " + done.error().text());
}

// The year as the file holds it after a year of trade, its dine-in orders
// at the 60 tables in turn; then the program's start on it, which gathers
// the statistics a restaurant's file has.
void seed_year(BenchDatabase& b, db::Connection& conn) {
  must(seed_year_of_orders(conn), "seeding the year");
  must(seed_year_of_payments(conn), "seeding the till");
  if (auto spread = conn.execute("UPDATE orders SET table_number = 'T' || (rowid % 60 + 1) WHERE order_type = 'dine_in'");
      !spread) {
    bench_failed("spreading the year over the tables: " + spread.error().text());
  }
  must(seed_floor(conn), "seeding the floor");
  must(db::initialize_schema(conn, b.dir), "the program's start on the year");
}

BenchDatabase& made(const char* name, bool year) {
  auto* db = new BenchDatabase(name);
  remove_at_exit(db->dir);
  auto conn = db->context.db->lock();
  if (year) {
    seed_year(*db, **conn);
  } else {
    must(seed_floor(**conn), "seeding the floor");
  }
  return *db;
}

BenchDatabase& year() {
  static BenchDatabase& b = made("floor-year", true);
  return b;
}
BenchDatabase& new_folder() {
  static BenchDatabase& b = made("floor-new", false);
  return b;
}

// Both folders given the 200 open orders, once.
void open_the_orders() {
  static const bool opened = [] {
    for (BenchDatabase* b : {&new_folder(), &year()}) {
      auto conn = b->context.db->lock();
      must(seed_open_orders(**conn), "seeding the open orders");
    }
    return true;
  }();
  (void)opened;
}

// What a reply must show: the 60 tables, each free or running the order
// seated first at it, and the open orders of the tables that hold more.
std::string check_floor(const std::string& reply, bool open) {
  auto parsed = json::parse(reply);
  if (!parsed || !parsed->is_array()) return "not a list: " + reply.substr(0, 300);
  const auto& tables = parsed->as_array();
  if (tables.size() != kTables) return "not 60 tables: " + std::to_string(tables.size());
  int listed = 0;
  for (const auto& t : tables) {
    const auto number = t.find("tableNumber")->as_string();
    const json::Value* running = t.find("currentOrderId");
    if (!open) {
      if (!running->is_null()) return number + " runs an order on a quiet morning";
      continue;
    }
    if (!running->is_string() || running->as_string() != "open-" + number.substr(1)) {
      return number + " does not run the order seated first: " + json::to_json(t);
    }
    if (const json::Value* count = t.find("openOrderCount"); count && count->is_number()) {
      listed += static_cast<int>(count->to_double());
    } else if (const json::Value* orders = t.find("openOrders"); orders && orders->is_array()) {
      listed += static_cast<int>(orders->as_array().size());
    } else {
      listed += 1;
    }
  }
  if (open && listed != kOpenOrders) return "the cards tell of " + std::to_string(listed) + " open orders, not 200";
  return {};
}

// Times the floor call by call, in turn on the new folder and on the year,
// so that both meet the same load, after one call on each that must show
// what it holds.
void time_floors(benchmark::State& state, bool open) {
  if (open) open_the_orders();
  DispatchedCall fresh(new_folder(), "get_tables"), busy(year(), "get_tables");
  for (DispatchedCall* f : {&fresh, &busy}) {
    const std::string wrong = f->call() ? check_floor(f->reply(), open) : "get_tables failed: " + f->reply();
    if (!wrong.empty()) {
      state.SkipWithError(wrong.substr(0, 300).c_str());
      return;
    }
  }
  time_in_turn(state, [&] { return fresh.call(); }, [&] { return busy.call(); }, "get_tables failed");
  state.counters["reply_bytes"] = static_cast<double>(busy.reply().size());
  state.counters["new_folder_reply_bytes"] = static_cast<double>(fresh.reply().size());
  state.SetLabel("goal: p50 on the year <= 1.5x the new folder's");
}

void BM_FloorOnAYear(benchmark::State& state) { time_floors(state, false); }
void BM_FloorOnAYearWith200OpenOrders(benchmark::State& state) { time_floors(state, true); }

BENCHMARK(BM_FloorOnAYear)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_FloorOnAYearWith200OpenOrders)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
