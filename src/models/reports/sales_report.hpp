#pragma once
// The sales reports' results over a range of business dates: the sales
// report with its four breakdowns, the comparison with earlier periods, and
// one date's sales by order type and by payment method. The list elements
// are read from their queries' rows by the columns named here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// One method: its payments and what they took (amount), what was refunded
// by it, and what it kept (net = amount - refunded).
struct PaymentMethodSales {
  std::string method;
  std::int32_t count = 0;
  double amount = 0;
  double refunded = 0;
  double net = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PaymentMethodSales>) {
  using namespace tavolyn::json;
  using S = PaymentMethodSales;
  return record<S>("PaymentMethodSales", field("method", &S::method).column("method"),
                   field("count", &S::count).column("count"), field("amount", &S::amount).column("amount"),
                   field("refunded", &S::refunded).defaults_to_empty(), field("net", &S::net).defaults_to_empty());
}

struct OrderTypeSales {
  std::string order_type;
  std::int32_t count = 0;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderTypeSales>) {
  using namespace tavolyn::json;
  using S = OrderTypeSales;
  return record<S>("OrderTypeSales", field("orderType", &S::order_type).column("order_type"),
                   field("count", &S::count).column("count"), field("amount", &S::amount).column("amount"));
}

struct CategorySales {
  std::string category_id;
  std::string category_name;
  std::int32_t quantity_sold = 0;
  double amount = 0;
  bool is_liquor = false;
};
template <class = void>
constexpr auto json_record(std::type_identity<CategorySales>) {
  using namespace tavolyn::json;
  using S = CategorySales;
  return record<S>("CategorySales", field("categoryId", &S::category_id).column("category_id"),
                   field("categoryName", &S::category_name).column("category_name"),
                   field("quantitySold", &S::quantity_sold).column("quantity_sold"),
                   field("amount", &S::amount).column("amount"), field("isLiquor", &S::is_liquor).column("is_liquor"));
}

struct DailySales {
  std::string date;
  std::int32_t order_count = 0;
  double amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<DailySales>) {
  using namespace tavolyn::json;
  using S = DailySales;
  return record<S>("DailySales", field("date", &S::date).column("date"),
                   field("orderCount", &S::order_count).column("order_count"),
                   field("amount", &S::amount).column("amount"));
}

struct SalesReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_orders = 0;
  std::int32_t completed_orders = 0;
  std::int32_t cancelled_orders = 0;
  double gross_sales = 0;
  double subtotal = 0;
  double discounts = 0;
  double manual_discounts = 0;
  double offer_discounts = 0;
  double net_sales = 0;
  double tax_collected = 0;
  double average_order_value = 0;
  double service_charge_collected = 0;
  double packaging_charge_collected = 0;
  double vat_collected = 0;
  double food_subtotal = 0;
  double liquor_subtotal = 0;
  std::vector<PaymentMethodSales> by_payment_method;  // largest amount first
  std::vector<OrderTypeSales> by_order_type;          // largest amount first
  std::vector<CategorySales> by_category;             // largest amount first
  std::vector<DailySales> daily_breakdown;            // oldest date first
};
template <class = void>
constexpr auto json_record(std::type_identity<SalesReport>) {
  using namespace tavolyn::json;
  using R = SalesReport;
  return record<R>("SalesReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalOrders", &R::total_orders), field("completedOrders", &R::completed_orders),
                   field("cancelledOrders", &R::cancelled_orders), field("grossSales", &R::gross_sales),
                   field("subtotal", &R::subtotal), field("discounts", &R::discounts),
                   field("manualDiscounts", &R::manual_discounts), field("offerDiscounts", &R::offer_discounts),
                   field("netSales", &R::net_sales), field("taxCollected", &R::tax_collected),
                   field("averageOrderValue", &R::average_order_value),
                   field("serviceChargeCollected", &R::service_charge_collected),
                   field("packagingChargeCollected", &R::packaging_charge_collected),
                   field("vatCollected", &R::vat_collected), field("foodSubtotal", &R::food_subtotal),
                   field("liquorSubtotal", &R::liquor_subtotal), field("byPaymentMethod", &R::by_payment_method),
                   field("byOrderType", &R::by_order_type), field("byCategory", &R::by_category),
                   field("dailyBreakdown", &R::daily_breakdown));
}

// One period's sales; its figures are 0 where a query could not be run.
struct PeriodSummary {
  std::int32_t total_orders = 0;
  double gross_sales = 0;
  double net_sales = 0;
  double discounts = 0;
  double taxes = 0;
  double vat = 0;
  double average_order_value = 0;
  std::int32_t items_sold = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PeriodSummary>) {
  using namespace tavolyn::json;
  using P = PeriodSummary;
  return record<P>("PeriodSummary", field("totalOrders", &P::total_orders), field("grossSales", &P::gross_sales),
                   field("netSales", &P::net_sales), field("discounts", &P::discounts), field("taxes", &P::taxes),
                   field("vat", &P::vat), field("averageOrderValue", &P::average_order_value),
                   field("itemsSold", &P::items_sold));
}

// Percentage changes of the current period against an earlier one.
struct PeriodChange {
  double orders = 0;
  double revenue = 0;
  double average_order_value = 0;
  double items_sold = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<PeriodChange>) {
  using namespace tavolyn::json;
  using C = PeriodChange;
  return record<C>("PeriodChange", field("orders", &C::orders), field("revenue", &C::revenue),
                   field("averageOrderValue", &C::average_order_value), field("itemsSold", &C::items_sold));
}

struct SalesComparison {
  PeriodSummary current_period;
  std::optional<PeriodSummary> previous_period;
  std::optional<PeriodSummary> last_week;
  std::optional<PeriodSummary> last_month;
  std::optional<PeriodChange> vs_previous;
  std::optional<PeriodChange> vs_last_week;
  std::optional<PeriodChange> vs_last_month;
};
template <class = void>
constexpr auto json_record(std::type_identity<SalesComparison>) {
  using namespace tavolyn::json;
  using C = SalesComparison;
  return record<C>("SalesComparison", field("currentPeriod", &C::current_period),
                   field("previousPeriod", &C::previous_period), field("lastWeek", &C::last_week),
                   field("lastMonth", &C::last_month), field("vsPrevious", &C::vs_previous),
                   field("vsLastWeek", &C::vs_last_week), field("vsLastMonth", &C::vs_last_month));
}

}  // namespace tavolyn::models
