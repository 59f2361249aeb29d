/*
 * Builds three reports per user: sales, sales with KOT times and ranks, and signed-in hours. The
 * first two take one path: `figure_days` sorts the range into days with usable kept figures and
 * stale ones, the SQL adds kept rows to rows counted afresh from the orders, and `refresh_later`
 * is handed the days. `refresh_staff` fills the kept tables from the same SQL fragments the
 * reports count with, so a kept day and a recounted day follow one definition. Attendance reads
 * the sessions directly and keeps nothing.
 */
#include "commands/reports/staff_reports.hpp"

#include <algorithm>
#include <map>

#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_figures.hpp"
#include "commands/reports/report_instants.hpp"
#include "commands/reports/sale_figures.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::UnreadRow;

// The settled orders per business date and creator (their discounts the
// day's, reports/sale_figures.hpp), their lines' quantities beside them,
// kept so (commands/reports/report_figures.hpp) and summed once per creator
// over the range rather than once per user row.
#define DAY_STAFF                                                                                               \
  "WITH counted AS (SELECT o.id AS id, o.business_date AS business_date, created_by, grand_total, "         \
  TAVOLYN_SALE_MANUAL_DISCOUNT("o.", TAVOLYN_LINE_DISCOUNTS("o.")) " AS discount_amount, "                   \
  TAVOLYN_SALE_OFFER_DISCOUNT("o.") " AS offer_discount_amount FROM " TAVOLYN_RAW_FROM("orders", "o")        \
  " WHERE " TAVOLYN_SETTLED("o.") " AND created_by IS NOT NULL), per_user AS (SELECT business_date AS day, "  \
  "created_by, COUNT(*) AS order_count, SUM(grand_total) AS revenue, COUNT(grand_total) AS priced, "          \
  "SUM(discount_amount) AS manual_discounts, "                                                                 \
  "SUM(offer_discount_amount) AS offer_discounts FROM counted GROUP BY business_date, created_by), "           \
  "items AS (SELECT c.business_date AS day, c.created_by, SUM(oi.quantity) AS items FROM counted c "           \
  "JOIN order_items oi ON oi.order_id = c.id GROUP BY c.business_date, c.created_by) "                         \
  "SELECT p.day, p.created_by, p.order_count, p.revenue, p.priced, p.manual_discounts, p.offer_discounts, "    \
  "i.items FROM per_user p LEFT JOIN items i ON i.day = p.day AND i.created_by = p.created_by"
// Shared by both halves of the UNION ALL and by the INSERT, which match columns by position; the
// kept table and DAY_STAFF must both offer these names. The day is left out because it is called
// `business_date` in the table and `day` in the query.
#define STAFF_COLUMNS "created_by, order_count, revenue, priced, manual_discounts, offer_discounts, items"
// UNION ALL matters: the day is not selected, so a creator with the same figures on two days gives
// two identical rows, and a plain UNION would drop one. The average divides summed revenue by
// summed `priced`, the orders that have a total. One order of 100 on one day and three worth 500
// on the next give 600 / 4 = 150, not the 133.33 that averaging the daily averages would give. The
// CAST prevents integer division.
#define COUNTED_ORDERS                                                                                          \
  "WITH figures AS (SELECT " STAFF_COLUMNS " FROM " TAVOLYN_FRESH_FIGURES("report_day_staff") " UNION ALL "   \
  "SELECT " STAFF_COLUMNS " FROM (" DAY_STAFF ")), per_user AS (SELECT created_by, SUM(order_count) AS "       \
  "order_count, SUM(revenue) AS revenue, CAST(SUM(revenue) AS REAL) / SUM(priced) AS avg_order, "              \
  "COALESCE(SUM(manual_discounts), 0) + COALESCE(SUM(offer_discounts), 0) AS discounts FROM figures "          \
  "GROUP BY created_by), items AS (SELECT created_by, SUM(items) AS items FROM figures GROUP BY created_by "  \
  "HAVING SUM(items) IS NOT NULL) "

// Starts from `users` with LEFT JOINs, so a user without orders still has a row and the COALESCEs
// turn its missing figures into 0. The text ends after the joins: each query adds its own WHERE,
// which decides whether such users stay.
#define WAITER_FIGURES                                                                                      \
  "u.id AS user_id, u.display_name AS display_name, COALESCE(p.order_count, 0) AS order_count, "            \
  "COALESCE(p.revenue, 0) AS revenue, COALESCE(p.avg_order, 0) AS avg_order, COALESCE(i.items, 0) AS items, " \
  "COALESCE(p.discounts, 0) AS discounts FROM users u LEFT JOIN per_user p ON p.created_by = u.id "          \
  "LEFT JOIN items i ON i.created_by = u.id "

// For a user without orders `p.order_count` is NULL, so the comparison is not true and the row
// drops out.
constexpr const char* kWaiterSales = COUNTED_ORDERS "SELECT " WAITER_FIGURES
    "WHERE u.is_active = 1 AND p.order_count > 0 ORDER BY revenue DESC";
// There is no test for activity or orders here, so the zeros of the LEFT JOINs can reach the
// result.
constexpr const char* kOneWaiterSales = COUNTED_ORDERS "SELECT " WAITER_FIGURES "WHERE u.id = ?3";

// The role comes first and the rest is shared with the waiter query. The order matters beyond
// display, since `get_waiter_performance` takes the revenue ranks from it.
constexpr const char* kStaffPerformance = COUNTED_ORDERS "SELECT u.role AS role, " WAITER_FIGURES
    "WHERE u.is_active = 1 AND p.order_count > 0 ORDER BY revenue DESC";
// Unlike the single-waiter query this keeps both tests, so an inactive user or one without settled
// orders gives an empty list.
constexpr const char* kOneStaffPerformance = COUNTED_ORDERS "SELECT u.role AS role, " WAITER_FIGURES
    "WHERE u.is_active = 1 AND p.order_count > 0 AND u.id = ?3 ORDER BY revenue DESC";
#undef WAITER_FIGURES
#undef COUNTED_ORDERS

// A creator's KOTs over the settled orders of each business date.
#define COMPLETION "CASE WHEN k.completed_at IS NOT NULL THEN " TAVOLYN_SQL_MINUTES_BETWEEN("k.completed_at", "k.created_at") " END"
// COMPLETION is NULL for a KOT not yet completed, so SUM and COUNT both pass over it while
// `kot_count` still includes it. The sum and the count are kept rather than an average, because
// averages of single days cannot be combined correctly.
#define DAY_STAFF_KOTS                                                                                          \
  "SELECT o.business_date AS day, o.created_by, COUNT(k.id) AS kot_count, SUM(" COMPLETION ") AS "             \
  "completion_sum, COUNT(" COMPLETION ") AS completed FROM " TAVOLYN_RAW_FROM("orders", "o")                 \
  " JOIN kots k ON k.order_id = o.id WHERE " TAVOLYN_SETTLED("o.") " AND o.created_by IS NOT NULL "             \
  "GROUP BY o.business_date, o.created_by"
// Two KOTs taking 10 minutes together on one day and one taking 20 on another give 30 / 3 = 10
// minutes. With no completed KOT the division by 0 yields NULL in SQLite, which becomes an empty
// `avg_completion`.
constexpr const char* kKotStats =
    "WITH figures AS (SELECT created_by, kot_count, completion_sum, completed FROM "
    TAVOLYN_FRESH_FIGURES("report_day_staff_kots") " UNION ALL SELECT created_by, kot_count, completion_sum, "
    "completed FROM (" DAY_STAFF_KOTS ")) SELECT created_by, SUM(kot_count) AS kot_count, "
    "SUM(completion_sum) / SUM(completed) AS avg_completion FROM figures GROUP BY created_by";

// Wraps the very query the reports use for stale days. A change to DAY_STAFF therefore also
// changes what is stored, while rows kept earlier still hold the old meaning until their days are
// refreshed.
constexpr const char* kKeepStaff =
    "INSERT INTO report_day_staff (business_date, " STAFF_COLUMNS ") SELECT day, " STAFF_COLUMNS " FROM ("
    DAY_STAFF ")";
constexpr const char* kKeepStaffKots =
    "INSERT INTO report_day_staff_kots (business_date, created_by, kot_count, completion_sum, completed) "
    "SELECT day, created_by, kot_count, completion_sum, completed FROM (" DAY_STAFF_KOTS ")";
#undef DAY_STAFF_KOTS
#undef COMPLETION
#undef STAFF_COLUMNS
#undef DAY_STAFF

// A session counts wholly towards the date it began, even when it runs past midnight, and
// overlapping sessions add up in full. Two sessions of 1.5 and 0.5 hours on one date give 2
// sessions, 2 hours and 1 active day. Without any activity the length runs to the expiry, but
// `last_activity` falls back to the sign-in time, so it never shows an expiry.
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
// The names are the column aliases of kKotStats; a rename has to be made in both places.
constexpr auto json_record(std::type_identity<KotStats>) {
  using models::column;
  return json::record<KotStats>("KotStats", column("created_by", &KotStats::created_by),
                                column("kot_count", &KotStats::kot_count),
                                column("avg_completion", &KotStats::avg_completion));
}

}  // namespace

namespace figures {

// For each table the days' old rows are forgotten before the new ones go in. The other way round,
// the forgetting would take the fresh rows as well.
db::DbResult<void> refresh_staff(db::Connection& conn, const std::string& days_json) {
  return run_day_statements(conn,
                            {TAVOLYN_FORGET_DAYS("report_day_staff"), kKeepStaff,
                             TAVOLYN_FORGET_DAYS("report_day_staff_kots"), kKeepStaffKots},
                            days_json);
}

}  // namespace figures

Result<models::WaiterSalesReport> get_waiter_sales_report(db::Connection& conn, const Services& services,
                                                          const Actor&, const std::string& start_date,
                                                          const std::string& end_date,
                                                          const std::optional<std::string>& waiter_id) {
  models::WaiterSalesReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free, family::staff));
  const std::int64_t variant = days.settings.variant();
  // The arguments bind by position, ?1 to ?5. The query for all waiters has no use for ?3 but
  // still passes nullptr there, otherwise the stale days and the variant would move up one place.
  out.waiters = waiter_id
                    ? TRY(read_rows<models::WaiterSalesEntry>(days.reader(conn), kOneWaiterSales, UnreadRow::skip, "", start_date,
                                                              end_date, *waiter_id, days.stale_json, variant))
                    : TRY(read_rows<models::WaiterSalesEntry>(days.reader(conn), kWaiterSales, UnreadRow::skip, "", start_date,
                                                              end_date, nullptr, days.stale_json, variant));
  refresh_later(services, days);
  // The totals are summed from the rows read, so they agree with the list, and a row that was left
  // out is missing from both.
  for (const auto& w : out.waiters) {
    out.summary_total_orders += w.total_orders;
    out.summary_total_revenue += w.total_revenue;
    out.summary_total_items += w.items_sold;
  }
  return out;
}

Result<models::WaiterPerformanceReport> get_waiter_performance(db::Connection& conn, const Services& services,
                                                               const Actor&,
                                                               const std::string& start_date,
                                                               const std::string& end_date,
                                                               const std::optional<std::string>& staff_id) {
  models::WaiterPerformanceReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const FigureDays days = TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free, family::staff));
  const std::int64_t variant = days.settings.variant();
  // A row that cannot be read fails the whole report here, since a skipped user would shift every
  // rank below it.
  out.staff = staff_id ? TRY(read_rows<models::WaiterPerformanceEntry>(days.reader(conn), kOneStaffPerformance, UnreadRow::fail,
                                                                       "", start_date, end_date, *staff_id,
                                                                       days.stale_json, variant))
                       : TRY(read_rows<models::WaiterPerformanceEntry>(days.reader(conn), kStaffPerformance, UnreadRow::fail, "",
                                                                       start_date, end_date, nullptr,
                                                                       days.stale_json, variant));
  // The KOT query below goes by the same `days` as the query above, so orders and KOTs split the
  // range into kept and recounted days alike.
  refresh_later(services, days);
  std::map<std::string, KotStats> kots;
  for (auto& s : TRY(read_rows<KotStats>(days.reader(conn), kKotStats, UnreadRow::fail, "", start_date, end_date, nullptr,
                                         days.stale_json, variant))) {
    // The key is copied before the value is moved, as a pair builds its first member first. The
    // query groups by creator, so no key comes twice.
    kots.emplace(s.created_by, std::move(s));
  }
  std::int32_t position = 0;
  for (auto& e : out.staff) {
    // Ranks are plain positions: revenues of 500, 300 and 300 get 1, 2 and 3, with no shared rank.
    e.revenue_rank = ++position;
    if (auto it = kots.find(e.user_id); it != kots.end()) {
      e.total_kots = it->second.kot_count;
      // A user whose KOTs are all still open shows 0 minutes; one without any KOT is not in the
      // map and keeps the entry's initial values.
      e.avg_kot_completion_mins = it->second.avg_completion.value_or(0);
    }
  }
  // Stability lets revenue decide between equal order counts. With A at 500 from 4 orders, B at
  // 300 from 9 and C at 200 from 4, the order ranks are B 1, A 2, C 3.
  std::stable_sort(out.staff.begin(), out.staff.end(),
                   [](const auto& a, const auto& b) { return a.total_orders > b.total_orders; });
  position = 0;
  for (auto& e : out.staff) e.orders_rank = ++position;
  // Back to revenue order for the caller, now that the order ranks are set. Among equal revenues
  // the user with more orders comes first, whatever its `revenue_rank`.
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
  // Without any KOT the average reads 0 instead of dividing by zero.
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
  // Counts the listed users, those with at least one session in the range, not everyone whose
  // account is active.
  out.total_staff_active = static_cast<std::int32_t>(out.staff.size());
  for (const auto& e : out.staff) {
    out.total_sessions += e.total_sessions;
    out.total_hours += e.total_hours;
  }
  return out;
}

}  // namespace tavolyn::reports
