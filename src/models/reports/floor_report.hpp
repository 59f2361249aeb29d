#pragma once
// When and where the restaurant sells, and what it gives away: sales by
// hour, the weekday-and-hour heat map, the tables and sections of the floor,
// and the discount report. The list elements are read from their queries'
// rows by the columns named here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct HourlySalesRow {
  std::int32_t hour = 0;
  std::int32_t order_count = 0;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<HourlySalesRow>) {
  using namespace tavolyn::json;
  using R = HourlySalesRow;
  return record<R>("HourlySalesRow", field("hour", &R::hour).column("hour"),
                   field("orderCount", &R::order_count).column("order_count"),
                   field("amount", &R::amount).column("amount"));
}

struct HourlyDistribution {
  std::string start_date;
  std::string end_date;
  std::vector<HourlySalesRow> hours;  // 0 to 23
  std::int32_t peak_hour = 0;
  double peak_amount = 0;
  std::int32_t total_days = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<HourlyDistribution>) {
  using namespace tavolyn::json;
  using R = HourlyDistribution;
  return record<R>("HourlyDistribution", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("hours", &R::hours), field("peakHour", &R::peak_hour), field("peakAmount", &R::peak_amount),
                   field("totalDays", &R::total_days));
}

struct HeatmapCell {
  std::int32_t day_of_week = 0;  // 0 Monday to 6 Sunday
  std::int32_t hour = 0;
  std::int32_t order_count = 0;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<HeatmapCell>) {
  using namespace tavolyn::json;
  using R = HeatmapCell;
  return record<R>("HeatmapCell", field("dayOfWeek", &R::day_of_week).column("day_of_week"),
                   field("hour", &R::hour).column("hour"), field("orderCount", &R::order_count).column("order_count"),
                   field("amount", &R::amount).column("amount"));
}

struct SalesHeatmap {
  std::string start_date;
  std::string end_date;
  std::vector<HeatmapCell> cells;
  double max_amount = 0;
  std::int32_t max_orders = 0;
  std::int32_t total_days = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<SalesHeatmap>) {
  using namespace tavolyn::json;
  using R = SalesHeatmap;
  return record<R>("SalesHeatmap", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("cells", &R::cells), field("maxAmount", &R::max_amount), field("maxOrders", &R::max_orders),
                   field("totalDays", &R::total_days));
}

struct TablePerformance {
  std::string table_id;
  std::string table_number;
  std::string section;
  std::int32_t total_orders = 0;
  double total_revenue = 0;
  double average_order_value = 0;
  double average_covers = 0;
  std::int32_t turnover_count = 0;
  double average_dining_duration_mins = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<TablePerformance>) {
  using namespace tavolyn::json;
  using R = TablePerformance;
  return record<R>("TablePerformance", field("tableId", &R::table_id).column("table_id"),
                   field("tableNumber", &R::table_number).column("table_number"),
                   field("section", &R::section).column("section"),
                   field("totalOrders", &R::total_orders).column("total_orders"),
                   field("totalRevenue", &R::total_revenue).column("total_revenue"),
                   field("averageOrderValue", &R::average_order_value).column("average_order_value"),
                   field("averageCovers", &R::average_covers).column("average_covers"),
                   field("turnoverCount", &R::turnover_count).column("turnover_count"),
                   field("averageDiningDurationMins", &R::average_dining_duration_mins).column("dining_minutes"));
}

struct SectionPerformance {
  std::string section;
  std::int32_t total_tables = 0;
  std::int32_t total_orders = 0;
  double total_revenue = 0;
  double average_order_value = 0;
  double average_dining_duration_mins = 0;
  double revenue_per_table = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<SectionPerformance>) {
  using namespace tavolyn::json;
  using R = SectionPerformance;
  return record<R>("SectionPerformance", field("section", &R::section).column("section"),
                   field("totalTables", &R::total_tables).column("total_tables"),
                   field("totalOrders", &R::total_orders).column("total_orders"),
                   field("totalRevenue", &R::total_revenue).column("total_revenue"),
                   field("averageOrderValue", &R::average_order_value).column("average_order_value"),
                   field("averageDiningDurationMins", &R::average_dining_duration_mins).column("dining_minutes"),
                   field("revenuePerTable", &R::revenue_per_table).column("revenue_per_table"));
}

struct SectionPeakHour {
  std::string section;
  std::int32_t hour = 0;
  std::int32_t order_count = 0;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<SectionPeakHour>) {
  using namespace tavolyn::json;
  using R = SectionPeakHour;
  return record<R>("SectionPeakHour", field("section", &R::section).column("section"),
                   field("hour", &R::hour).column("hour"), field("orderCount", &R::order_count).column("order_count"),
                   field("amount", &R::amount).column("amount"));
}

struct TableReport {
  std::string start_date;
  std::string end_date;
  std::vector<TablePerformance> tables;          // highest revenue first
  std::vector<SectionPerformance> sections;      // highest revenue first
  std::vector<HourlySalesRow> peak_hours;        // the five busiest dine-in hours
  std::vector<SectionPeakHour> section_peak_hours;
};
template <class = void>
constexpr auto json_record(std::type_identity<TableReport>) {
  using namespace tavolyn::json;
  using R = TableReport;
  return record<R>("TableReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("tables", &R::tables), field("sections", &R::sections), field("peakHours", &R::peak_hours),
                   field("sectionPeakHours", &R::section_peak_hours));
}

struct DiscountReasonRow {
  std::optional<std::string> reason_id;
  std::string reason_name;
  std::int32_t count = 0;
  double total_amount = 0;
  double percentage_of_total = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscountReasonRow>) {
  using namespace tavolyn::json;
  using R = DiscountReasonRow;
  return record<R>("DiscountReasonRow", field("reasonId", &R::reason_id), field("reasonName", &R::reason_name),
                   field("count", &R::count), field("totalAmount", &R::total_amount),
                   field("percentageOfTotal", &R::percentage_of_total));
}

struct DiscountTypeRow {
  std::string discount_type;
  std::int32_t count = 0;
  double total_amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscountTypeRow>) {
  using namespace tavolyn::json;
  using R = DiscountTypeRow;
  return record<R>("DiscountTypeRow", field("discountType", &R::discount_type), field("count", &R::count),
                   field("totalAmount", &R::total_amount));
}

struct TopDiscountedOrder {
  std::string order_id;
  std::string order_number;
  std::string order_date;
  double order_total = 0;
  double discount_amount = 0;
  double discount_percentage = 0;
  std::optional<std::string> reason;
};
template <class = void>
constexpr auto json_record(std::type_identity<TopDiscountedOrder>) {
  using namespace tavolyn::json;
  using R = TopDiscountedOrder;
  return record<R>("TopDiscountedOrder", field("orderId", &R::order_id).column("id"),
                   field("orderNumber", &R::order_number).column("order_number"),
                   field("orderDate", &R::order_date).column("business_date"),
                   field("orderTotal", &R::order_total).column("grand_total"),
                   field("discountAmount", &R::discount_amount).column("total_disc"),
                   field("discountPercentage", &R::discount_percentage).column("disc_percent"),
                   field("reason", &R::reason).column("reason"));
}

struct DiscountImpact {
  double gross_sales_before_discount = 0;
  double total_discounts = 0;
  double net_impact_percentage = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscountImpact>) {
  using namespace tavolyn::json;
  using R = DiscountImpact;
  return record<R>("DiscountImpact", field("grossSalesBeforeDiscount", &R::gross_sales_before_discount),
                   field("totalDiscounts", &R::total_discounts),
                   field("netImpactPercentage", &R::net_impact_percentage));
}

struct DiscountDayRow {
  std::string date;
  double discount_amount = 0;
  double offer_discount_amount = 0;
  std::int32_t order_count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscountDayRow>) {
  using namespace tavolyn::json;
  using R = DiscountDayRow;
  return record<R>("DiscountDayRow", field("date", &R::date).column("date"),
                   field("discountAmount", &R::discount_amount).column("discount_amount"),
                   field("offerDiscountAmount", &R::offer_discount_amount).column("offer_discount_amount"),
                   field("orderCount", &R::order_count).column("order_count"));
}

struct DiscountReport {
  std::string start_date;
  std::string end_date;
  double total_discounts = 0;
  std::int32_t discount_count = 0;
  double average_discount = 0;
  std::vector<DiscountReasonRow> by_reason;  // largest amount first, stable
  std::vector<DiscountTypeRow> by_type;      // largest amount first, stable
  std::vector<TopDiscountedOrder> top_discounted_orders;
  DiscountImpact impact_analysis;
  std::vector<DiscountDayRow> daily_breakdown;
};
template <class = void>
constexpr auto json_record(std::type_identity<DiscountReport>) {
  using namespace tavolyn::json;
  using R = DiscountReport;
  return record<R>("DiscountReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalDiscounts", &R::total_discounts), field("discountCount", &R::discount_count),
                   field("averageDiscount", &R::average_discount), field("byReason", &R::by_reason),
                   field("byType", &R::by_type), field("topDiscountedOrders", &R::top_discounted_orders),
                   field("impactAnalysis", &R::impact_analysis), field("dailyBreakdown", &R::daily_breakdown));
}

}  // namespace tavolyn::models
