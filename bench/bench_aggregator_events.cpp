// The outbound queue of a year in which the processor never cleaned up: 120
// notices a day to three platforms (43,800 rows, all sent or expired), and
// 300 still pending. Timed through the command bodies (lock, session check,
// query, records) as p50 and p99 of single calls: the pending list, the
// pending count, and the duplicate check a status hook runs on every KOT
// that turns ready.

#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/aggregator/aggregator_store.hpp"
#include "commands/aggregator/commands.hpp"

namespace tavolyn::commands {
namespace {

void seed(db::Connection& conn) {
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 43800 - 1)
    INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, last_attempt,
                                   error_message, created_at)
    SELECT CASE i % 3 WHEN 0 THEN 'zomato' WHEN 1 THEN 'swiggy' ELSE 'urbanpiper' END,
           CASE i % 4 WHEN 0 THEN 'order_accepted' WHEN 1 THEN 'order_ready' WHEN 2 THEN 'order_picked'
                      ELSE 'order_rejected' END,
           '{"platformOrderId":"P-' || (i / 4) || '","posOrderId":"o-' || (i / 4) || '"}',
           CASE WHEN i % 50 = 0 THEN 'expired' ELSE 'sent' END, i % 3, 5,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i / 120) || ' days'),
           CASE WHEN i % 50 = 0 THEN 'Event too old' END,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i / 120) || ' days', '-' || (i % 120) || ' minutes')
    FROM c;
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 300 - 1)
    INSERT INTO aggregator_events (platform, event_type, payload, status, attempts, max_attempts, created_at)
    SELECT 'zomato', 'order_ready', '{"platformOrderId":"Q-' || i || '","posOrderId":"q-' || i || '"}', 'pending',
           i % 5, 5, strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || i || ' minutes')
    FROM c;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("aggregator_events", seed); }

void BM_PendingAggregatorEvents(benchmark::State& state) {
  auto& b = bench_db();
  GetPendingAggregatorEventsArgs args{b.token, std::nullopt};
  auto first = aggregator::get_pending_aggregator_events_command(b.context, args);
  if (!first || first->size() != 50 || first->front().status != "pending") {
    bench_failed("get_pending_aggregator_events did not list the seeded queue");
  }
  time_calls(state, [&] { return aggregator::get_pending_aggregator_events_command(b.context, args); });
}

void BM_PendingEventCount(benchmark::State& state) {
  auto& b = bench_db();
  TokenOptionalPlatformArgs args{b.token, std::string("zomato")};
  auto first = aggregator::get_pending_event_count_command(b.context, args);
  if (!first || *first != 300) bench_failed("get_pending_event_count did not count the seeded queue");
  time_calls(state, [&] { return aggregator::get_pending_event_count_command(b.context, args); });
}

// The worst case of the check: an order id that has no notice, so every
// pending or sent row of the platform and type is looked at.
void BM_HookDuplicateCheck(benchmark::State& state) {
  auto& b = bench_db();
  auto check = [&](std::string_view id) {
    auto conn = b.context.db->lock();
    return aggregator::notice_waiting_or_sent(**conn, "zomato", "order_ready", id);
  };
  if (!check("P-2") || check("P-none")) bench_failed("the duplicate check did not find the seeded notices");
  time_calls(state, [&] { return check("P-none"); });
}

BENCHMARK(BM_PendingAggregatorEvents)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_PendingEventCount)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_HookDuplicateCheck)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
