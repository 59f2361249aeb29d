#include "commands/reports/staff_reports.hpp"

#include <algorithm>
#include <map>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_instants.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::UnreadRow;

// The settled orders of the range per creator, and their lines' quantities,
// each summed once per creator rather than once per user row.
#define COUNTED_ORDERS                                                                                          \
  "WITH counted AS (SELECT id, created_by, grand_total, discount_amount, offer_discount_amount FROM orders "   \
  "WHERE business_date BETWEEN ?1 AND ?2 AND status IN ('completed', 'paid') AND created_by IS NOT NULL), "    \
  "per_user AS (SELECT created_by, COUNT(*) AS order_count, SUM(grand_total) AS revenue, "                      \
  "AVG(grand_total) AS avg_order, COALESCE(SUM(discount_amount), 0) + COALESCE(SUM(offer_discount_amount), 0) " \
  "AS discounts FROM counted GROUP BY created_by), "                                                            \
  "items AS (SELECT c.created_by, SUM(oi.quantity) AS items FROM counted c "                                    \
  "JOIN order_items oi ON oi.order_id = c.id GROUP BY c.created_by) "

#define WAITER_FIGURES                                                                                      \
  "u.id AS user_id, u.display_name AS display_name, COALESCE(p.order_count, 0) AS order_count, "            \
  "COALESCE(p.revenue, 0) AS revenue, COALESCE(p.avg_order, 0) AS avg_order, COALESCE(i.items, 0) AS items, " \
  "COALESCE(p.discounts, 0) AS discounts FROM users u LEFT JOIN per_user p ON p.created_by = u.id "          \
  "LEFT JOIN items i ON i.created_by = u.id "

constexpr const char* kWaiterSales = COUNTED_ORDERS "SELECT " WAITER_FIGURES
    "WHERE u.is_active = 1 AND p.order_count > 0 ORDER BY revenue DESC";
constexpr const char* kOneWaiterSales = COUNTED_ORDERS "SELECT " WAITER_FIGURES "WHERE u.id = ?3";

constexpr const char* kStaffPerformance = COUNTED_ORDERS "SELECT u.role AS role, " WAITER_FIGURES
    "WHERE u.is_active = 1 AND p.order_count > 0 ORDER BY revenue DESC";
constexpr const char* kOneStaffPerformance = COUNTED_ORDERS "SELECT u.role AS role, " WAITER_FIGURES
    "WHERE u.is_active = 1 AND p.order_count > 0 AND u.id = ?3 ORDER BY revenue DESC";
#undef WAITER_FIGURES
#undef COUNTED_ORDERS

constexpr const char* kKotStats =
    "SELECT o.created_by AS created_by, COUNT(k.id) AS kot_count, "
    "AVG(CASE WHEN k.completed_at IS NOT NULL "
    "THEN " TAVOLYN_SQL_MINUTES_BETWEEN("k.completed_at", "k.created_at") " END) AS avg_completion "
    "FROM kots k JOIN orders o ON k.order_id = o.id "
    "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status IN ('completed', 'paid') AND o.created_by IS NOT NULL "
    "GROUP BY o.created_by";

constexpr const char* kAttendance =
    "SELECT u.id AS user_id, u.display_name AS display_name, u.role AS role, COUNT(us.id) AS session_count, "
    "COALESCE(SUM(" TAVOLYN_SQL_SECONDS_BETWEEN("COALESCE(us.last_activity_at, us.expires_at)", "us.created_at") " / 3600.0), 0) "
    "AS total_hours, MIN(us.created_at) AS first_login, MAX(COALESCE(us.last_activity_at, us.created_at)) "
    "AS last_activity, COUNT(DISTINCT SUBSTR(us.created_at, 1, 10)) AS days_active "
    "FROM users u JOIN user_sessions us ON us.user_id = u.id AND SUBSTR(us.created_at, 1, 10) BETWEEN ?1 AND ?2 "
    "WHERE u.is_active = 1 GROUP BY u.id ORDER BY total_hours DESC";

// One creator's KOTs over the settled orders of the range.
struct KotStats {
  std::string created_by;
  std::int32_t kot_count = 0;
  std::optional<double> avg_completion;  // none when no KOT is completed
};
constexpr auto json_record(std::type_identity<KotStats>) {
  using models::column;
  return json::record<KotStats>("KotStats", column("created_by", &KotStats::created_by),
                                column("kot_count", &KotStats::kot_count),
                                column("avg_completion", &KotStats::avg_completion));
}

}  // namespace

Result<models::WaiterSalesReport> get_waiter_sales_report(db::Connection& conn, const Services&, const Actor&,
                                                          const std::string& start_date, const std::string& end_date,
                                                          const std::optional<std::string>& waiter_id) {
  models::WaiterSalesReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  out.waiters = waiter_id
                    ? TRY(read_rows<models::WaiterSalesEntry>(conn, kOneWaiterSales, UnreadRow::skip, "", start_date,
                                                              end_date, *waiter_id))
                    : TRY(read_rows<models::WaiterSalesEntry>(conn, kWaiterSales, UnreadRow::skip, "", start_date,
                                                              end_date));
  for (const auto& w : out.waiters) {
    out.summary_total_orders += w.total_orders;
    out.summary_total_revenue += w.total_revenue;
    out.summary_total_items += w.items_sold;
  }
  return out;
}

Result<models::WaiterPerformanceReport> get_waiter_performance(db::Connection& conn, const Services&, const Actor&,
                                                               const std::string& start_date,
                                                               const std::string& end_date,
                                                               const std::optional<std::string>& staff_id) {
  models::WaiterPerformanceReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  out.staff = staff_id ? TRY(read_rows<models::WaiterPerformanceEntry>(conn, kOneStaffPerformance, UnreadRow::fail,
                                                                       "", start_date, end_date, *staff_id))
                       : TRY(read_rows<models::WaiterPerformanceEntry>(conn, kStaffPerformance, UnreadRow::fail, "",
                                                                       start_date, end_date));
  std::map<std::string, KotStats> kots;
  for (auto& s : TRY(read_rows<KotStats>(conn, kKotStats, UnreadRow::fail, "", start_date, end_date))) {
    kots.emplace(s.created_by, std::move(s));
  }
  std::int32_t position = 0;
  for (auto& e : out.staff) {
    e.revenue_rank = ++position;
    if (auto it = kots.find(e.user_id); it != kots.end()) {
      e.total_kots = it->second.kot_count;
      e.avg_kot_completion_mins = it->second.avg_completion.value_or(0);
    }
  }
  std::stable_sort(out.staff.begin(), out.staff.end(),
                   [](const auto& a, const auto& b) { return a.total_orders > b.total_orders; });
  position = 0;
  for (auto& e : out.staff) e.orders_rank = ++position;
  std::stable_sort(out.staff.begin(), out.staff.end(),
                   [](const auto& a, const auto& b) { return a.total_revenue > b.total_revenue; });

  double weighted = 0;
  for (const auto& e : out.staff) {
    out.summary_total_orders += e.total_orders;
    out.summary_total_revenue += e.total_revenue;
    out.summary_total_items += e.items_sold;
    out.summary_total_kots += e.total_kots;
    weighted += e.avg_kot_completion_mins * e.total_kots;
  }
  out.summary_avg_completion_mins = out.summary_total_kots < 1 ? 0 : weighted / out.summary_total_kots;
  return out;
}

Result<models::StaffAttendanceSummary> get_staff_attendance_summary(db::Connection& conn, const Services&,
                                                                    const Actor&, const std::string& start_date,
                                                                    const std::string& end_date) {
  models::StaffAttendanceSummary out;
  out.start_date = start_date;
  out.end_date = end_date;
  out.staff =
      TRY(read_rows<models::StaffAttendanceEntry>(conn, kAttendance, UnreadRow::fail, "", start_date, end_date));
  out.total_staff_active = static_cast<std::int32_t>(out.staff.size());
  for (const auto& e : out.staff) {
    out.total_sessions += e.total_sessions;
    out.total_hours += e.total_hours;
  }
  return out;
}

}  // namespace tavolyn::reports
