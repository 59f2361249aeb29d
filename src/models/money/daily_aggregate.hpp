#pragma once
// The stored summary of one business date (`daily_aggregates`) in its sync
// row form and its command form, and the dashboard's summary of today.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct SyncDailyAggregate {
  std::string id;
  std::string aggregate_date;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  double net_sales = 0;
  double discount_amount = 0;
  double tax_collected = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  std::int32_t total_items_sold = 0;
  // Breakdown texts carried as they stand; nothing computes or parses them.
  std::optional<std::string> by_payment_method;
  std::optional<std::string> by_order_type;
  std::optional<std::string> by_category;
  std::optional<std::string> hourly_sales;
  std::optional<std::int32_t> peak_hour;
  std::optional<double> peak_hour_sales;
  std::optional<std::string> computed_at;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncDailyAggregate>) {
  using namespace tavolyn::json;
  using A = SyncDailyAggregate;
  return record<A>("SyncDailyAggregate", field("id", &A::id).column("id"),
                   field("aggregateDate", &A::aggregate_date).column("aggregate_date"),
                   field("totalOrders", &A::total_orders).column("total_orders"),
                   field("completedOrders", &A::completed_orders).column("completed_orders"),
                   field("cancelledOrders", &A::cancelled_orders).column("cancelled_orders"),
                   field("grossSales", &A::gross_sales).column("gross_sales"),
                   field("netSales", &A::net_sales).column("net_sales"),
                   field("discountAmount", &A::discount_amount).column("discount_amount"),
                   field("taxCollected", &A::tax_collected).column("tax_collected"),
                   field("cgstAmount", &A::cgst_amount).column("cgst_amount"),
                   field("sgstAmount", &A::sgst_amount).column("sgst_amount"),
                   field("serviceCharge", &A::service_charge).column("service_charge"),
                   field("packagingCharge", &A::packaging_charge).column("packaging_charge"),
                   field("totalItemsSold", &A::total_items_sold).column("total_items_sold"),
                   field("byPaymentMethod", &A::by_payment_method).column("by_payment_method"),
                   field("byOrderType", &A::by_order_type).column("by_order_type"),
                   field("byCategory", &A::by_category).column("by_category"),
                   field("hourlySales", &A::hourly_sales).column("hourly_sales"),
                   field("peakHour", &A::peak_hour).column("peak_hour"),
                   field("peakHourSales", &A::peak_hour_sales).column("peak_hour_sales"),
                   field("computedAt", &A::computed_at).column("computed_at"),
                   field("createdAt", &A::created_at).column("created_at"));
}

// The row as `compute_daily_aggregate` returns it: no breakdown texts, no
// `createdAt`, and `computedAt` always set. Only written.
struct DailyAggregate {
  std::string id;
  std::string aggregate_date;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  double net_sales = 0;
  double discount_amount = 0;
  double tax_collected = 0;
  double cgst_amount = 0;
  double sgst_amount = 0;
  double service_charge = 0;
  double packaging_charge = 0;
  std::int32_t total_items_sold = 0;
  std::optional<std::int32_t> peak_hour;  // null when the date has no sales
  std::optional<double> peak_hour_sales;
  std::string computed_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<DailyAggregate>) {
  using namespace tavolyn::json;
  using A = DailyAggregate;
  return record<A>("DailyAggregate", field("id", &A::id).column("id"),
                   field("aggregateDate", &A::aggregate_date).column("aggregate_date"),
                   field("totalOrders", &A::total_orders).column("total_orders"),
                   field("completedOrders", &A::completed_orders).column("completed_orders"),
                   field("cancelledOrders", &A::cancelled_orders).column("cancelled_orders"),
                   field("grossSales", &A::gross_sales).column("gross_sales"),
                   field("netSales", &A::net_sales).column("net_sales"),
                   field("discountAmount", &A::discount_amount).column("discount_amount"),
                   field("taxCollected", &A::tax_collected).column("tax_collected"),
                   field("cgstAmount", &A::cgst_amount).column("cgst_amount"),
                   field("sgstAmount", &A::sgst_amount).column("sgst_amount"),
                   field("serviceCharge", &A::service_charge).column("service_charge"),
                   field("packagingCharge", &A::packaging_charge).column("packaging_charge"),
                   field("totalItemsSold", &A::total_items_sold).column("total_items_sold"),
                   field("peakHour", &A::peak_hour).column("peak_hour"),
                   field("peakHourSales", &A::peak_hour_sales).column("peak_hour_sales"),
                   field("computedAt", &A::computed_at).column("computed_at"));
}

// ---- the dashboard (only written) ----

struct DashboardToday {
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  std::int32_t active_orders = 0;
  double net_sales = 0;
  double gross_sales = 0;
  double discount_amount = 0;
  double tax_collected = 0;
  double average_order_value = 0;
  std::int32_t total_items_sold = 0;
  std::int32_t pending_kots = 0;
  // The day's refunds as the Z takes them off its sales: what the credit
  // notes still to come off gave back before their tax, the units they took
  // back, and the net and tax that are left.
  double refunds = 0;
  std::int32_t items_refunded = 0;
  double net_after_refunds = 0;
  double tax_after_refunds = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<DashboardToday>) {
  using namespace tavolyn::json;
  using T = DashboardToday;
  return record<T>("DashboardToday", field("totalOrders", &T::total_orders),
                   field("completedOrders", &T::completed_orders), field("cancelledOrders", &T::cancelled_orders),
                   field("activeOrders", &T::active_orders), field("netSales", &T::net_sales),
                   field("grossSales", &T::gross_sales), field("discountAmount", &T::discount_amount),
                   field("taxCollected", &T::tax_collected), field("averageOrderValue", &T::average_order_value),
                   field("totalItemsSold", &T::total_items_sold), field("pendingKots", &T::pending_kots),
                   field("refunds", &T::refunds), field("itemsRefunded", &T::items_refunded),
                   field("netAfterRefunds", &T::net_after_refunds), field("taxAfterRefunds", &T::tax_after_refunds));
}

struct ComparisonMetric {
  double value = 0;
  double change_percent = 0;
  std::string trend{"flat"};  // "up", "down" or "flat"
};

template <class = void>
constexpr auto json_record(std::type_identity<ComparisonMetric>) {
  using namespace tavolyn::json;
  using M = ComparisonMetric;
  return record<M>("ComparisonMetric", field("value", &M::value), field("changePercent", &M::change_percent),
                   field("trend", &M::trend));
}

struct DashboardComparisons {
  ComparisonMetric vs_yesterday;
  ComparisonMetric vs_last_week;
  ComparisonMetric vs_last_month;
};

template <class = void>
constexpr auto json_record(std::type_identity<DashboardComparisons>) {
  using namespace tavolyn::json;
  using C = DashboardComparisons;
  return record<C>("DashboardComparisons", field("vsYesterday", &C::vs_yesterday),
                   field("vsLastWeek", &C::vs_last_week), field("vsLastMonth", &C::vs_last_month));
}

struct TopSeller {
  std::string item_id;
  std::string item_name;
  std::int32_t quantity = 0;
  double revenue = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<TopSeller>) {
  using namespace tavolyn::json;
  using T = TopSeller;
  return record<T>("TopSeller", field("itemId", &T::item_id).column("item_id"),
                   field("itemName", &T::item_name).column("item_name"),
                   field("quantity", &T::quantity).column("quantity"), field("revenue", &T::revenue).column("revenue"));
}

struct HourlySalesPoint {
  std::int32_t hour = 0;  // 0 to 23, local time
  std::int32_t order_count = 0;
  double amount = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<HourlySalesPoint>) {
  using namespace tavolyn::json;
  using P = HourlySalesPoint;
  return record<P>("HourlySalesPoint", field("hour", &P::hour).column("hour"),
                   field("orderCount", &P::order_count).column("order_count"),
                   field("amount", &P::amount).column("amount"));
}

struct DashboardAlert {
  std::string id;
  std::string alert_type;  // "low_stock" or "overdue_kot"
  std::string severity;    // "warning" or "critical"
  std::string message;
  std::optional<std::string> entity_id;
  std::optional<std::string> entity_name;
  std::optional<std::int32_t> minutes_elapsed;  // null for stock alerts
};

template <class = void>
constexpr auto json_record(std::type_identity<DashboardAlert>) {
  using namespace tavolyn::json;
  using A = DashboardAlert;
  return record<A>("DashboardAlert", field("id", &A::id), field("alertType", &A::alert_type),
                   field("severity", &A::severity), field("message", &A::message), field("entityId", &A::entity_id),
                   field("entityName", &A::entity_name), field("minutesElapsed", &A::minutes_elapsed));
}

struct DashboardSummary {
  DashboardToday today;
  DashboardComparisons comparisons;
  std::vector<TopSeller> top_sellers;
  std::vector<HourlySalesPoint> hourly_sales;
  std::vector<DashboardAlert> alerts;
  std::string last_updated;
};

template <class = void>
constexpr auto json_record(std::type_identity<DashboardSummary>) {
  using namespace tavolyn::json;
  using S = DashboardSummary;
  return record<S>("DashboardSummary", field("today", &S::today), field("comparisons", &S::comparisons),
                   field("topSellers", &S::top_sellers), field("hourlySales", &S::hourly_sales),
                   field("alerts", &S::alerts), field("lastUpdated", &S::last_updated));
}

// One of today's orders as the dashboard lists it; read from `orders` by
// its columns' names.
struct RecentOrder {
  std::string id;
  std::string order_number;
  std::string order_type;
  std::string status;
  double grand_total = 0;
  std::optional<std::string> table_number;
  std::string created_at;  // as stored
};

template <class = void>
constexpr auto json_record(std::type_identity<RecentOrder>) {
  using namespace tavolyn::json;
  using O = RecentOrder;
  return record<O>("RecentOrder", field("id", &O::id).column("id"),
                   field("orderNumber", &O::order_number).column("order_number"),
                   field("orderType", &O::order_type).column("order_type"), field("status", &O::status).column("status"),
                   field("grandTotal", &O::grand_total).column("grand_total"),
                   field("tableNumber", &O::table_number).column("table_number"),
                   field("createdAt", &O::created_at).column("created_at"));
}

}  // namespace tavolyn::models
