// The counter's list of platform orders after a year of trade: 200 till
// orders and 60 platform orders a day (94,900 orders, 21,900 platform
// orders), today's 60 among them, a third still "received". Timed through
// the command body (lock, session check, query, records) as p50 and p99 of
// single calls: the panel's list (50 newest), the top bar's count of
// orders waiting for acceptance and the panel's marks (over a week of
// notices, as the processor's clean-up keeps them), all polled every 10 s by
// every till; beside them the till's own list of orders, which holds the
// platform orders among its own. Then the intake of an order accepted on arrival, from its
// platform's webhook body read to its KOT in the kitchen.

#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/aggregator/commands.hpp"
#include "commands/kit/params.hpp"
#include "commands/orders/commands.hpp"
#include "commands/platform_orders/processor.hpp"
#include "db/business_date.hpp"

namespace tavolyn::commands {
namespace {

// Day count of the seed. Each day gets 260 orders, so 365 days make 94,900 rows. In the SQL, i /
// 260 is an order's age in days (0 is today) and i % 260 its place in the day, with places 0 to 59
// going to platforms. The 260 and 60 are literals there, so a different mix must be changed at
// each of them.
constexpr int kDays = 365;

// The three inserts feed one another: platform orders are selected from the orders whose source is
// not 'pos', and notices from the platform orders, so their order cannot change.
void seed(db::Connection& conn) {
  // Day 0 is the business date the program itself computes, not SQLite's calendar date, because
  // the lists check for orders of today. The temporary table bench_day hands it to each later
  // statement.
  const std::string today = db::current_business_date(conn);
  // The raw string is broken twice to splice in the date and the day count; the recursion then
  // stops at i = 94,899. Example: i = 261 is place 1 of yesterday, a delivery from zomato (261 % 3
  // = 0), created one minute after midnight. Places are minutes, so no two orders of a day share a
  // time. Only orders of today can be 'received' or 'accepted'; older ones are 'delivered'.
  // Notices cover today and the six days before, three per platform order, and only an
  // 'order_ready' one can be 'expired'.
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE bench_day AS SELECT ')SQL" + today + R"SQL(' AS today;
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 260 * )SQL" + std::to_string(kDays) +
                              R"SQL( - 1)
    INSERT INTO orders (id, order_number, order_type, status, payment_mode, source, business_date, created_at,
                        updated_at, grand_total)
    SELECT 'o-' || i, 'T1-' || (i % 260 + 1), CASE WHEN i % 260 < 60 THEN 'delivery' ELSE 'dine_in' END,
           'completed', 'prepaid',
           CASE WHEN i % 260 >= 60 THEN 'pos' WHEN i % 3 = 0 THEN 'zomato' WHEN i % 3 = 1 THEN 'swiggy'
                ELSE 'urbanpiper' END,
           date((SELECT today FROM bench_day), '-' || (i / 260) || ' days'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', (SELECT today FROM bench_day), '-' || (i / 260) || ' days',
                    '+' || (i % 260) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', (SELECT today FROM bench_day), '-' || (i / 260) || ' days',
                    '+' || (i % 260) || ' minutes'), 450
    FROM c;
    INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, platform_order_number, status,
                                   customer_name, delivery_address, platform_commission, platform_data, created_at,
                                   updated_at, business_date)
    SELECT 'a-' || id, id, source, 'P-' || id, substr(id, 3), CASE WHEN business_date < (SELECT today FROM bench_day)
           THEN 'delivered' WHEN rowid % 3 = 0 THEN 'received' ELSE 'accepted' END,
           'Guest ' || rowid, rowid || ' MG Road', 45.5, '{"raw":true}', created_at, updated_at, business_date
    FROM orders WHERE source <> 'pos';
    INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, error_message,
                                   created_at)
    SELECT ao.platform, t.type, '{"platformOrderId":"' || ao.platform_order_id || '","posOrderId":"' || ao.order_id ||
           '"}', CASE WHEN ao.rowid % 20 = 0 AND t.type = 'order_ready' THEN 'expired' ELSE 'sent' END,
           0, 5, CASE WHEN ao.rowid % 20 = 0 AND t.type = 'order_ready' THEN 'Max retries (5) exceeded' END,
           ao.created_at
    FROM aggregator_orders ao CROSS JOIN (SELECT 'order_accepted' AS type UNION ALL SELECT 'order_ready'
                                          UNION ALL SELECT 'order_picked') t
    WHERE ao.business_date >= date((SELECT today FROM bench_day), '-6 days');
    DROP TABLE bench_day;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("aggregator_orders", seed); }

void BM_TodaysPlatformOrders(benchmark::State& state) {
  auto& b = bench_db();
  GetAggregatorOrdersArgs args{b.token, std::nullopt, std::nullopt, 50};
  auto first = aggregator::get_aggregator_orders_command(b.context, args);
  // Today has 60 platform orders, so a limit of 50 must fill. The strict comparison holds because
  // they were seeded one minute apart; equal times at both ends would also stop the run.
  if (!first || first->size() != 50 || first->front().created_at <= first->back().created_at) {
    bench_failed("get_aggregator_orders did not list today's orders newest first");
  }
  time_calls(state, [&] { return aggregator::get_aggregator_orders_command(b.context, args); });
}

void BM_ReceivedPlatformOrders(benchmark::State& state) {
  auto& b = bench_db();
  GetAggregatorOrdersArgs args{b.token, std::nullopt, std::string("received"), std::nullopt};
  auto first = aggregator::get_aggregator_orders_command(b.context, args);
  // A third of today's 60 consecutive orders is 'received', which makes 20. The bound of 30 leaves
  // room for that but catches a list that ignored the status and returned all 60.
  if (!first || first->empty() || first->size() > 30 || first->front().status != "received") {
    bench_failed("get_aggregator_orders did not list today's received orders");
  }
  time_calls(state, [&] { return aggregator::get_aggregator_orders_command(b.context, args); });
}

void BM_TodaysOrderAlerts(benchmark::State& state) {
  auto& b = bench_db();
  TokenArgs args{b.token};
  auto first = aggregator::get_aggregator_order_alerts_command(b.context, args);
  // Most of the seeded notices are 'sent', so an 'expired' one in front shows that the marks pick
  // out the given-up notices.
  if (!first || first->empty() || first->front().event_status != "expired") {
    bench_failed("get_aggregator_order_alerts did not mark today's given-up notices");
  }
  time_calls(state, [&] { return aggregator::get_aggregator_order_alerts_command(b.context, args); });
}

void BM_TillOrdersAmongPlatformOrders(benchmark::State& state) {
  auto& b = bench_db();
  ListOrdersArgs args{b.token, std::nullopt, 100};
  auto first = orders::list_orders_command(b.context, args);
  if (!first || first->size() != 100) bench_failed("list_orders did not list the newest 100 orders");
  time_calls(state, [&] { return orders::list_orders_command(b.context, args); });
}

// Unlike the other benchmarks this one writes: each call books another order, so the tables grow
// while it is timed.
void BM_AcceptedOrderToKitchen(benchmark::State& state) {
  auto& b = bench_db();
  {
    // The block ends the guard's life before book() asks for the same lock.
    auto conn = b.context.db->lock();
    // OR IGNORE lets this setup run again over rows it has already made. The category comes before
    // its item and the item before its mapping. A delay of 0 with auto_accept on is what lets the
    // check below expect acceptance within the call itself.
    auto r = (*conn)->execute_batch(
        "INSERT OR IGNORE INTO categories (id, name) VALUES ('c-bench', 'Mains');"
        "INSERT OR IGNORE INTO menu_items (id, category_id, name, price, tax_rate, station) VALUES "
        "('m-bench', 'c-bench', 'Paneer Tikka', 240, 5, 'kitchen');"
        "INSERT OR IGNORE INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, created_at, "
        "updated_at) VALUES ('map-bench', 'zomato', 'z-paneer', 'm-bench', 'x', 'x');"
        "INSERT OR IGNORE INTO aggregator_configs (id, platform, enabled, auto_accept, auto_accept_delay_seconds, "
        "outlet_status, created_at, updated_at) VALUES ('cfg-bench', 'zomato', 1, 1, 0, 'open', 'x', 'x');");
    if (!r) bench_failed("seeding the intake: " + r.error().text());
  }
  int next = 0;
  // The counter gives each call its own platform order id: BENCH-0 goes to the check, and the
  // timed calls start at BENCH-1. Building the order and waiting for the lock are part of the
  // timed call.
  auto book = [&] {
    IncomingAggregatorOrder in;
    in.platform_order_id = "BENCH-" + std::to_string(next++);
    in.platform = "zomato";
    in.payment_mode = "prepaid";
    IncomingOrderItem line;
    line.platform_item_id = "z-paneer";
    line.name = "Paneer Tikka";
    line.quantity = 2;
    line.unit_price = 240;
    in.items = {line, line};
    // Only 'z-paneer' has a seeded mapping, so each order carries one mapped and one unmapped
    // line.
    in.items[1].platform_item_id = "z-unknown";
    auto conn = b.context.db->lock();
    return platform_orders::process_aggregator_order(**conn, b.context.services, in);
  };
  auto first = book();
  if (!first || !first->auto_accepted) bench_failed("the intake did not accept the order");
  {
    auto conn = b.context.db->lock();
    auto kots = (*conn)->query_one<std::int64_t>("SELECT COUNT(*) FROM kots WHERE order_id = ?1", first->order.id);
    // Exactly one: the two lines must not end up on a KOT each.
    if (!kots || *kots != 1) bench_failed("the accepted order has no KOT");
  }
  time_calls(state, book);
}

BENCHMARK(BM_TodaysPlatformOrders)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_ReceivedPlatformOrders)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_TodaysOrderAlerts)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_TillOrdersAmongPlatformOrders)->Unit(benchmark::kMicrosecond)->Iterations(500);
// Registered last, so under the library's default order the lists above are timed before these
// bookings are added.
BENCHMARK(BM_AcceptedOrderToKitchen)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
