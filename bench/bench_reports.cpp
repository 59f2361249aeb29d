// The sales, tax, floor and item reports and the day-end reports on a year of a busy restaurant
// (bench/year_of_orders.hpp: 100,375 orders, 301,125 lines, a KOT per order), with a payment
// on every order, a manual discount on every tenth, a registered customer on
// every fiftieth, a credit note of a dish on every hundredth and a few orders
// left open on the last 30 days. Timed
// through the command bodies (range check, read connection or lock, session
// and permission check, queries, records) as p50 and p99 of single calls.
// Goal: any report on the year in at most 100 ms.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "report_figures_state.hpp"
#include "commands/day_end/report_commands.hpp"
#include "commands/reports/floor_commands.hpp"
#include "commands/reports/item_commands.hpp"
#include "commands/reports/sales_commands.hpp"
#include "commands/reports/tax_commands.hpp"
#include "year_of_orders.hpp"

namespace tavolyn::commands {
namespace {

void seed(db::Connection& conn) {
  if (auto r = seed_year_of_orders(conn); !r) bench_failed("seeding: " + r.error().text());
  // The kitchen's tickets too, so that keeping a day's kitchen figures
  // meets a year of them.
  if (auto r = seed_year_of_kots(conn); !r) bench_failed("seeding tickets: " + r.error().text());
  auto r = conn.execute_batch(R"SQL(
    BEGIN;
    INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary');
    INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount)
    SELECT 'pay-' || id, id, grand_total,
           CASE CAST(substr(id, 6) AS INTEGER) % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' ELSE 'upi' END,
           'completed', grand_total, 0 FROM orders WHERE id LIKE 'seed-%';
    UPDATE orders SET discount_amount = 20, discount_reason = CASE CAST(substr(id, 6) AS INTEGER) % 20
             WHEN 0 THEN 'Regular customer' ELSE 'Manager discretion' END
      WHERE id LIKE 'seed-%' AND CAST(substr(id, 6) AS INTEGER) % 10 = 0;
    UPDATE orders SET customer_gstin = '29ABCDE1234F1Z5' WHERE id LIKE 'seed-%' AND CAST(substr(id, 6) AS INTEGER) % 50 = 1;
    UPDATE orders SET status = 'active' WHERE id LIKE 'seed-%' AND CAST(substr(id, 6) AS INTEGER) < 30 * 275
                                             AND CAST(substr(id, 6) AS INTEGER) % 275 = 0;
    -- A dish of every hundredth bill given back in the evening: a credit note of its line.
    INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal,
                              tax_amount, cgst_amount, sgst_amount, vat_amount, total_amount, status, terminal_id,
                              created_at, business_date, original_invoice_date)
    SELECT 'cn-' || substr(id, 6), 'CN-' || printf('%06d', CAST(substr(id, 6) AS INTEGER)), id, order_number,
           'Returned', 230, 11.5, 5.75, 5.75, 0, 241.5, 'issued', 'T1', business_date || ' 21:00:00', business_date,
           business_date
    FROM orders WHERE id LIKE 'seed-%' AND CAST(substr(id, 6) AS INTEGER) % 100 = 7;
    INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, tax_rate,
                                   total_price, is_liquor, created_at)
    SELECT 'cni-' || substr(id, 4), id, original_order_id || '-0', 'Seeded', 1, 241.5, 5, 241.5, 0, created_at
    FROM credit_notes WHERE id LIKE 'cn-%';
    COMMIT;
  )SQL");
  if (!r) bench_failed("seeding payments: " + r.error().text());
  gather_statistics_as_the_program_does(conn);
}

BenchDatabase& bench_db() { return seeded_bench_database("reports", seed); }

struct Year {
  std::string first;
  std::string last;
};

const Year& year() {
  static const Year y = [] {
    auto& b = bench_db();
    auto conn = b.context.db->lock();
    auto first = (*conn)->query_one<std::string>("SELECT MIN(business_date) FROM orders");
    auto last = (*conn)->query_one<std::string>("SELECT MAX(business_date) FROM orders");
    if (!first || !last) bench_failed("no seeded year");
    return Year{*first, *last};
  }();
  return y;
}

// Checks one call with `check`, then times `iterations` of them.
template <class Call, class Check>
void run(benchmark::State& state, Call call, Check check) {
  auto first = call();
  if (!first) bench_failed("the report failed: " + first.error());
  if (!check(*first)) bench_failed("the report did not answer the seeded year");
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto answer = call();
    benchmark::DoNotOptimize(answer);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// Every day kept under the settings before a change of the aggregator rule,
// which has no twin figures: the first read after it sums every day's tax
// figures from the rows.
constexpr int kAggregatorRuleChanged = 100;

// A year's report in the state of kept figures that the benchmark's argument
// names (report_figures_state.hpp, or the change above).
template <class Call, class Check>
void run_year(benchmark::State& state, Call call, Check check) {
  const int figures = static_cast<int>(state.range(0));
  if (figures == kAggregatorRuleChanged) {
    put_report_figures(bench_db(), kFresh);
    auto conn = bench_db().context.db->lock();
    if (!conn) bench_failed("lock: " + conn.error());
    auto r = (*conn)->execute(
        "UPDATE settings SET skip_tax_for_aggregators = 1 - COALESCE(skip_tax_for_aggregators, 1) WHERE id = 1");
    if (!r) bench_failed("changing the aggregator rule: " + r.error().text());
    state.SetLabel("aggregator rule changed");
  } else {
    put_report_figures(bench_db(), figures);
    state.SetLabel(figures_label(figures));
  }
  run(state, call, check);
}

constexpr int kSales = kDays * kOrdersPerDay - 30;  // the open orders are no sale
constexpr std::size_t kNotes = (kDays * kOrdersPerDay + 92) / 100;  // one of every hundred bills, from the 8th

void BM_SalesReportYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state, [&] { return reports::get_sales_report_command(b.context, {b.token, year().first, year().last, {}}); },
      [](const models::SalesReport& r) {
        return r.completed_orders == kSales && r.by_payment_method.size() == 3 && r.by_order_type.size() == 3 &&
               !r.by_category.empty() && r.daily_breakdown.size() == kDays;
      });
}

void BM_SalesReportYearOneOrderType(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] {
        return reports::get_sales_report_command(b.context,
                                                 {b.token, year().first, year().last, std::string("takeaway")});
      },
      [](const models::SalesReport& r) { return r.by_order_type.size() == 1 && r.completed_orders > 30000; });
}

void BM_SalesComparisonYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state, [&] { return reports::get_sales_comparison_command(b.context, {b.token, year().first, year().last}); },
      [](const models::SalesComparison& c) {
        return c.current_period.total_orders == kSales && c.current_period.items_sold == 3 * kSales;
      });
}

void BM_SalesByPaymentMethodDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return reports::get_sales_by_payment_method_command(b.context, {b.token, year().last}); },
      [](const std::vector<models::PaymentMethodSales>& r) { return r.size() == 3; });
}

void BM_Gstr1Year(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state, [&] { return reports::get_gstr1_data_command(b.context, {b.token, year().first, year().last}); },
      [](const models::Gstr1Report& r) {
        return !r.b2b.empty() && r.b2cs.size() == 1 && !r.hsn.empty() && !r.hsn_b2b.empty() && !r.hsn_b2c.empty() &&
               r.total_invoices == kSales &&
               r.credit_notes.size() == kNotes && r.credit_notes.front().items.size() == 1;
      });
}

void BM_HsnSummaryYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state, [&] { return reports::get_hsn_summary_command(b.context, {b.token, year().first, year().last}); },
      [](const models::HsnSummary& r) { return !r.entries.empty() && r.total_tax > 0; });
}

void BM_TaxReportExtendedYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] { return reports::get_tax_report_extended_command(b.context, {b.token, year().first, year().last}); },
      [](const models::TaxReportExtended& r) {
        return r.by_tax_rate.size() == 1 && r.daily_breakdown.size() == kDays && r.total_tax > 0 && r.cn_tax > 0;
      });
}

void BM_TaxSummaryDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return reports::get_tax_summary_command(b.context, {b.token, year().last}); },
      [](const models::TaxSummary& r) { return r.total_tax > 0; });
}

void BM_HourlySalesDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return reports::get_hourly_sales_command(b.context, {b.token, year().last}); },
      [](const std::vector<models::HourlySalesRow>& r) { return !r.empty(); });
}

void BM_HourlyDistributionYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] { return reports::get_hourly_distribution_command(b.context, {b.token, year().first, year().last}); },
      [](const models::HourlyDistribution& r) { return r.hours.size() == 24 && r.peak_amount > 0; });
}

void BM_SalesHeatmapYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state, [&] { return reports::get_sales_heatmap_command(b.context, {b.token, year().first, year().last}); },
      [](const models::SalesHeatmap& r) { return r.cells.size() > 7 && r.total_days == kDays; });
}

void BM_TableReportYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] { return reports::get_table_report_command(b.context, {b.token, year().first, year().last, {}}); },
      [](const models::TableReport& r) { return !r.tables.empty() && r.tables.front().total_orders > 0; });
}

void BM_DiscountReportYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] { return reports::get_discount_report_command(b.context, {b.token, year().first, year().last}); },
      [](const models::DiscountReport& r) { return r.by_reason.size() == 2 && r.discount_count > 9000; });
}

void BM_ItemSalesReportYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] {
        return reports::get_item_sales_report_command(b.context,
                                                      {b.token, year().first, year().last, {}, {}, {}, {}, {}});
      },
      [](const models::ItemSalesReport& r) { return r.top_sellers.size() == 3 && r.total_items_sold == 3 * kSales; });
}

void BM_ItemProfitabilityYear(benchmark::State& state) {
  auto& b = bench_db();
  run_year(state,
      [&] {
        return reports::get_item_profitability_command(
            b.context, {b.token, year().first, year().last, {}, std::string("margin"), {}, {}});
      },
      [](const models::ItemProfitabilityReport& r) { return r.total_items == 3; });
}

void BM_DayEndSummaryDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::get_day_end_summary_command(b.context, {b.token, year().last}); },
      [](const models::DayEndSummary& s) { return s.completed_orders == kOrdersPerDay - 1; });
}

void BM_CashSummaryDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::get_cash_summary_command(b.context, {b.token, year().last}); },
      [](const models::CashSummary& s) { return s.net_cash > 0; });
}

void BM_CashDrawerReportYear(benchmark::State& state) {
  auto& b = bench_db();
  run(state,
      [&] { return day_end::get_cash_drawer_report_command(b.context, {b.token, year().first, year().last}); },
      [](const models::CashDrawerReport& r) { return r.total_cash_sales > 0; });
}

void BM_ConsolidatedZReportDay(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::get_consolidated_z_report_command(b.context, {b.token, year().last}); },
      [](const models::ConsolidatedZReport&) { return true; });
}

void BM_UnsettledDates(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::get_unsettled_dates_command(b.context, {b.token}); },
      [](const std::vector<models::UnsettledDate>& d) { return !d.empty(); });
}

void BM_ConsolidatedUnsettledDates(benchmark::State& state) {
  auto& b = bench_db();
  run(state, [&] { return day_end::get_consolidated_unsettled_dates_command(b.context, {b.token}); },
      [](const std::vector<models::ConsolidatedUnsettledDate>& d) { return !d.empty(); });
}

// Times `write` as one immediate transaction on the shared connection per
// iteration, commit included: how long a till's write waits behind it.
template <class Write>
void time_writes(benchmark::State& state, Write write) {
  auto& b = bench_db();
  std::vector<double> us;
  for (auto _ : state) {
    auto conn = b.context.db->lock();
    if (!conn) bench_failed("lock: " + conn.error());
    auto& c = **conn;
    auto start = std::chrono::steady_clock::now();
    auto tx = c.immediate_transaction();
    if (!tx) bench_failed("begin: " + tx.error().text());
    if (auto r = write(c); !r) bench_failed("refreshing: " + r.error().text());
    if (auto r = tx->commit(); !r) bench_failed("commit: " + r.error().text());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// One batch of the host's refresher: the latest busy days recomputed in one
// write, which is how long a till's write may wait behind it (goal: 25 ms).
// The argument is the days per write (4 was the former batch).
void BM_RefreshBatchOfDays(benchmark::State& state) {
  auto& b = bench_db();
  const auto days_per_batch = static_cast<std::int64_t>(state.range(0));
  state.SetLabel(std::to_string(days_per_batch) + " day(s) per write");
  put_report_figures(b, kFresh);
  std::vector<std::string> batch;
  {
    auto conn = b.context.db->lock();
    if (!conn) bench_failed("lock: " + conn.error());
    auto days = (*conn)->query_column<std::string>(
        "SELECT DISTINCT business_date FROM orders ORDER BY business_date DESC LIMIT ?1",
        days_per_batch);
    if (!days || static_cast<std::int64_t>(days->size()) != days_per_batch) bench_failed("no batch of days");
    batch = std::move(*days);
  }
  time_writes(state, [&](db::Connection& c) { return reports::refresh_report_days(c, batch); });
}

// A year whose every day lost its figures (an upgrade), or its tax figures
// (a change of the tax-inclusive setting), kept again by the host's
// refresher alone, with no read handing it a day, while a till writes every
// few milliseconds (a menu edit, which leaves every day's figures as they
// are): the time until no day of orders is unkept (goal: 60 s), the time
// until every kept day has its tax figures under the other tax-inclusive
// setting too, the longest any of its writes held the connection (goal:
// 25 ms), and the longest and p99 wait of the till's write from its call
// to its end, then a year's sales report on what it kept.
void BM_YearKeptAgainByTheRefresher(benchmark::State& state) {
  auto& b = bench_db();
  const int figures = static_cast<int>(state.range(0));
  state.SetLabel(figures_label(figures));
  // How many days of orders `list` names now, on the read pool, so that
  // the looks hold up no till.
  const auto count_days = [&](auto list) {
    auto days = b.context.db->read([&](db::Connection& conn) -> Result<std::size_t> {
      auto listed = list(conn);
      if (!listed) return err(listed.error().text());
      return listed->size();
    });
    if (!days) bench_failed("report days: " + days.error());
    return *days;
  };
  const auto unkept = [&] { return count_days(reports::unkept_order_days); };
  const auto untwinned = [&] { return count_days(reports::untwinned_order_days); };
  std::chrono::microseconds longest_write{0};
  double twins_s = 0;
  std::vector<double> till_us;
  // The same until no day is unkept, before the twins.
  std::chrono::microseconds keeping_longest_write{0};
  std::atomic<double> till_max_ms{0};
  double till_while_keeping = 0;
  for (auto _ : state) {
    put_report_figures(b, figures);
    if (unkept() != static_cast<std::size_t>(kDays)) bench_failed("the year is not unkept");
    std::atomic<bool> done{false};
    std::string till_error;
    const auto start = std::chrono::steady_clock::now();
    {
      std::jthread till([&] {
        while (!done.load()) {
          const auto asked = std::chrono::steady_clock::now();
          auto wrote = b.context.db->run([](db::LockedConnection& locked) -> Result<int> {
            auto n = locked->execute("UPDATE menu_items SET name = name WHERE rowid = (SELECT MIN(rowid) FROM "
                                     "menu_items)");
            if (!n) return err(n.error().text());
            return *n;
          });
          if (!wrote || *wrote != 1) {
            till_error = wrote ? "no menu item" : wrote.error();
            return;
          }
          till_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - asked).count());
          till_max_ms = std::max(till_max_ms.load(), till_us.back() / 1000);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
      reports::ReportDayRefresher refresher(b.context.db, reports::kRescanEvery, reports::kRefreshDaysPerBatch,
                                            reports::SettingsTwins::keep);
      while (unkept() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      keeping_longest_write = refresher.longest_write();
      till_while_keeping = till_max_ms.load();
      // Then the tax figures under the other tax-inclusive setting, which
      // spare the next change of it.
      while (untwinned() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      twins_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      longest_write = std::max(longest_write, refresher.longest_write());
      done = true;
    }
    if (!till_error.empty()) bench_failed("the till's write: " + till_error);
  }
  state.counters["longest_write_ms"] = static_cast<double>(longest_write.count()) / 1000;
  state.counters["with_twins_s"] = twins_s;
  state.counters["keeping_longest_write_ms"] = static_cast<double>(keeping_longest_write.count()) / 1000;
  state.counters["keeping_till_wait_max_ms"] = till_while_keeping;
  if (!till_us.empty()) {
    std::sort(till_us.begin(), till_us.end());
    state.counters["till_wait_max_ms"] = till_us.back() / 1000;
    state.counters["till_wait_p99_ms"] = till_us[std::min(till_us.size() - 1, till_us.size() * 99 / 100)] / 1000;
  }
  auto report = reports::get_sales_report_command(b.context, {b.token, year().first, year().last, {}});
  if (!report || report->completed_orders != kSales) bench_failed("the kept year does not answer the sales report");
  state.counters["days"] = kDays;
}

// An upgrade's opening whose migrations left every day of the year stale:
// what keeping them before the first answer adds to that one start-up (the
// iteration's time), then the first sales report and the first GSTR-1 on
// the year (goal: 100 ms each).
void BM_FirstReportsAfterAnUpgradesOpening(benchmark::State& state) {
  auto& b = bench_db();
  double sales_ms = 0;
  double gstr1_ms = 0;
  std::chrono::microseconds longest_write{0};
  const auto ms_since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  };
  for (auto _ : state) {
    put_report_figures(b, kStale);
    const auto opened = std::chrono::steady_clock::now();
    auto kept = reports::keep_stale_days_at_opening(*b.context.db);
    if (!kept || kept->kept.size() != static_cast<std::size_t>(kDays)) bench_failed("the opening kept no year");
    state.SetIterationTime(ms_since(opened) / 1000);
    longest_write = std::max(longest_write, kept->longest_write);
    auto asked = std::chrono::steady_clock::now();
    auto sales = reports::get_sales_report_command(b.context, {b.token, year().first, year().last, {}});
    sales_ms = ms_since(asked);
    if (!sales || sales->completed_orders != kSales) bench_failed("the sales report after the opening");
    asked = std::chrono::steady_clock::now();
    auto gstr1 = reports::get_gstr1_data_command(b.context, {b.token, year().first, year().last});
    gstr1_ms = ms_since(asked);
    if (!gstr1 || gstr1->total_invoices != kSales) bench_failed("the GSTR-1 after the opening");
  }
  state.counters["first_sales_ms"] = sales_ms;
  state.counters["first_gstr1_ms"] = gstr1_ms;
  // What an ordinary opening, with the year kept, pays for the look.
  std::vector<double> look_us;
  for (int i = 0; i < 9; ++i) {
    const auto looked = std::chrono::steady_clock::now();
    auto kept = reports::keep_stale_days_at_opening(*b.context.db);
    if (!kept || !kept->kept.empty()) bench_failed("an ordinary opening kept days");
    look_us.push_back(ms_since(looked) * 1000);
  }
  std::sort(look_us.begin(), look_us.end());
  state.counters["ordinary_opening_look_us"] = look_us[look_us.size() / 2];
  state.counters["longest_write_ms"] = static_cast<double>(longest_write.count()) / 1000;
}

// A fresh terminal's import keeps its whole history before it ends
// (reports::keep_imported_history): every day of the year stale, kept side
// by side at once. The iteration's time is the keeping's; the longest write
// is how long the import's last step held the connection at a time.
void BM_KeepImportedYear(benchmark::State& state) {
  auto& b = bench_db();
  std::chrono::microseconds longest_write{0};
  for (auto _ : state) {
    put_report_figures(b, kStale);
    const auto start = std::chrono::steady_clock::now();
    auto kept = reports::keep_imported_history(*b.context.db);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!kept || kept->kept.size() != static_cast<std::size_t>(kDays)) bench_failed("the year was not kept");
    longest_write = std::max(longest_write, kept->longest_write);
  }
  state.counters["longest_write_ms"] = static_cast<double>(longest_write.count()) / 1000;
}

// The host's refresher keeps a day one figure family per write; each write
// is how long a till's write may wait behind it (goal: 25 ms). The latest
// busy day, family by family (the argument), each in a write of its own.
void BM_RefreshOneFamilyOfADay(benchmark::State& state) {
  auto& b = bench_db();
  put_report_figures(b, kFresh);
  const reports::FigureFamily& family = reports::figure_families()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(family.name);
  const std::string day_json = "[\"" + year().last + "\"]";
  time_writes(state, [&](db::Connection& c) { return family.refresh(c, reports::figure_settings(c), day_json); });
}

BENCHMARK(BM_SalesReportYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SalesReportYearOneOrderType)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SalesComparisonYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SalesByPaymentMethodDay)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Gstr1Year)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Arg(kSettingsChangedTwinsKept)->Arg(kAggregatorRuleChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HsnSummaryYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Arg(kSettingsChangedTwinsKept)->Arg(kAggregatorRuleChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TaxReportExtendedYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Arg(kSettingsChangedTwinsKept)->Arg(kAggregatorRuleChanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TaxSummaryDay)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_HourlySalesDay)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_HourlyDistributionYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SalesHeatmapYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TableReportYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DiscountReportYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ItemSalesReportYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ItemProfitabilityYear)->Arg(kFresh)->Arg(kStale)->Arg(kSettingsChanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DayEndSummaryDay)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_CashSummaryDay)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_CashDrawerReportYear)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ConsolidatedZReportDay)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_UnsettledDates)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ConsolidatedUnsettledDates)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KeepImportedYear)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstReportsAfterAnUpgradesOpening)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearKeptAgainByTheRefresher)->Arg(kStale)->Arg(kSettingsChanged)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RefreshOneFamilyOfADay)->DenseRange(0, static_cast<int>(reports::figure_families().size()) - 1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RefreshBatchOfDays)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavolyn::commands

BENCHMARK_MAIN();
