#include "commands/day_end/business_dates.hpp"

#include <chrono>

#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/z_reports.hpp"
#include "commands/reports/sale_figures.hpp"
#include "db/business_date.hpp"
#include "db/terminal.hpp"

namespace tavolyn::day_end {
namespace {

constexpr std::chrono::seconds kUnsettledWindow{2'592'000};

// The settled orders of the window by date, each with this terminal's Z
// report of the date when it has one; a closed report takes the date off.
constexpr const char* kUnsettledDates =
    "SELECT d.date, d.order_count, d.gross_sales, COALESCE(z.status = 'open', 0) AS has_open_report FROM ("
    "  SELECT business_date AS date, COUNT(*) AS order_count, COALESCE(SUM("
    TAVOLYN_SALE_GROSS("", TAVOLYN_LINE_DISCOUNTS("orders.")) "), 0) AS gross_sales "
    "  FROM orders WHERE " TAVOLYN_SETTLED("orders.") " AND business_date >= ?1 AND business_date < ?2 "
    "  GROUP BY business_date) d "
    "LEFT JOIN z_reports z ON z.report_date = d.date AND z.terminal_id = ?3 "
    "WHERE z.id IS NULL OR z.status = 'open' ORDER BY d.date DESC";

constexpr const char* kPreviousClosedDate =
    "SELECT MAX(report_date) FROM z_reports WHERE terminal_id = ?1 AND status = 'closed' AND report_date < ?2";

constexpr const char* kOpenOrders =
    "SELECT status, COUNT(*) AS orders FROM orders WHERE business_date = ?1 AND status IN ('active', 'held') "
    "GROUP BY status";

struct StatusCount {
  std::string status;
  std::int32_t orders = 0;
};

constexpr auto json_record(std::type_identity<StatusCount>) {
  using C = StatusCount;
  return json::record<C>("StatusCount", models::column("status", &C::status), models::column("orders", &C::orders));
}

}  // namespace

DateWindow unsettled_window(SystemTime now) {
  return {db::business_date_at(now - kUnsettledWindow, 0), db::business_date_at(now, 0)};
}

Result<std::vector<models::UnsettledDate>> get_unsettled_dates(db::Connection& conn, const Services& services,
                                                               const Actor&) {
  const auto window = unsettled_window(services.now());
  return read_rows<models::UnsettledDate>(conn, kUnsettledDates, UnreadRow::fail, "Failed to fetch unsettled dates: ",
                                          window.from, window.before, db::get_terminal_id_or_default(conn));
}

Result<std::optional<std::string>> get_previous_business_date(db::Connection& conn, const Services& services,
                                                              const Actor&, const std::string& date) {
  TRY(check_report_date(conn, services, date));
  auto previous =
      conn.query_one<std::optional<std::string>>(kPreviousClosedDate, db::get_terminal_id_or_default(conn), date);
  return previous ? std::move(previous).value() : std::nullopt;
}

Result<models::UnsettledOrdersCount> get_unsettled_orders_count(db::Connection& conn, const Services& services,
                                                                const Actor&, const std::string& date) {
  TRY(check_report_date(conn, services, date));
  auto groups = TRY(read_rows<StatusCount>(conn, kOpenOrders, UnreadRow::skip, "", date));
  models::UnsettledOrdersCount out;
  for (const auto& g : groups) {
    if (g.status == "active") out.active_count = g.orders;
    if (g.status == "held") out.held_count = g.orders;
  }
  out.total_unsettled = out.active_count + out.held_count;
  return out;
}

Result<std::string> get_current_business_date(db::Connection& conn, const Services& services, const Actor&) {
  return db::current_business_date(conn, services.now());
}

}  // namespace tavolyn::day_end
