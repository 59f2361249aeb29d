#pragma once
// The dashboard's view of the current business date: today's figures with
// three comparisons, top sellers, sales by local hour and the alerts that
// need someone now; the day's latest orders; and the stored summary of one
// date (`daily_aggregates`).
//
// Each runs on the caller's locked connection as the signed-in Actor. Only
// compute_daily_aggregate writes (one INSERT OR REPLACE); nothing here emits
// an event. A query that fails ends the operation with the database's text
// and no partial record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/daily_aggregate.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// Today's net sales `today` against an earlier day's `earlier`: the change in
// percent, one decimal with halves away from zero; the trend is decided on
// the unrounded change ("up" above 1, "down" below -1). An earlier day
// without revenue gives 100 "up" when today has any, else 0 "flat".
models::ComparisonMetric compare_revenue(double today, double earlier);

// Up to five unresolved low-stock alerts (newest first), then up to five
// KOTs "pending" or "preparing" longer than the `kds_overdue_threshold`
// minutes (15 when unset or unreadable), oldest first; stably ordered
// "critical" (over twice the threshold), "warning", anything else. A KOT's
// age is measured between instants: `now` against its stored time with offset.
Result<std::vector<models::DashboardAlert>> build_dashboard_alerts(db::Connection& conn, SystemTime now);

// Today's figures: the net sales with the day's refunds beside them and the
// net and tax after them, as the Z takes them off; each comparison sets
// today's net sales against the earlier day's.
// The caller holds "screen:dashboard"; the operation checks "report:sales"
// (`report_sales`, the code its row names) so that a role without either is refused.
Result<models::DashboardSummary> get_dashboard_summary(db::Connection& conn, const Services& services,
                                                       const Actor& actor, std::string_view report_sales);

// Today's orders of any status, newest first; `limit` 10 when absent, else
// clamped to 1..100.
Result<std::vector<models::RecentOrder>> get_recent_orders(db::Connection& conn, const Services& services,
                                                           const Actor& actor, std::string_view report_sales,
                                                           std::optional<std::int32_t> limit);

// Computes `date`'s figures (the text is not checked: an unknown date
// stores zeros) and replaces that date's row with a new id.
Result<models::DailyAggregate> compute_daily_aggregate(db::Connection& conn, const Services& services,
                                                       const Actor& actor, const std::string& date);

}  // namespace tavolyn::reports
