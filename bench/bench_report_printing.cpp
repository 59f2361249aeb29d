// Report previews on a year of a busy restaurant (the orders benchmark's
// 100,375 orders of 301,125 lines), timed through the command bodies (lock,
// session and permission check, the reads, the layout) as p50 and p99 of
// single calls: the sales and the items report over the whole year, and the
// day-end report of one day, each range report with the year's day figures
// fresh and with every day stale; the delivery platforms' report over the
// year, every delivery order (a third) a platform's. Beside the sales and
// the platforms' report, the same reads as raw SQL in the same run.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "report_figures_state.hpp"
#include "commands/report_printing/commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

// Builds a database with a year of orders, gives each delivery order a platform order, and times
// report previews against it. The year's previews first put the kept day figures into the state
// their argument names, then check one preview's text for the seeded total, then time repeated
// calls. The raw SQL benchmarks run hand-written queries over the same dates and time themselves,
// as a measure of what the database work alone costs. All share this database, so a state of
// figures put by one benchmark stays for those after it.
BenchDatabase& bench_db() {
  return seeded_bench_database("report-printing", [](db::Connection& conn) {
    auto year = seed_year_of_orders(conn);
    if (!year) bench_failed("seeding the year: " + year.error().text());
    auto platforms = conn.execute_batch(
        "INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission) "
        "SELECT 'ag-' || id, id, CASE WHEN CAST(substr(id, 6) AS INTEGER) % 2 = 0 THEN 'zomato' ELSE 'swiggy' END, "
        "id, 'delivered', 108.75 FROM orders WHERE id LIKE 'seed-%' AND order_type = 'delivery'");
    if (!platforms) bench_failed("seeding the platforms' orders: " + platforms.error().text());
  });
}

// Goes 366 days back, so that with today the range spans 367 dates and a seeded year of 365 days
// fits with room. The first ten characters of the local time are its date, as in '2024-05-01'.
std::string year_start() { return format_local(std::chrono::system_clock::now() - std::chrono::hours(24 * 366)).substr(0, 10); }
std::string year_end() { return format_local(std::chrono::system_clock::now()).substr(0, 10); }

void BM_PreviewSalesReportYear(benchmark::State& state) {
  auto& b = bench_db();
  // The state is put once, before the check, and not again between calls, so a timed call meets
  // the figures as the calls before it left them.
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  ReportRangePreviewArgs args{b.token, year_start(), year_end(), std::nullopt};
  auto first = report_printing::preview_sales_report_command(b.context, args);
  // The padding is part of the text searched for, so a changed column width fails here just as a
  // wrong count does. The blanks before the number also keep a longer one, such as 1100375, from
  // passing. On failure the message carries the whole preview, or the error if there is none.
  if (!first || first->find("Total Orders                              100375") == std::string::npos) {
    bench_failed("preview_sales_report did not count the year: " + (first ? *first : first.error()));
  }
  time_calls(state, [&] { return report_printing::preview_sales_report_command(b.context, args); });
}

void BM_PreviewItemsReportYear(benchmark::State& state) {
  auto& b = bench_db();
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  ReportRangePreviewArgs args{b.token, year_start(), year_end(), std::nullopt};
  auto first = report_printing::preview_items_report_command(b.context, args);
  // Three lines on each of the 100,375 orders make 301,125 items.
  if (!first || first->find("Items Sold                                301125") == std::string::npos) {
    bench_failed("preview_items_report did not count the year: " + (first ? *first : first.error()));
  }
  time_calls(state, [&] { return report_printing::preview_items_report_command(b.context, args); });
}

// Takes no argument and puts no state of figures, so it runs on what the benchmark before it left.
// The check looks for the title only, not for a count.
void BM_PreviewDayEndReportOneDay(benchmark::State& state) {
  auto& b = bench_db();
  // Yesterday is the latest day that is over; today's date would make the result depend on the
  // hour of the run.
  const std::string yesterday =
      format_local(std::chrono::system_clock::now() - std::chrono::hours(24)).substr(0, 10);
  ReportPreviewDateArgs args{b.token, yesterday, std::nullopt};
  auto first = report_printing::preview_day_end_report_command(b.context, args);
  if (!first || first->find("DAY END REPORT") == std::string::npos) bench_failed("preview_day_end_report failed");
  time_calls(state, [&] { return report_printing::preview_day_end_report_command(b.context, args); });
}

// The sales report's four reads as plain statements, on a connection of the
// read pool as the command reads them.
void BM_SalesReportRawSql(benchmark::State& state) {
  auto& b = bench_db();
  const std::string start = year_start(), end = year_end();
  // The first query counts orders of every status, so that cancelled ones show; the other three
  // take completed and paid orders only. Both ends of BETWEEN are included, and dates written year
  // first compare correctly as text. The sums come from the order rows themselves, not from kept
  // day figures, which is why this benchmark has no fresh and stale variants.
  const char* queries[] = {
      "SELECT COUNT(*), SUM(CASE WHEN status IN ('completed', 'paid') THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN status = 'cancelled' THEN 1 ELSE 0 END) FROM orders WHERE business_date BETWEEN ?1 AND ?2",
      "SELECT SUM(subtotal + service_charge + packaging_charge + tax_amount), SUM(subtotal), SUM(service_charge), "
      "SUM(packaging_charge), SUM(discount_amount + offer_discount_amount), SUM(discount_amount), "
      "SUM(offer_discount_amount), SUM(tax_amount) FROM orders WHERE business_date BETWEEN ?1 AND ?2 "
      "AND status IN ('completed', 'paid')",
      "SELECT payment_mode, COUNT(*), SUM(grand_total) FROM orders WHERE business_date BETWEEN ?1 AND ?2 "
      "AND status IN ('completed', 'paid') GROUP BY payment_mode",
      "SELECT order_type, COUNT(*), SUM(grand_total) FROM orders WHERE business_date BETWEEN ?1 AND ?2 "
      "AND status IN ('completed', 'paid') GROUP BY order_type"};
  std::vector<double> us;
  for (auto _ : state) {
    // The clock starts before the read is asked for, so getting a connection counts. No untimed
    // call comes first, so the first sample may also include preparing the statements.
    auto started = std::chrono::steady_clock::now();
    auto read = b.context.db->read([&](db::Connection& conn) -> Status {
      for (const char* sql : queries) {
        auto stmt = conn.prepare_cached(sql);
        // Binding is tried only if preparing succeeded; either failure ends the read with the same
        // text.
        if (!stmt || !stmt->bind_all(start, end)) return err(std::string("raw sales query"));
        // Consuming the result keeps the compiler from dropping the work that produced it.
        benchmark::DoNotOptimize(step_reading_every_column(stmt->raw()));
      }
      return {};
    });
    if (!read) bench_failed(read.error());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  report_percentiles(state, us);
}

void BM_PreviewAggregatorReportYear(benchmark::State& state) {
  auto& b = bench_db();
  put_report_figures(b, static_cast<int>(state.range(0)));
  state.SetLabel(figures_label(static_cast<int>(state.range(0))));
  ReportRangePreviewArgs args{b.token, year_start(), year_end(), std::nullopt};
  auto first = report_printing::preview_aggregator_report_command(b.context, args);
  // A third of 100,375 orders is 33,458, one digit shorter than the year's total, hence one more
  // blank in the padding.
  if (!first || first->find("Total Orders                               33458") == std::string::npos) {
    bench_failed("preview_aggregator_report did not count the year: " + (first ? *first : first.error()));
  }
  time_calls(state, [&] { return report_printing::preview_aggregator_report_command(b.context, args); });
}

// The platforms' report's four reads as plain statements, on a connection of
// the read pool as the command reads them.
void BM_AggregatorReportRawSql(benchmark::State& state) {
  auto& b = bench_db();
  const std::string start = year_start(), end = year_end();
  // In the first query the CASE without ELSE yields NULL, which COUNT skips, so it counts
  // cancelled orders only, while the sum adds 0 for them. The item query stands apart because
  // joining the lines repeats an order once per line, which would inflate order totals. Its LIMIT
  // 10 applies to both platforms together, not to each.
  const char* queries[] = {
      "SELECT ao.platform, COUNT(*), SUM(CASE WHEN o.status != 'cancelled' THEN o.grand_total ELSE 0 END), "
      "COUNT(CASE WHEN o.status = 'cancelled' THEN 1 END), SUM(ao.platform_commission) FROM aggregator_orders ao "
      "JOIN orders o ON ao.order_id = o.id WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY ao.platform",
      "SELECT ao.platform, COUNT(CASE WHEN o.order_type != 'dine_in' THEN 1 END), SUM(o.subtotal) "
      "FROM aggregator_orders ao JOIN orders o ON ao.order_id = o.id WHERE o.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY ao.platform",
      "SELECT ao.platform, COUNT(*), SUM(o.grand_total) FROM aggregator_orders ao JOIN orders o ON ao.order_id = "
      "o.id WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status = 'cancelled' GROUP BY ao.platform",
      "SELECT ao.platform, mi.name, SUM(oi.quantity) AS qty FROM aggregator_orders ao JOIN orders o ON "
      "ao.order_id = o.id JOIN order_items oi ON oi.order_id = o.id JOIN menu_items mi ON mi.id = oi.item_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY ao.platform, mi.name ORDER BY qty DESC LIMIT 10"};
  std::vector<double> us;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    // One read covers all four queries, so a sample pays for a single turn on the pool, not four.
    auto read = b.context.db->read([&](db::Connection& conn) -> Status {
      for (const char* sql : queries) {
        auto stmt = conn.prepare_cached(sql);
        if (!stmt || !stmt->bind_all(start, end)) return err(std::string("raw platforms query"));
        benchmark::DoNotOptimize(step_reading_every_column(stmt->raw()));
      }
      return {};
    });
    if (!read) bench_failed(read.error());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  report_percentiles(state, us);
}

// Each Arg registers a run of its own, fresh before stale, and the raw SQL follows its report so
// that their figures stand side by side in the output.
BENCHMARK(BM_PreviewSalesReportYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SalesReportRawSql)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewItemsReportYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewDayEndReportOneDay)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewAggregatorReportYear)->Arg(kFresh)->Arg(kStale)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AggregatorReportRawSql)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
