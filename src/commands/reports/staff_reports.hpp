#pragma once
// What the staff sold and how long they were signed in, over a range of
// business dates. An order belongs to the user in its `created_by`; only
// settled orders ("completed" or "paid") count.
//
// Each runs on the caller's locked connection as the signed-in Actor, after
// the caller has checked the range, and only reads.

#include <optional>
#include <string>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/reports/staff_reports.hpp"

namespace tavolyn::reports {

using commands::Actor;
using commands::Services;

// Without `waiter_id`, the active users with at least one settled order,
// highest revenue first; with it, that one user (active or not, also with no
// order; none when the id names nobody). A row that cannot be read is left out.
Result<models::WaiterSalesReport> get_waiter_sales_report(db::Connection& conn, const Services& services,
                                                          const Actor& actor, const std::string& start_date,
                                                          const std::string& end_date,
                                                          const std::optional<std::string>& waiter_id);

// The active users with at least one settled order (only `staff_id` when
// given), with their orders' KOTs: count and average completion minutes over
// the completed ones. Ranked by revenue as read, then stably by orders; the
// list ends in a stable revenue order. Orders without a creator (delivery
// platforms) have no KOT group. Error: the database's text.
Result<models::WaiterPerformanceReport> get_waiter_performance(db::Connection& conn, const Services& services,
                                                               const Actor& actor, const std::string& start_date,
                                                               const std::string& end_date,
                                                               const std::optional<std::string>& staff_id);

// Active users with a session whose `created_at` date lies in the range,
// most hours first; a session lasts to its last activity, or to its expiry
// when it has none. Error: the database's text.
Result<models::StaffAttendanceSummary> get_staff_attendance_summary(db::Connection& conn, const Services& services,
                                                                    const Actor& actor, const std::string& start_date,
                                                                    const std::string& end_date);

}  // namespace tavolyn::reports
