#include "commands/reports/delivery_reports.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "commands/day_end/report_dates.hpp"
#include "commands/day_end/report_rows.hpp"

namespace tavolyn::reports {
namespace {

// ---- delivery platforms ----

// The POS order's business date selects; one statement with the platform
// filter and one without, each fixed text. From the platform orders to their
// POS orders (CROSS JOIN keeps that order): `aggregator_orders` has no index
// on `order_id`, and most orders are no platform's.
#define PLATFORM_ORDERS                                                        \
  " FROM aggregator_orders ao CROSS JOIN orders o ON ao.order_id = o.id "      \
  "WHERE o.business_date BETWEEN ?1 AND ?2 "
#define ONE_PLATFORM "AND LOWER(ao.platform) = LOWER(?3) "
#define KEPT "o.status != 'cancelled'"

#define PLATFORM_FIGURES                                                                                       \
  "SELECT ao.platform AS platform, COUNT(*) AS order_count, "                                                 \
  "COALESCE(SUM(CASE WHEN " KEPT " THEN o.grand_total END), 0) AS revenue, "                                   \
  "COUNT(CASE WHEN o.status = 'cancelled' THEN 1 END) AS cancelled_count, "                                    \
  "COALESCE(SUM(CASE WHEN " KEPT " THEN COALESCE(ao.platform_commission, 0) END), 0) AS commission_total, "   \
  "COALESCE(SUM(CASE WHEN o.status = 'cancelled' THEN o.grand_total END), 0) AS cancelled_amount, "            \
  TAX_SPLIT_FIGURES PLATFORM_ORDERS
#define STATUS_COUNTS "SELECT ao.status AS status, COUNT(*) AS count" PLATFORM_ORDERS
// Dine-in orders, on which the restaurant collected the tax, against every other order type.
#define TAX_SPLIT_FIGURES                                                                                           \
  "COUNT(CASE WHEN " KEPT " AND o.order_type != 'dine_in' THEN 1 END) AS tax_exempt_orders, "                      \
  "COALESCE(SUM(CASE WHEN " KEPT " AND o.order_type != 'dine_in' THEN o.subtotal END), 0) AS tax_exempt_value, "   \
  "COUNT(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN 1 END) AS tax_collected_orders, "                    \
  "COALESCE(SUM(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN o.subtotal END), 0) AS tax_collected_value, " \
  "COALESCE(SUM(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN o.cgst_amount END), 0) AS tax_collected_cgst, " \
  "COALESCE(SUM(CASE WHEN " KEPT " AND o.order_type = 'dine_in' THEN o.sgst_amount END), 0) AS tax_collected_sgst "
#define TOP_ITEMS                                                                                                 \
  "SELECT ao.platform AS platform, mi.name AS item_name, CAST(SUM(oi.quantity) AS INTEGER) AS quantity_sold, "    \
  "COALESCE(SUM(oi.total_price), 0) AS revenue FROM aggregator_orders ao CROSS JOIN orders o ON ao.order_id = o.id " \
  "JOIN order_items oi ON oi.order_id = o.id JOIN menu_items mi ON mi.id = oi.item_id "                           \
  "WHERE o.business_date BETWEEN ?1 AND ?2 AND " KEPT " "
#define DAYS                                                                                                     \
  "SELECT o.business_date AS date, COUNT(*) AS order_count, "                                                    \
  "COALESCE(SUM(CASE WHEN " KEPT " THEN o.grand_total END), 0) AS revenue, "                                      \
  "COUNT(CASE WHEN o.status = 'cancelled' THEN 1 END) AS cancelled_count" PLATFORM_ORDERS

#define BY_PLATFORM "GROUP BY ao.platform ORDER BY revenue DESC"
#define BY_STATUS "GROUP BY ao.status ORDER BY count DESC"
#define BY_ITEM "GROUP BY ao.platform, mi.name ORDER BY quantity_sold DESC LIMIT 50"
#define BY_DAY "GROUP BY o.business_date ORDER BY o.business_date"

// The platform figures, the tax split and the cancellations share one
// grouping, and so one pass over the platform orders.
struct PlatformQueries {
  const char* figures;
  const char* statuses;
  const char* top_items;
  const char* days;
};
constexpr PlatformQueries kAllPlatforms{PLATFORM_FIGURES BY_PLATFORM, STATUS_COUNTS BY_STATUS, TOP_ITEMS BY_ITEM,
                                        DAYS BY_DAY};
constexpr PlatformQueries kOnePlatform{PLATFORM_FIGURES ONE_PLATFORM BY_PLATFORM,
                                       STATUS_COUNTS ONE_PLATFORM BY_STATUS, TOP_ITEMS ONE_PLATFORM BY_ITEM,
                                       DAYS ONE_PLATFORM BY_DAY};
#undef BY_DAY
#undef BY_ITEM
#undef BY_STATUS
#undef BY_PLATFORM
#undef DAYS
#undef TOP_ITEMS
#undef TAX_SPLIT_FIGURES
#undef STATUS_COUNTS
#undef PLATFORM_FIGURES
#undef KEPT
#undef ONE_PLATFORM
#undef PLATFORM_ORDERS

// One platform's row: its figures, its tax split and its cancelled amount.
struct PlatformRow {
  models::AggregatorPlatformFigures figures;
  models::AggregatorTaxSplit split;
  double cancelled_amount = 0;
};
constexpr auto json_record(std::type_identity<PlatformRow>) {
  return json::record<PlatformRow>("PlatformRow", models::same_row("figures", &PlatformRow::figures),
                                   models::same_row("split", &PlatformRow::split),
                                   models::column("cancelled_amount", &PlatformRow::cancelled_amount));
}

// A list with a row that cannot be read is left empty.
template <class R>
Result<std::vector<R>> platform_list(db::Connection& conn, const char* sql, const std::string& start,
                                     const std::string& end, const std::optional<std::string>& platform) {
  using day_end::UnreadRow;
  if (platform) return day_end::read_rows<R>(conn, sql, UnreadRow::empty, "", start, end, *platform);
  return day_end::read_rows<R>(conn, sql, UnreadRow::empty, "", start, end);
}

// ---- authorization log ----

constexpr std::array<std::string_view, 11> kAuthorizationActions = {
    "discount_apply", "discount_remove", "order_cancel",           "order_item_void", "comp_item",
    "uncomp_item",    "refund_process",  "price_override",         "role_permission_update",
    "user_deactivate", "password_reset_admin"};

#define IN_RANGE "FROM audit_logs WHERE SUBSTR(created_at, 1, 10) BETWEEN ?1 AND ?2 "
#define EVERY_ACTION "action IN (?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
#define ENTRY_COLUMNS "SELECT id, action, user_id, username, entity_type, entity_id, details, terminal_id, created_at "
constexpr const char* kEntries = ENTRY_COLUMNS IN_RANGE "AND " EVERY_ACTION "ORDER BY created_at DESC LIMIT ?14";
constexpr const char* kActionEntries = ENTRY_COLUMNS IN_RANGE "AND action = ?3 ORDER BY created_at DESC LIMIT ?4";
constexpr const char* kActionSummary =
    "SELECT action, COUNT(*) AS count " IN_RANGE "AND " EVERY_ACTION "GROUP BY action ORDER BY count DESC";
#undef ENTRY_COLUMNS
#undef EVERY_ACTION
#undef IN_RANGE

std::string invalid_action_filter(const std::string& given) {
  std::string text = "Invalid action filter: " + given + ". Must be one of: [";
  for (std::size_t i = 0; i < kAuthorizationActions.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + std::string(kAuthorizationActions[i]) + "\"";
  }
  return text + "]";
}

}  // namespace

Result<models::AggregatorReport> get_aggregator_report(db::Connection& conn, const Services&, const Actor&,
                                                       const std::string& start_date, const std::string& end_date,
                                                       const std::optional<std::string>& platform_filter) {
  TRY(day_end::validate_report_date_range(start_date, end_date));
  const std::optional<std::string> platform =
      platform_filter && !platform_filter->empty() ? platform_filter : std::nullopt;
  const PlatformQueries& q = platform ? kOnePlatform : kAllPlatforms;
  models::AggregatorReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  for (auto& row : TRY(platform_list<PlatformRow>(conn, q.figures, start_date, end_date, platform))) {
    if (row.figures.cancelled_count > 0) {
      out.cancellations.push_back({row.figures.platform, row.figures.cancelled_count, row.cancelled_amount});
    }
    out.gst_summary.push_back(std::move(row.split));
    out.by_platform.push_back(std::move(row.figures));
  }
  std::stable_sort(out.gst_summary.begin(), out.gst_summary.end(),
                   [](const auto& a, const auto& b) { return a.platform < b.platform; });
  std::stable_sort(out.cancellations.begin(), out.cancellations.end(),
                   [](const auto& a, const auto& b) { return a.cancelled_count > b.cancelled_count; });
  out.by_status = TRY(platform_list<models::AggregatorStatusCount>(conn, q.statuses, start_date, end_date, platform));
  out.top_items = TRY(platform_list<models::AggregatorTopItem>(conn, q.top_items, start_date, end_date, platform));
  out.daily_breakdown =
      TRY(platform_list<models::AggregatorDayFigures>(conn, q.days, start_date, end_date, platform));
  for (auto& p : out.by_platform) {
    const std::int32_t kept = p.order_count - p.cancelled_count;
    p.avg_order_value = kept > 0 ? p.revenue / kept : 0;
    p.net_revenue = p.revenue - p.commission_total;
    out.total_orders += p.order_count;
    out.total_cancelled += p.cancelled_count;
    out.total_revenue += p.revenue;
  }
  const std::int32_t kept = out.total_orders - out.total_cancelled;
  out.avg_order_value = kept > 0 ? out.total_revenue / kept : 0;
  return out;
}

Result<models::AuthorizationLog> get_authorization_log(db::Connection& conn, const Services&, const Actor&,
                                                       const std::string& start_date, const std::string& end_date,
                                                       const std::optional<std::string>& action_filter,
                                                       std::optional<std::int32_t> limit) {
  const std::int32_t rows = limit ? std::clamp(*limit, 1, 5000) : 500;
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
  out.total_count = static_cast<std::int32_t>(out.entries.size());
  out.action_summary =
      TRY(read_rows<models::AuthorizationActionCount>(conn, kActionSummary, UnreadRow::fail, "", start_date, end_date,
                                                      a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                      a[10]));
  return out;
}

}  // namespace tavolyn::reports
