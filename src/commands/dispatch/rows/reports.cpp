// The command table's rows of sales and operational reports, dashboard.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/kit/handlers.hpp"

namespace tavolyn::commands::rows {
namespace {

constexpr CommandRow kRows[] = {
    // 29 Sales and operational reports, dashboard
    not_built<NoArgs>("compute_daily_aggregate", 29, Mode::sync),
    not_built<NoArgs>("get_aggregator_report", 29, Mode::sync),
    not_built<NoArgs>("get_authorization_log", 29, Mode::sync),
    not_built<NoArgs>("get_cancellation_report", 29, Mode::sync),
    not_built<NoArgs>("get_credit_note_report", 29, Mode::sync),
    not_built<NoArgs>("get_dashboard_summary", 29, Mode::sync),
    not_built<NoArgs>("get_kot_timing_report", 29, Mode::sync),
    not_built<NoArgs>("get_prior_period_adjustments", 29, Mode::sync),
    not_built<NoArgs>("get_recent_orders", 29, Mode::sync),
    not_built<NoArgs>("get_reservation_report", 29, Mode::sync),
    not_built<NoArgs>("get_staff_attendance_summary", 29, Mode::sync),
    not_built<NoArgs>("get_waiter_performance", 29, Mode::sync),
    not_built<NoArgs>("get_waiter_sales_report", 29, Mode::sync),
    not_built<NoArgs>("save_export_file", 29, Mode::sync),
};

}  // namespace

std::span<const CommandRow> reports() { return kRows; }

}  // namespace tavolyn::commands::rows
