// Payout reconciliation on a year of a busy restaurant's delivery orders: the
// orders benchmark's year, a third of it delivered through two platforms
// (33,458 platform orders), and one imported and matched report per platform
// and month (24 sessions, about 1,400 lines and results each). Timed through
// the command bodies as p50 and p99 of single calls: the session list the
// sheet opens on, one month's detail, and a month's matching run again.

#include <string>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/aggregator/commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

// Seeds one database with platform orders and monthly payout reports, matches each session once,
// then times three commands on it. The benchmarks share that database and the session id that
// matched_session keeps after its first call, so they meet matched sessions in whatever order they
// run. Before timing, each makes one call and checks its answer, so that an empty or failed result
// is not measured as a fast one. The expected count is two platforms times twelve months.
constexpr int kSessions = 24;

void seed(db::Connection& conn) {
  auto year = seed_year_of_orders(conn);
  if (!year) bench_failed("seeding the year: " + year.error().text());
  // substr(id, 6) drops the five characters of 'seed-', and the parity of the number left picks
  // the platform: seed-8 goes to zomato, seed-9 to swiggy. The left-out remainders 7 and 8 are one
  // odd and one even, so both platforms have unpaid orders. Amounts balance in each line: 725 -
  // 145 - 19 = 561, and 300 - 60 = 240 for the stray. An end date of '-31' sorts as text at or
  // after each real day of its month. total_rows is counted last, once both kinds of line are in.
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission, business_date)
    SELECT 'ao-' || id, id, CASE CAST(substr(id, 6) AS INTEGER) % 2 WHEN 0 THEN 'zomato' ELSE 'swiggy' END,
           'P-' || id, 'delivered', 145, business_date
    FROM orders WHERE order_type = 'delivery' AND id LIKE 'seed-%';
    CREATE TEMP TABLE months AS
      SELECT DISTINCT substr(business_date, 1, 7) AS month FROM aggregator_orders ORDER BY month DESC LIMIT 12;
    INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, status, created_by)
    SELECT 'rec-' || p.platform || '-' || m.month, p.platform, m.month || '-01', m.month || '-31',
           p.platform || '_' || m.month || '.csv', 'imported', 'user_default_owner'
    FROM months m, (SELECT 'zomato' AS platform UNION ALL SELECT 'swiggy') p;
    -- Every order paid but one in fifty, and one line in a hundred the POS never saw.
    INSERT INTO aggregator_payout_rows (id, reconciliation_id, platform_order_id, order_date, order_amount,
                                        commission_amount, payout_amount, other_deductions, raw_data, row_number)
    SELECT 'row-' || ao.id, 'rec-' || ao.platform || '-' || substr(ao.business_date, 1, 7), ao.platform_order_id,
           ao.business_date, 725, 145, 561, 19, '{}', ROW_NUMBER() OVER (PARTITION BY ao.platform,
           substr(ao.business_date, 1, 7) ORDER BY ao.id)
    FROM aggregator_orders ao
    WHERE substr(ao.business_date, 1, 7) IN (SELECT month FROM months) AND CAST(substr(ao.order_id, 6) AS INTEGER) % 50 NOT IN (7, 8);
    INSERT INTO aggregator_payout_rows (id, reconciliation_id, platform_order_id, order_amount, commission_amount,
                                        payout_amount, other_deductions)
    SELECT 'stray-' || id, id, 'X-' || id, 300, 60, 240, 0 FROM aggregator_reconciliations;
    UPDATE aggregator_reconciliations SET total_rows =
      (SELECT COUNT(*) FROM aggregator_payout_rows p WHERE p.reconciliation_id = aggregator_reconciliations.id);
    DROP TABLE months;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the reports: " + r.error().text());
}

BenchDatabase& bench_db() { return seeded_bench_database("reconciliation", seed); }

// Matches every session once, so that each has its results; the id of the
// zomato month with the most lines (the newest may have begun days ago).
const std::string& matched_session() {
  // A function-local static runs this block once, on the first call; later calls return the stored
  // id without matching again.
  static const std::string id = [] {
    auto& b = bench_db();
    std::vector<std::string> ids;
    {
      // The inner block gives the connection back before the matching commands run on the same
      // context; only the copied ids leave it.
      auto conn = b.context.db->lock();
      auto all = (*conn)->query_column<std::string>("SELECT id FROM aggregator_reconciliations ORDER BY id");
      if (!all) bench_failed("session ids: " + all.error().text());
      ids = *all;
    }
    for (const auto& session : ids) {
      auto run = aggregator::run_reconciliation_matching_command(b.context, {b.token, session});
      if (!run) bench_failed("run_reconciliation_matching: " + run.error());
    }
    auto conn = b.context.db->lock();
    // Ties on total_rows fall to the greater id, which is the later month because the ids end in
    // it: 'rec-zomato-2024-05' wins over 'rec-zomato-2024-03'.
    auto fullest = (*conn)->query_one<std::string>(
        "SELECT id FROM aggregator_reconciliations WHERE platform = 'zomato' ORDER BY total_rows DESC, id DESC LIMIT 1");
    if (!fullest) bench_failed("the fullest month: " + fullest.error().text());
    return *fullest;
  }();
  return id;
}

void BM_ListEveryReconciliation(benchmark::State& state) {
  // The session id is not needed here; the call below is made for its side effect, so that the
  // list covers matched sessions even when this benchmark runs alone.
  auto& b = bench_db();
  (void)matched_session();
  ListAggregatorReconciliationsArgs args{b.token, std::nullopt, std::nullopt, std::nullopt};
  auto first = aggregator::list_aggregator_reconciliations_command(b.context, args);
  if (!first) bench_failed("list_aggregator_reconciliations: " + first.error());
  if (first->size() != kSessions) bench_failed("list_aggregator_reconciliations did not list every session");
  time_calls(state, [&] { return aggregator::list_aggregator_reconciliations_command(b.context, args); });
}
BENCHMARK(BM_ListEveryReconciliation)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_OneMonthsDetail(benchmark::State& state) {
  auto& b = bench_db();
  TokenIdArgs args{b.token, matched_session()};
  auto first = aggregator::get_aggregator_reconciliation_command(b.context, args);
  if (!first) bench_failed("get_aggregator_reconciliation: " + first.error());
  // A month holds about 1,400 results, so 1,000 is a floor that allows for uneven months. The
  // missing count must not be zero because the seed leaves orders out of the reports.
  if (first->results.size() < 1000 || first->reconciliation.missing_in_payout_count == 0) {
    bench_failed("get_aggregator_reconciliation did not answer the matched month");
  }
  time_calls(state, [&] { return aggregator::get_aggregator_reconciliation_command(b.context, args); });
}
BENCHMARK(BM_OneMonthsDetail)->Unit(benchmark::kMillisecond)->Iterations(100);

// The session was matched in matched_session and again by the check, so each timed call meets
// earlier results and none measures a first matching.
void BM_RematchOneMonth(benchmark::State& state) {
  auto& b = bench_db();
  RunReconciliationMatchingArgs args{b.token, matched_session()};
  auto first = aggregator::run_reconciliation_matching_command(b.context, args);
  if (!first) bench_failed("run_reconciliation_matching: " + first.error());
  if (first->matched_count < 1000) bench_failed("run_reconciliation_matching matched too little");
  time_calls(state, [&] { return aggregator::run_reconciliation_matching_command(b.context, args); });
}
// Fewer iterations than the reads get; with 20 samples the p99 is close to the slowest single
// call.
BENCHMARK(BM_RematchOneMonth)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
