// The operations reports over a year of a busy restaurant: the orders
// benchmark's 100,375 orders, each taken by one of four waiters and sent to
// the kitchen on one KOT (acknowledged, prepared and completed), a year of
// sign-in sessions, and the cancellations, credit notes (a tenth of them
// voided, their refund rows then counting nowhere) and reservations of such
// a year. Each report is asked for the whole year through its
// command body (session check, queries, records), as p50 and p99 of single
// calls; the goal is 100 ms for any of them.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "report_figures_state.hpp"
#include "commands/reports/operations_commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

// Builds the rows that the checks in the benchmarks below count on, so a changed modulus or row
// count here has to be carried over to those thresholds. Most choices hang on the orders' rowid,
// which keeps related rows in step: a refund goes to the orders with rowid % 100 = 0, which also
// meet the % 50 of the payment and the credit note it points to. Cancellations, on % 25, come to
// about 4,015 of 100,375 orders, credit notes to about 2,007 and refunds to about 1,003.
void seed(db::Connection& conn) {
  // The orders must exist first: apart from sessions, reservations and audit entries, the rows of
  // the batch are selected from them.
  auto year = seed_year_of_orders(conn);
  if (!year) bench_failed("seeding the year: " + year.error().text());
  // One transaction, so that the many inserts share a single commit. The temporary table n holds 0
  // to 7,299 and is spread over days by integer division: i / 20 gives 20 reservations a day for
  // 365 days, i / 8 gives 8 sessions and 8 audit entries a day and so reaches back about 913 days,
  // well past the year asked for. The aggregator rows and the later update of orders test the same
  // rowid % 40, so both sides agree on which deliveries are cancelled; as 40 is even, those are
  // all zomato's. Tickets are inserted before that update and stay completed.
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    UPDATE orders SET created_by = CASE abs(random()) % 4 WHEN 0 THEN 'user-waiter-1' WHEN 1 THEN 'user-waiter-2'
                                   WHEN 2 THEN 'user-mgr-1' ELSE 'user_default_owner' END
    WHERE order_type != 'delivery';
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at, acknowledged_at,
                      preparing_at, ready_at, completed_at)
    SELECT 'kot-' || id, id, 'K-T1-' || substr(id, 6), CASE rowid % 3 WHEN 0 THEN 'kitchen' WHEN 1 THEN 'bar'
           ELSE 'tandoor' END, 'completed', business_date, created_at,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+1 minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+2 minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+12 minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', created_at, '+15 minutes')
    FROM orders;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 365 * 20 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO user_sessions (id, user_id, token_digest, created_at, expires_at, last_activity_at, is_active)
    SELECT 'bench-s-' || i, CASE i % 4 WHEN 0 THEN 'user-waiter-1' WHEN 1 THEN 'user-waiter-2' WHEN 2 THEN 'user-mgr-1'
           ELSE 'user_default_owner' END, 'bench-digest-' || i,
           datetime('now', '-' || (i / 8 + 1) || ' days', '+' || (i % 8) || ' hours'),
           datetime('now', '-' || (i / 8) || ' days', '+' || (i % 8) || ' hours'),
           datetime('now', '-' || (i / 8 + 1) || ' days', '+' || (i % 8 + 6) || ' hours'), 0
    FROM n;
    INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission)
    SELECT 'ao-' || id, id, CASE rowid % 2 WHEN 0 THEN 'zomato' ELSE 'swiggy' END, 'P-' || id,
           CASE WHEN rowid % 40 = 0 THEN 'cancelled' ELSE 'delivered' END, 120
    FROM orders WHERE order_type = 'delivery';
    UPDATE orders SET status = 'cancelled' WHERE order_type = 'delivery' AND rowid % 40 = 0;
    INSERT INTO order_cancellations (id, order_id, order_item_id, cancelled_qty, cancel_type, reason,
                                     cancelled_by_name, auth_level, amount_impact, created_at)
    SELECT 'oc-' || id, id, NULL, 1, CASE rowid % 3 WHEN 0 THEN 'full_order' ELSE 'full_item' END,
           'reason ' || (rowid % 14), CASE rowid % 4 WHEN 0 THEN NULL ELSE 'Asha' END, 'manager', 230, created_at
    FROM orders WHERE rowid % 25 = 0;
    INSERT INTO payments (id, order_id, amount, payment_method, status)
    SELECT 'pay-' || id, id, grand_total, 'cash', 'completed' FROM orders WHERE rowid % 50 = 0;
    INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal,
                              cgst_amount, sgst_amount, total_amount, issued_by_name, business_date, created_at,
                              original_invoice_date)
    SELECT 'cn-' || id, 'CN-' || rowid, id, order_number, 'reason ' || (rowid % 12), 230, 5.75, 5.75, 241.5,
           'Asha', business_date, created_at, business_date FROM orders WHERE rowid % 50 = 0;
    -- Each note's refund row in the cancellation log, a tenth of the notes voided since.
    INSERT INTO order_cancellations (id, order_id, order_item_id, cancelled_qty, cancel_type, reason,
                                     cancelled_by_name, auth_level, amount_impact, created_at, credit_note_id)
    SELECT 'ocr-' || id, id, NULL, 1, 'partial_refund', 'reason ' || (rowid % 14), 'Asha', 'manager_pin', 241.5,
           created_at, 'cn-' || id FROM orders WHERE rowid % 50 = 0;
    UPDATE credit_notes SET status = 'voided' WHERE rowid % 10 = 5;
    INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, refund_method)
    SELECT 'pr-' || id, 'pay-' || id, id, 'cn-' || id, 241.5, 'returned', 'cash' FROM orders WHERE rowid % 100 = 0;
    INSERT INTO reservations (id, customer_name, customer_phone, party_size, reservation_date, reservation_time,
                              status, cancel_reason)
    SELECT 'res-' || i, 'Guest', '98450', 2 + i % 6, date('now', '-' || (i / 20 + 1) || ' days'),
           printf('%02d:%02d', 12 + i % 10, (i * 7) % 60),
           CASE i % 10 WHEN 0 THEN 'no_show' WHEN 1 THEN 'cancelled' ELSE 'completed' END,
           CASE i % 10 WHEN 1 THEN 'reason ' || (i % 13) END
    FROM n WHERE i < 365 * 20;
    INSERT INTO audit_logs (id, username, action, entity_type, created_at)
    SELECT 'al-' || i, 'asha', CASE i % 4 WHEN 0 THEN 'order_cancel' WHEN 1 THEN 'discount_apply'
           WHEN 2 THEN 'refund_process' ELSE 'user_login' END, 'order',
           datetime('now', '-' || (i / 8 + 1) || ' days', '+' || (i % 8) || ' hours')
    FROM n;
    DROP TABLE n;
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding the staff year: " + r.error().text());
}

// Every benchmark here passes the same name and seed and fetches the database before its timed
// loop, so the cost of seeding is in no sample.
BenchDatabase& bench_db() { return seeded_bench_database("operations-reports", seed); }

// Goes back 366 days although the reservations reach back 365. SQLite's 'now' is in UTC, so its
// date can be a day behind the one formatted here, and the extra day keeps the oldest seeded rows
// inside the range. The first ten characters are the date without the time.
std::string year_start() { return format_local(std::chrono::system_clock::now() - std::chrono::days(366)).substr(0, 10); }
std::string year_end() { return format_local(std::chrono::system_clock::now()).substr(0, 10); }

// Times `call` after one call whose answer `check` accepts.
template <class Call, class Check>
void time_report(benchmark::State& state, const char* name, Call call, Check check) {
  // This call is not timed. It keeps a failed or empty answer from being measured as a fast one,
  // and takes the cost of a first run out of the samples. The code counts on bench_failed not
  // returning, as the answer is dereferenced right after the test.
  auto first = call();
  if (!first) bench_failed(std::string(name) + ": " + first.error());
  if (!check(*first)) bench_failed(std::string(name) + " did not answer the seeded year");
  std::vector<double> us;
  for (auto _ : state) {
    // The clock is read again before `answer` goes out of scope, so freeing a large report is not
    // in the sample, though it is in the library's own loop time. Samples are in microseconds,
    // whatever unit the benchmark is registered with.
    auto start = std::chrono::steady_clock::now();
    auto answer = call();
    benchmark::DoNotOptimize(answer);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// Four waiters are expected because the seed deals the orders other than deliveries out among four
// user ids.
void BM_WaiterSalesOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  // Set on each run, before the checked call, because the benchmark is registered once with kFresh
  // and once with kStale; the label tells the two apart in the output.
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  time_report(
      state, "get_waiter_sales_report",
      [&] { return reports::get_waiter_sales_report_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.waiters.size() == 4 && r.summary_total_items > 150000; });
}

// The floor of 60,000 tickets is far below the one ticket per order of the seed, since the seed
// gives its four users only the orders that are not deliveries.
void BM_WaiterPerformanceOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  time_report(
      state, "get_waiter_performance",
      [&] { return reports::get_waiter_performance_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.staff.size() == 4 && r.summary_total_kots > 60000; });
}

// The seeded days 1 to 365 back give 8 * 365 = 2,920 sessions. The test is a minimum because the
// range opens 366 days back, where eight more sessions begin.
void BM_StaffAttendanceOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_staff_attendance_summary",
      [&] { return reports::get_staff_attendance_summary_command(b.context, {b.token, year_start(), year_end()}); },
      [](const auto& r) { return r.staff.size() >= 4 && r.total_sessions >= 2920; });
}

// The three stations come from rowid % 3. Each order has one completed ticket, cancelled
// deliveries included, hence more than 100,000. The seeded steps are fixed: started 2 minutes
// after creation, ready at 12, completed at 15.
void BM_KotTimingOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  time_report(
      state, "get_kot_timing_report",
      [&] { return reports::get_kot_timing_report_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.stations.size() == 3 && r.total_completed > 100000; });
}

// The seed uses 14 different reasons, so the check passes only when the report lists exactly ten
// of them.
void BM_CancellationReportOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_cancellation_report",
      [&] { return reports::get_cancellation_report_command(b.context, {b.token, year_start(), year_end()}); },
      [](const auto& r) { return r.total_cancellations > 3000 && r.by_reason.size() == 10; });
}

// About 201 of the 2,007 notes are voided, leaving some 1,806, so the floor of 1,500 holds with or
// without them. The register must carry more than 1,500 rows too, so a shortened list would fail
// the check.
void BM_CreditNoteReportOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_credit_note_report",
      [&] { return reports::get_credit_note_report_command(b.context, {b.token, year_start(), year_end()}); },
      [](const auto& r) { return r.total_credit_notes > 1500 && r.total_refunds > 900 && r.register_.size() > 1500; });
}

// Exact counts work here, unlike for sessions: the 7,300 reservations end with i = 7,299 at 7,299
// / 20 + 1 = 365 days back, all inside the range, with 20 on each day.
void BM_ReservationReportOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_reservation_report",
      [&] { return reports::get_reservation_report_command(b.context, {b.token, year_start(), year_end()}); },
      [](const auto& r) { return r.total_reservations == 365 * 20 && r.daily_breakdown.size() == 365; });
}

// The two platforms come from the parity of the order's rowid, and only delivery orders have an
// aggregator row.
void BM_AggregatorReportOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  time_report(
      state, "get_aggregator_report",
      [&] { return reports::get_aggregator_report_command(b.context, {b.token, year_start(), year_end(), {}}); },
      [](const auto& r) { return r.total_orders > 30000 && r.by_platform.size() == 2; });
}

// About 2,190 of the year's 2,920 seeded entries are cancellations, discounts or refunds, so a
// count of 500 means the answer is capped. Three actions in the summary means that the fourth
// seeded one, user_login, is left out.
void BM_AuthorizationLogOfAYear(benchmark::State& state) {
  auto& b = bench_db();
  time_report(
      state, "get_authorization_log",
      [&] {
        return reports::get_authorization_log_command(b.context, {b.token, year_start(), year_end(), {}, {}});
      },
      [](const auto& r) { return r.total_count == 500 && r.action_summary.size() == 3; });
}

// Thirty iterations give thirty samples, so the p99 is in effect the slowest call and one
// disturbance can move it.
BENCHMARK(BM_CancellationReportOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CreditNoteReportOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReservationReportOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
// The Arg values are what state.range(0) reads in the body. A benchmark that calls
// put_report_figures has to be registered with them, and the ones without an Arg must not read
// range(0).
BENCHMARK(BM_AggregatorReportOfAYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AuthorizationLogOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WaiterSalesOfAYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WaiterPerformanceOfAYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StaffAttendanceOfAYear)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_KotTimingOfAYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
