#pragma once
// The states a year's range reports are measured in: every day's kept
// figures fresh (the steady state: days are kept at their close and after
// the reads that met them stale), every day stale (the first read after
// an upgrade, which sums the whole year from its rows), and every day kept
// under the settings before a change of the tax-inclusive setting (the
// first read after it: only the tax figures depend on it).
//
// A benchmark registered with ->Arg(kFresh)->Arg(kStale) puts the database
// in the state its argument names before its first call.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_database.hpp"
#include "commands/reports/report_figures.hpp"

namespace tavolyn::commands {

inline constexpr int kFresh = 0;
inline constexpr int kStale = 1;
inline constexpr int kSettingsChanged = 2;
// The same change on a host whose refresher had made every kept day's tax
// figures under the other tax-inclusive setting too, as it does once it has
// nothing else to keep.
inline constexpr int kSettingsChangedTwinsKept = 3;

inline void put_report_figures(BenchDatabase& b, int state) {
  if (state == kSettingsChanged || state == kSettingsChangedTwinsKept) {
    put_report_figures(b, kFresh);
    if (state == kSettingsChanged) {
      auto conn = b.context.db->lock();
      if (!conn) bench_failed("lock: " + conn.error());
      auto r = (*conn)->execute("UPDATE report_fresh_days SET tax_variants = 0");
      if (!r) bench_failed("forgetting the twin tax figures: " + r.error().text());
    } else {
      std::vector<std::string> days;
      {
        auto conn = b.context.db->lock();
        if (!conn) bench_failed("lock: " + conn.error());
        auto untwinned = reports::untwinned_order_days(**conn);
        if (!untwinned) bench_failed("untwinned days: " + untwinned.error().text());
        days = std::move(*untwinned);
      }
      auto twins = reports::keep_tax_inclusive_twins_in_steps(*b.context.db, days);
      if (!twins || twins->kept.size() != days.size()) bench_failed("keeping the twin tax figures");
    }
    auto conn = b.context.db->lock();
    if (!conn) bench_failed("lock: " + conn.error());
    auto r = (*conn)->execute("UPDATE settings SET tax_inclusive = 1 - COALESCE(tax_inclusive, 0) WHERE id = 1");
    if (!r) bench_failed("changing the tax-inclusive setting: " + r.error().text());
    return;
  }
  auto conn = b.context.db->lock();
  if (!conn) bench_failed("lock: " + conn.error());
  auto& c = **conn;
  if (state == kStale) {
    if (auto r = c.execute("DELETE FROM report_fresh_days"); !r) bench_failed("forgetting figures: " + r.error().text());
    return;
  }
  auto days = reports::unkept_order_days(c);
  if (!days) bench_failed("report days: " + days.error().text());
  if (days->empty()) return;
  if (auto r = c.execute_batch("BEGIN IMMEDIATE"); !r) bench_failed("begin: " + r.error().text());
  if (auto r = reports::refresh_report_days(c, *days); !r) bench_failed("keeping figures: " + r.error().text());
  if (auto r = c.execute_batch("COMMIT"); !r) bench_failed("commit: " + r.error().text());
}

inline const char* figures_label(int state) {
  if (state == kSettingsChanged) return "tax-inclusive setting changed";
  if (state == kSettingsChangedTwinsKept) return "tax-inclusive setting changed, twins kept";
  return state == kStale ? "every day stale" : "figures fresh";
}

}  // namespace tavolyn::commands
