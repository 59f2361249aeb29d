#pragma once
// The staff reports' results over a range of business dates: sales per
// waiter, performance with KOT figures and ranks, and attendance from the
// sign-in sessions. The list elements are read from their queries' rows by
// the columns named here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct WaiterSalesEntry {
  std::string user_id;
  std::string display_name;
  std::int32_t total_orders = 0;
  double total_revenue = 0;
  double average_order_value = 0;
  std::int32_t items_sold = 0;
  double discounts_given = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WaiterSalesEntry>) {
  using namespace tavolyn::json;
  using E = WaiterSalesEntry;
  return record<E>("WaiterSalesEntry", field("userId", &E::user_id).column("user_id"),
                   field("displayName", &E::display_name).column("display_name"),
                   field("totalOrders", &E::total_orders).column("order_count"),
                   field("totalRevenue", &E::total_revenue).column("revenue"),
                   field("averageOrderValue", &E::average_order_value).column("avg_order"),
                   field("itemsSold", &E::items_sold).column("items"),
                   field("discountsGiven", &E::discounts_given).column("discounts"));
}

struct WaiterSalesReport {
  std::string start_date;
  std::string end_date;
  std::vector<WaiterSalesEntry> waiters;
  std::int32_t summary_total_orders = 0;
  double summary_total_revenue = 0;
  std::int32_t summary_total_items = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WaiterSalesReport>) {
  using namespace tavolyn::json;
  using R = WaiterSalesReport;
  return record<R>("WaiterSalesReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("waiters", &R::waiters), field("summaryTotalOrders", &R::summary_total_orders),
                   field("summaryTotalRevenue", &R::summary_total_revenue),
                   field("summaryTotalItems", &R::summary_total_items));
}

// The KOT figures start at 0 and the ranks at 0 until the report sets them.
struct WaiterPerformanceEntry {
  std::string user_id;
  std::string display_name;
  std::string role;
  std::int32_t total_orders = 0;
  double total_revenue = 0;
  double average_order_value = 0;
  std::int32_t items_sold = 0;
  double discounts_given = 0;
  std::int32_t total_kots = 0;
  double avg_kot_completion_mins = 0;
  std::int32_t revenue_rank = 0;
  std::int32_t orders_rank = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WaiterPerformanceEntry>) {
  using namespace tavolyn::json;
  using E = WaiterPerformanceEntry;
  return record<E>("WaiterPerformanceEntry", field("userId", &E::user_id).column("user_id"),
                   field("displayName", &E::display_name).column("display_name"), field("role", &E::role).column("role"),
                   field("totalOrders", &E::total_orders).column("order_count"),
                   field("totalRevenue", &E::total_revenue).column("revenue"),
                   field("averageOrderValue", &E::average_order_value).column("avg_order"),
                   field("itemsSold", &E::items_sold).column("items"),
                   field("discountsGiven", &E::discounts_given).column("discounts"),
                   field("totalKots", &E::total_kots), field("avgKotCompletionMins", &E::avg_kot_completion_mins),
                   field("revenueRank", &E::revenue_rank), field("ordersRank", &E::orders_rank));
}

struct WaiterPerformanceReport {
  std::string start_date;
  std::string end_date;
  std::vector<WaiterPerformanceEntry> staff;
  std::int32_t summary_total_orders = 0;
  double summary_total_revenue = 0;
  std::int32_t summary_total_items = 0;
  std::int32_t summary_total_kots = 0;
  double summary_avg_completion_mins = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<WaiterPerformanceReport>) {
  using namespace tavolyn::json;
  using R = WaiterPerformanceReport;
  return record<R>("WaiterPerformanceReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("staff", &R::staff), field("summaryTotalOrders", &R::summary_total_orders),
                   field("summaryTotalRevenue", &R::summary_total_revenue),
                   field("summaryTotalItems", &R::summary_total_items),
                   field("summaryTotalKots", &R::summary_total_kots),
                   field("summaryAvgCompletionMins", &R::summary_avg_completion_mins));
}

struct StaffAttendanceEntry {
  std::string user_id;
  std::string display_name;
  std::string role;
  std::int32_t total_sessions = 0;
  double total_hours = 0;
  std::optional<std::string> first_login;    // as stored
  std::optional<std::string> last_activity;  // as stored
  std::int32_t days_active = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<StaffAttendanceEntry>) {
  using namespace tavolyn::json;
  using E = StaffAttendanceEntry;
  return record<E>("StaffAttendanceEntry", field("userId", &E::user_id).column("user_id"),
                   field("displayName", &E::display_name).column("display_name"), field("role", &E::role).column("role"),
                   field("totalSessions", &E::total_sessions).column("session_count"),
                   field("totalHours", &E::total_hours).column("total_hours"),
                   field("firstLogin", &E::first_login).column("first_login"),
                   field("lastActivity", &E::last_activity).column("last_activity"),
                   field("daysActive", &E::days_active).column("days_active"));
}

struct StaffAttendanceSummary {
  std::string start_date;
  std::string end_date;
  std::vector<StaffAttendanceEntry> staff;
  std::int32_t total_staff_active = 0;
  std::int32_t total_sessions = 0;
  double total_hours = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<StaffAttendanceSummary>) {
  using namespace tavolyn::json;
  using R = StaffAttendanceSummary;
  return record<R>("StaffAttendanceSummary", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("staff", &R::staff), field("totalStaffActive", &R::total_staff_active),
                   field("totalSessions", &R::total_sessions), field("totalHours", &R::total_hours));
}

}  // namespace tavolyn::models
