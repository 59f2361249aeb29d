/*
 * Builds the delivery platform report and the authorization log from fixed SQL texts. For the
 * report, macros assemble statements that join stored per-day figures with figures computed from
 * the orders themselves; get_aggregator_report obtains one FigureDays, runs four lists against it
 * through platform_list, then derives averages and totals in C++ and hands the same FigureDays to
 * refresh_later. refresh_platforms rewrites the stored figures with the same SELECT texts the
 * report uses for its computed half, so both halves agree by construction. The authorization log
 * stands apart: it reads audit_logs directly, and its placeholders are numbered to match a fixed
 * list of actions.
 */
#include "commands/reports/delivery_reports.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "commands/day_end/report_dates.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/reports/report_figures.hpp"
#include "db/seed.hpp"

namespace tavolyn::reports {
namespace {

// ---- delivery platforms ----

// The POS order's business date selects. The platform orders' figures are
// kept per business date, platform and platform status, their lines per
// business date, platform and menu item (commands/reports/report_figures.hpp);
// each list has one statement with the platform filter (?3) and one without,
// each fixed text.
#define KEPT "o.status != 'cancelled'"
// One row per business date, platform and platform status, the finest grain that the platform,
// status and day lists all roll up from. The group's status is ao.status while cancellation tests
// o.status, so an order "delivered" on the platform but cancelled in the POS counts under
// "delivered" and also in cancelled_count. A CASE without ELSE leaves NULL, so a group with no
// matching order sums to NULL, not 0; the outer statements turn that into 0.
#define DAY_PLATFORMS                                                                                           \
  "SELECT o.business_date AS day, ao.platform AS platform, ao.status AS status, COUNT(*) AS order_count, "    \
  "SUM(CASE WHEN " KEPT " THEN o.grand_total END) AS revenue, "                                               \
  "COUNT(CASE WHEN o.status = 'cancelled' THEN 1 END) AS cancelled_count, "                                    \
  "SUM(CASE WHEN " KEPT " THEN COALESCE(ao.platform_commission, 0) END) AS commission_total, "                \
  "SUM(CASE WHEN o.status = 'cancelled' THEN o.grand_total END) AS cancelled_amount, "                         \
  "COUNT(CASE WHEN " KEPT " AND o.order_type != 'dine_in' THEN 1 END) AS tax_exempt_orders, "                  \
  "SUM(CASE WHEN " KEPT " AND o.order_type != 'dine_in' THEN o.subtotal END) AS tax_exempt_value, "            \
  "COUNT(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN 1 END) AS tax_collected_orders, "                \
  "SUM(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN o.subtotal END) AS tax_collected_value, "          \
  "SUM(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN o.cgst_amount END) AS tax_collected_cgst, "        \
  "SUM(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN o.sgst_amount END) AS tax_collected_sgst FROM "    \
  TAVOLYN_RAW_FROM("orders", "o") " JOIN aggregator_orders ao ON ao.order_id = o.id "                         \
  "GROUP BY o.business_date, ao.platform, ao.status"
// Shared by the INSERT's column list, its SELECT and both halves of the UNION ALL. SQL pairs these
// by position, so one common list keeps a figure from landing in another's column.
#define PLATFORM_COLUMNS                                                                                        \
  "platform, status, order_count, revenue, cancelled_count, commission_total, cancelled_amount, "             \
  "tax_exempt_orders, tax_exempt_value, tax_collected_orders, tax_collected_value, tax_collected_cgst, "       \
  "tax_collected_sgst"
// The WHERE text is applied after the union, so one filter covers stored and computed rows alike.
#define PLATFORM_ROWS(WHERE)                                                                                    \
  "WITH figures AS (SELECT f.business_date AS day, " PLATFORM_COLUMNS " FROM "                                \
  TAVOLYN_FRESH_FIGURES("report_day_platforms") " UNION ALL SELECT day, " PLATFORM_COLUMNS " FROM ("          \
  DAY_PLATFORMS ")) SELECT * FROM figures " WHERE
// Used only when a platform is given: with ?3 NULL the comparison yields NULL and no row would
// match, which is why the unfiltered statements leave this clause out altogether.
#define ONE_PLATFORM "WHERE LOWER(platform) = LOWER(?3)"
// Drops day and status from the grouping. COALESCE is needed because a platform whose orders were
// all cancelled has NULL in every revenue row, and the record reads a plain number. The order by
// revenue carries over to by_platform and breaks ties in the cancellations.
#define PLATFORM_FIGURES(WHERE)                                                                                 \
  "SELECT platform, SUM(order_count) AS order_count, COALESCE(SUM(revenue), 0) AS revenue, "                  \
  "SUM(cancelled_count) AS cancelled_count, COALESCE(SUM(commission_total), 0) AS commission_total, "         \
  "COALESCE(SUM(cancelled_amount), 0) AS cancelled_amount, SUM(tax_exempt_orders) AS tax_exempt_orders, "     \
  "COALESCE(SUM(tax_exempt_value), 0) AS tax_exempt_value, SUM(tax_collected_orders) AS "                     \
  "tax_collected_orders, COALESCE(SUM(tax_collected_value), 0) AS tax_collected_value, "                      \
  "COALESCE(SUM(tax_collected_cgst), 0) AS tax_collected_cgst, COALESCE(SUM(tax_collected_sgst), 0) AS "      \
  "tax_collected_sgst FROM (" PLATFORM_ROWS(WHERE) ") GROUP BY platform ORDER BY revenue DESC"
// Counts every order, cancelled ones included, so with all lists readable the counts add up to the
// report's total_orders.
#define STATUS_COUNTS(WHERE)                                                                                    \
  "SELECT status, SUM(order_count) AS count FROM (" PLATFORM_ROWS(WHERE) ") GROUP BY status "                 \
  "ORDER BY count DESC"
// A date without platform orders has no group and so no row; the list is not padded with zero
// days.
#define DAYS(WHERE)                                                                                             \
  "SELECT day AS date, SUM(order_count) AS order_count, COALESCE(SUM(revenue), 0) AS revenue, "               \
  "SUM(cancelled_count) AS cancelled_count FROM (" PLATFORM_ROWS(WHERE) ") GROUP BY day ORDER BY day"
// Multiplies each order by its lines, so only line quantities and line prices are summed here; an
// order amount added to this statement would be counted once per line.
#define DAY_PLATFORM_ITEMS                                                                                      \
  "SELECT o.business_date AS day, ao.platform AS platform, oi.item_id, SUM(oi.quantity) AS quantity, "        \
  "SUM(oi.total_price) AS revenue FROM " TAVOLYN_RAW_FROM("orders", "o") " JOIN aggregator_orders ao "        \
  "ON ao.order_id = o.id JOIN order_items oi ON oi.order_id = o.id WHERE " KEPT " "                           \
  "GROUP BY o.business_date, ao.platform, oi.item_id"
// The day is left out of the united rows, which makes UNION ALL essential: an item selling 2 for
// 300 on each of two days gives two identical rows, and a plain UNION would report 2 instead of 4.
// The inner join drops lines whose item is no longer on the menu, and the placeholder item is
// excluded. Grouping by name merges menu items that share a name on one platform.
#define TOP_ITEMS(WHERE)                                                                                        \
  "WITH figures AS (SELECT f.platform, f.item_id, f.quantity, f.revenue FROM "                                \
  TAVOLYN_FRESH_FIGURES("report_day_platform_items") " UNION ALL SELECT platform, item_id, quantity, revenue " \
  "FROM (" DAY_PLATFORM_ITEMS ")) SELECT platform, mi.name AS item_name, CAST(SUM(quantity) AS INTEGER) AS "   \
  "quantity_sold, COALESCE(SUM(revenue), 0) AS revenue FROM (SELECT * FROM figures " WHERE ") f "             \
  "JOIN menu_items mi ON mi.id = f.item_id WHERE mi.id <> " TAVOLYN_PLACEHOLDER_MENU_ID " "                   \
  "GROUP BY platform, mi.name ORDER BY quantity_sold DESC LIMIT 50"

// The platform figures, the tax split and the cancellations share one
// grouping, and so one pass over the platform orders.
struct PlatformQueries {
  // Read as PlatformRow, so it must return the columns of all three of that record's parts.
  const char* figures;
  const char* statuses;
  const char* top_items;
  const char* days;
};
// Both constants expand the macros here, so they must stand before the #undef lines. The empty
// case passes "" because the argument is joined to neighbouring string literals.
constexpr PlatformQueries kAllPlatforms{PLATFORM_FIGURES(""), STATUS_COUNTS(""), TOP_ITEMS(""), DAYS("")};
constexpr PlatformQueries kOnePlatform{PLATFORM_FIGURES(ONE_PLATFORM), STATUS_COUNTS(ONE_PLATFORM),
                                       TOP_ITEMS(ONE_PLATFORM), DAYS(ONE_PLATFORM)};

// Stores the sums as grouped, NULLs included; the reading statements apply COALESCE to stored and
// computed rows alike.
constexpr const char* kKeepPlatforms =
    "INSERT INTO report_day_platforms (business_date, " PLATFORM_COLUMNS ") SELECT day, " PLATFORM_COLUMNS
    " FROM (" DAY_PLATFORMS ")";
constexpr const char* kKeepPlatformItems =
    "INSERT INTO report_day_platform_items (business_date, platform, item_id, quantity, revenue) SELECT day, "
    "platform, item_id, quantity, revenue FROM (" DAY_PLATFORM_ITEMS ")";

#undef TOP_ITEMS
#undef DAY_PLATFORM_ITEMS
#undef DAYS
#undef STATUS_COUNTS
#undef PLATFORM_FIGURES
#undef ONE_PLATFORM
#undef PLATFORM_ROWS
#undef PLATFORM_COLUMNS
#undef DAY_PLATFORMS
#undef KEPT

// One platform's row: its figures, its tax split and its cancelled amount.
struct PlatformRow {
  models::AggregatorPlatformFigures figures;
  models::AggregatorTaxSplit split;
  double cancelled_amount = 0;
};
// Both nested records are filled from the same result row, so they share its platform column and
// the SQL aliases must match the column names they declare.
constexpr auto json_record(std::type_identity<PlatformRow>) {
  return json::record<PlatformRow>("PlatformRow", models::same_row("figures", &PlatformRow::figures),
                                   models::same_row("split", &PlatformRow::split),
                                   models::column("cancelled_amount", &PlatformRow::cancelled_amount));
}

// A list with a row that cannot be read is left empty.
template <class R>
Result<std::vector<R>> platform_list(db::Connection& conn, const char* sql, const std::string& start,
                                     const std::string& end, const std::optional<std::string>& platform,
                                     const FigureDays& days) {
  // The order of the arguments after the empty text fixes the placeholder numbers: start is ?1,
  // end ?2, platform ?3, then the stale days and the settings variant. The platform is passed even
  // to statements without ?3, so that the later numbers stay the same in both variants.
  return day_end::read_rows<R>(days.reader(conn), sql, day_end::UnreadRow::empty, "", start, end, platform,
                               days.stale_json,
                               days.settings.variant());
}

// ---- authorization log ----

constexpr std::array<std::string_view, 11> kAuthorizationActions = {
    "discount_apply", "discount_remove", "order_cancel",           "order_item_void", "comp_item",
    "uncomp_item",    "refund_process",  "price_override",         "role_permission_update",
    "user_deactivate", "password_reset_admin"};

// Cuts the timestamp to its first ten characters and compares text, which relies on created_at
// beginning with a year-first date like the range's ends. Without the cut, an entry made during
// the last day would sort after the bare end date and be lost.
#define IN_RANGE "FROM audit_logs WHERE SUBSTR(created_at, 1, 10) BETWEEN ?1 AND ?2 "
// One placeholder for each of the 11 entries of kAuthorizationActions, from ?3 to ?13. A new
// action also needs a placeholder here, a higher number for the LIMIT in kEntries, and one more
// argument in both calls that pass the whole list.
#define EVERY_ACTION "action IN (?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
#define ENTRY_COLUMNS "SELECT id, action, user_id, username, entity_type, entity_id, details, terminal_id, created_at "
constexpr const char* kEntries = ENTRY_COLUMNS IN_RANGE "AND " EVERY_ACTION "ORDER BY created_at DESC LIMIT ?14";
constexpr const char* kActionEntries = ENTRY_COLUMNS IN_RANGE "AND action = ?3 ORDER BY created_at DESC LIMIT ?4";
constexpr const char* kActionSummary =
    "SELECT action, COUNT(*) AS count " IN_RANGE "AND " EVERY_ACTION "GROUP BY action ORDER BY count DESC";
#undef ENTRY_COLUMNS
#undef EVERY_ACTION
#undef IN_RANGE

// Lists the accepted actions in quotes, separated by commas, as in ["discount_apply",
// "discount_remove", …].
std::string invalid_action_filter(const std::string& given) {
  std::string text = "Invalid action filter: " + given + ". Must be one of: [";
  for (std::size_t i = 0; i < kAuthorizationActions.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + std::string(kAuthorizationActions[i]) + "\"";
  }
  return text + "]";
}

}  // namespace

namespace figures {

// For each table the old rows of the given days are removed before the new ones are inserted; in
// the reverse order the removal would take the fresh rows too. Both tables are rebuilt from one
// days_json so that platform figures and item figures cover the same days.
db::DbResult<void> refresh_platforms(db::Connection& conn, const std::string& days_json) {
  return run_day_statements(conn,
                            {TAVOLYN_FORGET_DAYS("report_day_platforms"), kKeepPlatforms,
                             TAVOLYN_FORGET_DAYS("report_day_platform_items"), kKeepPlatformItems},
                            days_json);
}

}  // namespace figures

Result<models::AggregatorReport> get_aggregator_report(db::Connection& conn, const Services& services, const Actor&,
                                                       const std::string& start_date, const std::string& end_date,
                                                       const std::optional<std::string>& platform_filter) {
  TRY(day_end::validate_report_date_range(start_date, end_date));
  // An empty filter becomes absent here, so the choice of statement and the bound value both
  // follow from this one optional.
  const std::optional<std::string> platform =
      platform_filter && !platform_filter->empty() ? platform_filter : std::nullopt;
  const PlatformQueries& q = platform ? kOnePlatform : kAllPlatforms;
  models::AggregatorReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  // Determined once and passed to all four lists, so that they agree on which days come from
  // stored figures.
  const FigureDays days =
      TRY(figure_days(conn, start_date, end_date, FigureKind::settings_free, family::platforms));
  for (auto& row : TRY(platform_list<PlatformRow>(conn, q.figures, start_date, end_date, platform, days))) {
    // Must run before the moves below: it copies the platform's name out of row.figures, which is
    // left unspecified once moved into by_platform.
    if (row.figures.cancelled_count > 0) {
      out.cancellations.push_back({row.figures.platform, row.figures.cancelled_count, row.cancelled_amount});
    }
    out.gst_summary.push_back(std::move(row.split));
    out.by_platform.push_back(std::move(row.figures));
  }
  // Rows arrive by revenue, highest first. The tax split is reordered by platform name; the
  // cancellations go by count, and the stable sort keeps equal counts in revenue order, so counts
  // of 3, 5 and 3 become 5, 3 and 3 with the better earning platform first among the two.
  std::stable_sort(out.gst_summary.begin(), out.gst_summary.end(),
                   [](const auto& a, const auto& b) { return a.platform < b.platform; });
  std::stable_sort(out.cancellations.begin(), out.cancellations.end(),
                   [](const auto& a, const auto& b) { return a.cancelled_count > b.cancelled_count; });
  out.by_status =
      TRY(platform_list<models::AggregatorStatusCount>(conn, q.statuses, start_date, end_date, platform, days));
  out.top_items =
      TRY(platform_list<models::AggregatorTopItem>(conn, q.top_items, start_date, end_date, platform, days));
  out.daily_breakdown =
      TRY(platform_list<models::AggregatorDayFigures>(conn, q.days, start_date, end_date, platform, days));
  // Reached only when all four lists succeeded; a failed list returns earlier and asks for no
  // refresh.
  refresh_later(services, days);
  for (auto& p : out.by_platform) {
    // Revenue leaves out cancelled orders, so the divisor must too. With 10 orders, 2 cancelled,
    // revenue 4000 and commission 600, the average is 4000 / 8 = 500 and the net 3400. A platform
    // with only cancelled orders gets 0 instead of a division by zero.
    const std::int32_t kept = p.order_count - p.cancelled_count;
    p.avg_order_value = kept > 0 ? p.revenue / kept : 0;
    p.net_revenue = p.revenue - p.commission_total;
    out.total_orders += p.order_count;
    out.total_cancelled += p.cancelled_count;
    out.total_revenue += p.revenue;
  }
  // Taken from the totals, not from the platforms' averages: 8 kept orders worth 4000 and 2 worth
  // 400 give 4400 / 10 = 440, whereas averaging 500 and 200 would give 350.
  const std::int32_t kept = out.total_orders - out.total_cancelled;
  out.avg_order_value = kept > 0 ? out.total_revenue / kept : 0;
  return out;
}

Result<models::AuthorizationLog> get_authorization_log(db::Connection& conn, const Services&, const Actor&,
                                                       const std::string& start_date, const std::string& end_date,
                                                       const std::optional<std::string>& action_filter,
                                                       std::optional<std::int32_t> limit) {
  // The lower bound matters because SQLite treats a negative LIMIT as no limit; 0 and below become
  // 1.
  const std::int32_t rows = limit ? std::clamp(*limit, 1, 5000) : 500;
  // Checked before any query runs. Unlike the platform filter, an empty string does not mean all
  // here: it matches no action and is refused.
  if (action_filter &&
      std::find(kAuthorizationActions.begin(), kAuthorizationActions.end(), *action_filter) ==
          kAuthorizationActions.end()) {
    return err(invalid_action_filter(*action_filter));
  }
  using day_end::read_rows;
  using day_end::UnreadRow;
  const auto& a = kAuthorizationActions;
  models::AuthorizationLog out;
  out.start_date = start_date;
  out.end_date = end_date;
  out.entries =
      action_filter
          ? TRY(read_rows<models::AuthorizationLogEntry>(conn, kActionEntries, UnreadRow::fail, "", start_date,
                                                         end_date, *action_filter, rows))
          : TRY(read_rows<models::AuthorizationLogEntry>(conn, kEntries, UnreadRow::fail, "", start_date, end_date,
                                                         a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                         a[10], rows));
  // Counts the entries returned, so it never exceeds the limit. With 800 matching entries and the
  // default limit it is 500, while the summary's counts still add up to 800.
  out.total_count = static_cast<std::int32_t>(out.entries.size());
  // Runs over all the actions even when action_filter narrowed the entries, so the summary can
  // name actions that the list above does not show.
  out.action_summary =
      TRY(read_rows<models::AuthorizationActionCount>(conn, kActionSummary, UnreadRow::fail, "", start_date, end_date,
                                                      a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                      a[10]));
  return out;
}

}  // namespace tavolyn::reports
