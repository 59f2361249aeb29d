#include "commands/reports/report_figures.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>
#include <utility>

#include "commands/reports/report_days.hpp"
#include "commands/reports/tax_rate.hpp"
#include "common/log.hpp"
#include "models/row.hpp"

namespace tavolyn::reports {
namespace {

struct PricesWithTax {
  std::optional<std::int64_t> tax_inclusive;
};
constexpr auto json_record(std::type_identity<PricesWithTax>) {
  return json::record<PricesWithTax>("PricesWithTax", models::column("tax_inclusive", &PricesWithTax::tax_inclusive));
}

constexpr const char* kLog = "tavolyn_lib::commands::reports";
// Between two batches the tills' writes that waited take the lock first.
constexpr auto kPauseBetweenBatches = std::chrono::milliseconds(25);

// The dates are "YYYY-MM-DD" texts, which need no escaping.
std::string json_array_of(const std::vector<std::string>& days) {
  std::string out = "[";
  for (const auto& day : days) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += day;
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace

FigureSettings figure_settings(db::Connection& conn) {
  FigureSettings settings;
  // Prices include tax only when the setting is exactly 1.
  auto row = conn.query_row("SELECT tax_inclusive FROM settings WHERE id = 1", models::RowReader<PricesWithTax>{});
  settings.prices_include_tax = row && row->tax_inclusive == 1 ? 1 : 0;
  settings.aggregator_rule = aggregator_rule_on(conn);
  return settings;
}

Result<FigureDays> figure_days(db::Connection& conn, const std::string& start, const std::string& end) {
  FigureDays out;
  out.settings = figure_settings(conn);
  auto fresh = conn.query_column<std::string>(
      "SELECT business_date FROM report_fresh_days WHERE business_date BETWEEN ?1 AND ?2 AND variant = ?3", start,
      end, out.settings.variant());
  if (!fresh) return err(fresh.error().text());
  const std::unordered_set<std::string> kept(fresh->begin(), fresh->end());
  const auto first = parse_report_day(start);
  const auto last = parse_report_day(end);
  if (first && last) {
    for (auto day = *first; day <= *last; day += std::chrono::days{1}) {
      std::string date = format_report_day(day);
      if (!kept.contains(date)) out.stale.push_back(std::move(date));
    }
  }
  out.stale_json = json_array_of(out.stale);
  return out;
}

db::DbResult<std::vector<std::string>> unkept_order_days(db::Connection& conn) {
  return conn.query_column<std::string>(
      "SELECT DISTINCT o.business_date FROM orders o WHERE o.business_date IS NOT NULL AND NOT EXISTS "
      "(SELECT 1 FROM report_fresh_days f WHERE f.business_date = o.business_date AND f.variant = ?1) "
      "ORDER BY o.business_date",
      figure_settings(conn).variant());
}

void refresh_later(const commands::Services& services, const FigureDays& days) {
  if (services.report_days != nullptr && !days.stale.empty()) services.report_days->refresh_later(days.stale);
}

db::DbResult<void> refresh_report_days(db::Connection& conn, const std::vector<std::string>& days) {
  if (days.empty()) return {};
  auto savepoint = conn.savepoint("report_day_figures");
  if (!savepoint) return err(savepoint.error());
  const FigureSettings settings = figure_settings(conn);
  const std::string days_json = json_array_of(days);
  TRY(figures::refresh_tax(conn, settings, days_json));
  TRY(figures::refresh_items(conn, days_json));
  TRY(figures::refresh_sales(conn, days_json));
  TRY(figures::refresh_floor(conn, days_json));
  TRY(figures::refresh_kitchen(conn, days_json));
  TRY(figures::refresh_staff(conn, days_json));
  TRY(figures::refresh_platforms(conn, days_json));
  TRY(conn.execute("INSERT OR REPLACE INTO report_fresh_days (business_date, variant) "
                   "SELECT value, ?2 FROM json_each(?1)",
                   days_json, settings.variant()));
  return savepoint->commit();
}

namespace figures {

db::DbResult<void> run_day_statements(db::Connection& conn, std::initializer_list<const char*> statements,
                                      const std::string& days_json) {
  for (const char* statement : statements) TRY(conn.execute(statement, nullptr, nullptr, nullptr, days_json));
  return {};
}

}  // namespace figures

ReportDayRefresher::ReportDayRefresher(std::shared_ptr<db::Database> db)
    : db_(std::move(db)), thread_([this] { work(); }) {}

ReportDayRefresher::~ReportDayRefresher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReportDayRefresher::refresh_later(std::vector<std::string> business_dates) {
  {
    std::lock_guard lock(mutex_);
    for (auto& date : business_dates) pending_.insert(std::move(date));
  }
  wake_.notify_one();
}

void ReportDayRefresher::work() {
  auto unkept = db_->run([](db::LockedConnection& locked) -> Result<std::vector<std::string>> {
    auto days = unkept_order_days(*locked);
    if (!days) return err(days.error().text());
    return std::move(*days);
  });
  if (unkept) {
    refresh_later(std::move(*unkept));
  } else {
    log::get(kLog)->warn("Failed to list the days without report figures: {}", unkept.error());
  }
  for (;;) {
    std::vector<std::string> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      while (!pending_.empty() && batch.size() < kRefreshDaysPerBatch) {
        batch.push_back(pending_.extract(pending_.begin()).value());
      }
    }
    auto done = db_->run([&](db::LockedConnection& locked) -> Result<void> {
      auto& conn = *locked;
      auto tx = conn.immediate_transaction();
      if (!tx) return err(tx.error().text());
      if (auto refreshed = refresh_report_days(conn, batch); !refreshed) return err(refreshed.error().text());
      if (auto committed = tx->commit(); !committed) return err(committed.error().text());
      return {};
    });
    // The days stay stale, and reports stay right: the next read that meets
    // them hands them over again.
    if (!done) log::get(kLog)->warn("Failed to refresh report figures: {}", done.error());
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, kPauseBetweenBatches, [&] { return stopping_; })) return;
  }
}

}  // namespace tavolyn::reports
