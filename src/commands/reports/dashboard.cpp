/*
 * Computes the sales dashboard of the current business day, its alerts, the list of recent orders
 * and the stored aggregate of a single date. One query, kDayFigures, is the core: the summary runs
 * it for today and for three earlier days, and the aggregate for its own date, so net sales are
 * measured the same way throughout. The summary and the recent orders check the caller's
 * permission before reading; the aggregate leaves that to its caller and is the one that writes. A
 * failed query ends the call, except for the KDS threshold and the peak hour, which have
 * fallbacks.
 */
#include "commands/reports/dashboard.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "commands/day_end/refunds_off_sales.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/reports/dashboard_projections.hpp"
#include "commands/reports/sale_figures.hpp"
#include "commands/reports/report_instants.hpp"
#include "common/random.hpp"
#include "db/business_date.hpp"
#include "db/local_time.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/orders/merged_away.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::UnreadRow;

// `settled` is worked out once per order below (reports/sale_figures.hpp),
// among the few columns the sums read: a subquery with a LIMIT is never
// folded into them, which would repeat it in every sum.
#define WHEN_SETTLED "CASE WHEN settled THEN "

// The day's orders as the Z counts them: one merged into another is none
// of them, nor a cancellation (records/orders/merged_away.hpp).

constexpr const char* kDayFigures =
    "SELECT COUNT(*) AS total_orders, COUNT(" WHEN_SETTLED "1 END) AS completed_orders, "
    "COUNT(CASE WHEN status = 'cancelled' AND NOT settled THEN 1 END) AS cancelled_orders, "
    "COUNT(CASE WHEN status IN ('active', 'held') THEN 1 END) AS active_orders, "
    "COALESCE(SUM(" WHEN_SETTLED TAVOLYN_SALE_GROSS("", "line_discount") " END), 0) AS gross_sales, "
    "COALESCE(SUM(" WHEN_SETTLED TAVOLYN_SALE_DISCOUNT("", "line_discount") " END), 0) AS discount_amount, "
    "COALESCE(SUM(" WHEN_SETTLED "tax_amount END), 0) AS tax_collected, "
    "COALESCE(SUM(" WHEN_SETTLED "vat_amount END), 0) AS vat_collected, "
    "COALESCE(SUM(" WHEN_SETTLED "cgst_amount END), 0) AS cgst_amount, "
    "COALESCE(SUM(" WHEN_SETTLED "sgst_amount END), 0) AS sgst_amount, "
    "COALESCE(SUM(" WHEN_SETTLED "service_charge END), 0) AS service_charge, "
    "COALESCE(SUM(" WHEN_SETTLED "packaging_charge END), 0) AS packaging_charge "
    "FROM (SELECT o.status, o.subtotal, o.service_charge, o.packaging_charge, o.tax_amount, o.vat_amount, "
    "o.round_off, o.discount_amount, o.offer_discount_amount, o.cgst_amount, o.sgst_amount, " TAVOLYN_SETTLED("o.")
    " AS settled, CASE WHEN " TAVOLYN_SETTLED("o.") " THEN " TAVOLYN_LINE_DISCOUNTS("o.") " ELSE 0 END AS "
    "line_discount FROM orders o WHERE o.business_date = ?1 AND NOT " TAVOLYN_MERGED_AWAY("o.") " LIMIT -1)";

// SUM over no rows is NULL, so COALESCE gives a date without settled orders a 0 that can be read
// as a number.
constexpr const char* kItemsSold =
    "SELECT COALESCE(SUM(oi.quantity), 0) AS total_items_sold FROM order_items oi JOIN orders o ON oi.order_id = o.id "
    "WHERE o.business_date = ?1 AND " TAVOLYN_SETTLED("o.");

// From the few open KOTs to their orders (CROSS JOIN keeps that order): the
// other way round visits every KOT of the day's orders.
constexpr const char* kPendingKots =
    "SELECT COUNT(*) AS pending_kots FROM kots k CROSS JOIN orders o ON k.order_id = o.id "
    "WHERE k.status IN ('pending', 'acknowledged', 'preparing') AND o.business_date = ?1";

// The day's credit notes that still come off its sales, all terminals'
// together as the rest of the dashboard counts them.
std::string day_refunds_sql() {
  // The quantities are summed in a subquery per note. Joining the item rows instead would repeat
  // the note's own amounts: a note of 200 with three item rows would count as 600.
  return "SELECT COALESCE(SUM(n.total_amount), 0) AS amount, "
         "COALESCE(SUM(COALESCE(n.tax_amount, 0) + COALESCE(n.vat_amount, 0)), 0) AS tax, "
         "COALESCE(SUM((SELECT SUM(ci.quantity) FROM credit_note_items ci WHERE ci.credit_note_id = n.id)), 0) "
         "AS items FROM credit_notes n WHERE n.business_date = ?1 AND " +
         day_end::refund_off_sales_sql("n");
}

// One pass over the day's lines gives both the items sold and the top sellers.
constexpr const char* kItemDaySales =
    "SELECT oi.item_id AS item_id, IFNULL(mi.name, '') AS item_name, CAST(SUM(oi.quantity) AS INTEGER) AS quantity, "
    "SUM(oi.total_price) AS revenue, mi.id IS NOT NULL AS on_menu FROM order_items oi "
    "JOIN orders o ON oi.order_id = o.id LEFT JOIN menu_items mi ON oi.item_id = mi.id "
    "WHERE o.business_date = ?1 AND " TAVOLYN_SETTLED("o.") " GROUP BY oi.item_id ORDER BY quantity DESC";

// `created_at` holds local time with its offset: the hour is that of the
// instant in this terminal's zone.
#define LOCAL_HOUR "CAST(strftime('%H', created_at, " TAVOLYN_SQL_LOCAL("created_at") ") AS INTEGER) AS hour"

// Adds up grand totals, not net sales, and returns no row for an hour without settled orders;
// get_dashboard_summary fills those gaps.
constexpr const char* kHourlySales =
    "SELECT " LOCAL_HOUR ", COUNT(*) AS order_count, COALESCE(SUM(grand_total), 0) AS amount FROM orders "
    "WHERE business_date = ?1 AND " TAVOLYN_SETTLED("orders.") " GROUP BY hour ORDER BY hour";

// Because of GROUP BY, a date without settled orders gives no row at all instead of a row of
// zeros, and compute_daily_aggregate relies on that to leave the peak unset.
constexpr const char* kPeakHour =
    "SELECT " LOCAL_HOUR ", COALESCE(SUM(grand_total), 0) AS amount FROM orders "
    "WHERE business_date = ?1 AND " TAVOLYN_SETTLED("orders.") " GROUP BY hour ORDER BY amount DESC LIMIT 1";

// Has no filter on status, so open and cancelled orders are listed too, unlike in the sales
// figures.
constexpr const char* kRecentOrders =
    "SELECT id, order_number, order_type, status, grand_total, table_number, created_at FROM orders "
    "WHERE business_date = ?1 ORDER BY created_at DESC LIMIT ?2";

// Seventeen values fill eighteen columns, as ?17 serves both computed_at and created_at. REPLACE
// deletes a clashing row before inserting, so the old id and created_at do not survive.
constexpr const char* kStoreAggregate =
    "INSERT OR REPLACE INTO daily_aggregates (id, aggregate_date, total_orders, completed_orders, cancelled_orders, "
    "gross_sales, net_sales, discount_amount, tax_collected, cgst_amount, sgst_amount, service_charge, "
    "packaging_charge, total_items_sold, peak_hour, peak_hour_sales, computed_at, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17)";

// The LEFT JOIN keeps an alert whose stock item no longer exists; its name then reads as NULL.
constexpr const char* kLowStockAlerts =
    "SELECT sa.id AS id, sa.stock_item_id AS stock_item_id, si.name AS stock_item_name, sa.message AS message "
    "FROM stock_alerts sa LEFT JOIN stock_items si ON sa.stock_item_id = si.id "
    "WHERE sa.alert_type = 'low_stock' AND sa.is_resolved = 0 ORDER BY sa.created_at DESC LIMIT 5";

// Both ends are instants (?2 is UTC): a KOT stores local time with its offset.
#define KOT_AGE TAVOLYN_SQL_MINUTES_BETWEEN("?2", "k.created_at")
// ?1 is the threshold in minutes and an age equal to it is not yet overdue. There is no filter on
// business date, so a KOT left open on an earlier day still shows. One in 'acknowledged' counts as
// pending in kPendingKots but raises no alert here.
constexpr const char* kOverdueKots =
    "SELECT k.id AS id, k.kot_number AS kot_number, k.station AS station, "
    "CAST(" KOT_AGE " AS INTEGER) AS minutes_elapsed FROM kots k "
    "WHERE k.status IN ('pending', 'preparing') AND " KOT_AGE " > ?1 ORDER BY julianday(k.created_at) ASC LIMIT 5";
#undef KOT_AGE
#undef LOCAL_HOUR
#undef WHEN_SETTLED

// For statements expected to give a row. Aggregates without GROUP BY always return one; where the
// result may be empty, as with kPeakHour, the caller has to handle the failure.
template <class R, class... A>
Result<R> one_row(db::Connection& conn, const char* sql, const A&... params) {
  return conn.query_row(sql, models::RowReader<R>{}, params...);
}

// Sort key for the alerts, lowest first; a severity that is not known here goes last.
int severity_order(const std::string& severity) {
  if (severity == "critical") return 0;
  if (severity == "warning") return 1;
  return 2;
}

std::string local_millis_iso(SystemTime now) {
  std::string text = format_local_millis(now);  // "YYYY-MM-DD HH:MM:SS.mmm"
  // Position 10 is the space between date and time. The length check keeps the write inside the
  // text, and no zone offset is added to the result.
  if (text.size() > 10) text[10] = 'T';
  return text;
}

Result<std::chrono::sys_days> parse_business_date(const std::string& date) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  // The extra %c catches trailing text: a plain date fills three fields, while one followed by a
  // time fills four and is refused, as is one with too few fields.
  if (std::sscanf(date.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
    return err("Failed to parse business date: input does not match the pattern %Y-%m-%d: " + date);
  }
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  // The scan accepts any digits, so a day such as 30 February gets this far and is caught only
  // here. Once it is a sys_days, subtracting days crosses months and years correctly.
  if (!ymd.ok()) return err("Failed to parse business date: input is out of range: " + date);
  return std::chrono::sys_days(ymd);
}

// Inverse of parse_business_date. The zero padding matters because the queries compare
// business_date as text: a month written as 3 instead of 03 would match no order.
std::string date_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

// Compares today's figure with an earlier one as a percentage and a trend: 1200 against 1000 gives
// 20 and "up", 1005 against 1000 gives 0.5 and "flat".
models::ComparisonMetric compare_revenue(double today, double earlier) {
  double change = 0;
  models::ComparisonMetric out;
  out.value = earlier;
  // Only a positive earlier figure can be the divisor. Without one, any sales today count as a
  // rise of 100, and no sales today as no change.
  if (earlier > 0) {
    change = (today - earlier) / earlier * 100;
    // The trend is taken from the change before rounding, so a rise of 1.04 percent shows as 1.0
    // and still reads "up".
    out.trend = change > 1 ? "up" : change < -1 ? "down" : "flat";
  } else if (today > 0) {
    change = 100;
    out.trend = "up";
  } else {
    out.trend = "flat";
  }
  out.change_percent = std::round(change * 10) / 10;  // std::round takes halves away from zero
  return out;
}

// Gathers at most five low stock alerts and five overdue KOTs, then orders them by severity. An
// unreadable row in either list fails the whole call.
Result<std::vector<models::DashboardAlert>> build_dashboard_alerts(db::Connection& conn, SystemTime now) {
  std::vector<models::DashboardAlert> alerts;
  for (auto& row : TRY(read_rows<LowStockAlertRow>(conn, kLowStockAlerts, UnreadRow::fail, ""))) {
    alerts.push_back({std::move(row.id), "low_stock", "warning", std::move(row.message), std::move(row.stock_item_id),
                      std::move(row.stock_item_name), std::nullopt});
  }
  auto kds = models::read_settings<models::KdsOverdueSettings>(conn);
  // Falls back to 15 minutes both when the settings cannot be read and when the threshold is not
  // set in them.
  const std::int32_t threshold = kds ? kds->kds_overdue_threshold.value_or(15) : 15;
  for (auto& row : TRY(read_rows<OverdueKotRow>(conn, kOverdueKots, UnreadRow::fail, "", threshold, format_utc(now)))) {
    std::string message = "KOT " + row.kot_number + " (" + row.station + ") overdue by " +
                          std::to_string(row.minutes_elapsed - threshold) + " mins";
    // With a threshold of 15, a KOT of 20 minutes is a warning "overdue by 5 mins"; it turns
    // critical at 31, since the age must exceed twice the threshold.
    const char* severity = row.minutes_elapsed > 2 * threshold ? "critical" : "warning";
    // The id is copied because it is used twice, as the alert's own id and as the thing it points
    // to. The KOT number may be moved only because the message has already been built from it.
    alerts.push_back({row.id, "overdue_kot", severity, std::move(message), row.id, std::move(row.kot_number),
                      row.minutes_elapsed});
  }
  // The sort has to be stable to keep the order of the queries within a severity: critical KOTs
  // first, then low stock from the newest, then the other KOTs from the oldest.
  std::stable_sort(alerts.begin(), alerts.end(), [](const auto& a, const auto& b) {
    return severity_order(a.severity) < severity_order(b.severity);
  });
  return alerts;
}

Result<models::DashboardSummary> get_dashboard_summary(db::Connection& conn, const Services& services,
                                                       const Actor& actor, std::string_view report_sales) {
  if (!actor.holds(report_sales)) return err(commands::permission_denied_text(report_sales));
  // All of today's figures hang on this business date, which is worked out from the clock and the
  // database and need not be the calendar date.
  const std::string today = db::current_business_date(conn, services.now());

  models::DashboardSummary out;
  const auto figures = TRY(one_row<DayOrderFigures>(conn, kDayFigures, today));
  auto& t = out.today;
  t.total_orders = figures.total_orders;
  t.completed_orders = figures.completed_orders;
  t.cancelled_orders = figures.cancelled_orders;
  t.active_orders = figures.active_orders;
  t.gross_sales = figures.gross_sales;
  t.discount_amount = figures.discount_amount;
  t.tax_collected = figures.tax_collected;
  t.net_sales = net_sales(figures.gross_sales, figures.tax_collected, figures.vat_collected, figures.discount_amount);
  // A day without completed orders would divide by zero, so its average is 0; net sales of 900
  // over 3 completed orders give 300.
  t.average_order_value = figures.completed_orders < 1 ? 0 : t.net_sales / figures.completed_orders;
  // Rows arrive with the largest quantity first, so the first five still on the menu are the top
  // sellers. Items gone from the menu are passed over there but still count in the total sold.
  for (auto& sold : TRY(read_rows<ItemDaySales>(conn, kItemDaySales, UnreadRow::fail, "", today))) {
    t.total_items_sold += sold.item.quantity;
    if (sold.on_menu && out.top_sellers.size() < 5) out.top_sellers.push_back(std::move(sold.item));
  }
  t.pending_kots = TRY(one_row<PendingKots>(conn, kPendingKots, today)).pending_kots;
  const std::string refunds_sql = day_refunds_sql();
  const auto refunds = TRY(conn.query_row(refunds_sql, models::RowReader<DayRefundsOffSales>{}, today));
  // Only the part before tax comes off net sales: a note of 118 that includes 18 tax lowers net
  // sales by 100 and the tax by 18.
  t.refunds = refunds.amount - refunds.tax;
  t.items_refunded = refunds.items;
  t.net_after_refunds = t.net_sales - t.refunds;
  // refunds.tax holds the notes' tax and VAT together, so it is taken off the sum of both, not off
  // tax_collected alone.
  t.tax_after_refunds = figures.tax_collected + figures.vat_collected - refunds.tax;

  // Each side the same measure, the day's net sales, as the sales
  // comparison of the reports takes it: a day's total with its tax against
  // another's net read as a fall of nearly all of it.
  const auto day = TRY(parse_business_date(today));
  // Reads t.net_sales by reference, so it may be called only after that is set. An earlier day
  // without orders reads as zeros, which compare_revenue handles without dividing.
  auto against = [&](int days_before) -> Result<models::ComparisonMetric> {
    const auto earlier =
        TRY(one_row<DayOrderFigures>(conn, kDayFigures, date_text(day - std::chrono::days(days_before))));
    return compare_revenue(t.net_sales, net_sales(earlier.gross_sales, earlier.tax_collected, earlier.vat_collected,
                                                  earlier.discount_amount));
  };
  out.comparisons.vs_yesterday = TRY(against(1));
  out.comparisons.vs_last_week = TRY(against(7));
  // A month here is a fixed 30 days back, so it need not be the same day of the month, whereas 7
  // days back is always the same weekday.
  out.comparisons.vs_last_month = TRY(against(30));

  // All 24 hours are laid out first, so an hour without sales appears as an empty slot and the
  // position in the list equals the hour.
  out.hourly_sales.resize(24);
  for (std::int32_t h = 0; h < 24; ++h) out.hourly_sales[h].hour = h;
  for (const auto& slot : TRY(read_rows<models::HourlySalesPoint>(conn, kHourlySales, UnreadRow::fail, "", today))) {
    // The hour is used as an index, so a value outside 0 to 23 is dropped before it could write
    // past the list.
    if (slot.hour >= 0 && slot.hour < 24) out.hourly_sales[slot.hour] = slot;
  }
  out.alerts = TRY(build_dashboard_alerts(conn, services.now()));
  out.last_updated = local_millis_iso(services.now());
  return out;
}

Result<std::vector<models::RecentOrder>> get_recent_orders(db::Connection& conn, const Services& services,
                                                           const Actor& actor, std::string_view report_sales,
                                                           std::optional<std::int32_t> limit) {
  if (!actor.holds(report_sales)) return err(commands::permission_denied_text(report_sales));
  // No limit gives 10 rows; 0 or less becomes 1 and 500 becomes 100. SQLite takes a negative LIMIT
  // as no limit, so the lower bound matters as well.
  const std::int32_t rows = limit ? std::clamp(*limit, 1, 100) : 10;
  return read_rows<models::RecentOrder>(conn, kRecentOrders, UnreadRow::fail, "",
                                        db::current_business_date(conn, services.now()), rows);
}

// Works out the figures of one date, stores them and returns the same record. The date is used as
// given, without parsing; one that matches no order is stored with zeros.
Result<models::DailyAggregate> compute_daily_aggregate(db::Connection& conn, const Services& services, const Actor&,
                                                       const std::string& date) {
  const auto figures = TRY(one_row<DayOrderFigures>(conn, kDayFigures, date));
  models::DailyAggregate out;
  out.aggregate_date = date;
  out.total_orders = figures.total_orders;
  out.completed_orders = figures.completed_orders;
  out.cancelled_orders = figures.cancelled_orders;
  out.gross_sales = figures.gross_sales;
  out.net_sales = net_sales(figures.gross_sales, figures.tax_collected, figures.vat_collected, figures.discount_amount);
  out.discount_amount = figures.discount_amount;
  out.tax_collected = figures.tax_collected;
  out.cgst_amount = figures.cgst_amount;
  out.sgst_amount = figures.sgst_amount;
  out.service_charge = figures.service_charge;
  out.packaging_charge = figures.packaging_charge;
  out.total_items_sold = TRY(one_row<ItemsSold>(conn, kItemsSold, date)).total_items_sold;
  // A date without sales (or a peak that cannot be read) has no peak hour.
  if (auto peak = one_row<PeakHour>(conn, kPeakHour, date)) {
    out.peak_hour = peak->hour;
    out.peak_hour_sales = peak->amount;
  }
  out.id = new_uuid_v4();
  out.computed_at = local_millis_iso(services.now());
  // Bound by position: the arguments must stay in the order of ?1 to ?17 in kStoreAggregate. A
  // failed write ends the call, so a returned aggregate has been written.
  TRY(conn.execute(kStoreAggregate, out.id, out.aggregate_date, out.total_orders, out.completed_orders,
                   out.cancelled_orders, out.gross_sales, out.net_sales, out.discount_amount, out.tax_collected,
                   out.cgst_amount, out.sgst_amount, out.service_charge, out.packaging_charge, out.total_items_sold,
                   out.peak_hour, out.peak_hour_sales, out.computed_at));
  return out;
}

}  // namespace tavolyn::reports
