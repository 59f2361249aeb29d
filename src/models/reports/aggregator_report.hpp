#pragma once
// The delivery platforms' orders over a range of their POS orders' business
// dates, and the authorization log of the audit trail. The list elements are
// read from their queries' rows by the columns named here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// Revenue and commission count the orders that are not cancelled; the
// average and net revenue are set after reading.
struct AggregatorPlatformFigures {
  std::string platform;
  std::int32_t order_count = 0;
  double revenue = 0;
  double avg_order_value = 0;
  std::int32_t cancelled_count = 0;
  double commission_total = 0;
  double net_revenue = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorPlatformFigures>) {
  using namespace tavolyn::json;
  using F = AggregatorPlatformFigures;
  return record<F>("AggregatorPlatformFigures", field("platform", &F::platform).column("platform"),
                   field("orderCount", &F::order_count).column("order_count"),
                   field("revenue", &F::revenue).column("revenue"), field("avgOrderValue", &F::avg_order_value),
                   field("cancelledCount", &F::cancelled_count).column("cancelled_count"),
                   field("commissionTotal", &F::commission_total).column("commission_total"),
                   field("netRevenue", &F::net_revenue));
}

struct AggregatorStatusCount {
  std::string status;
  std::int32_t count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorStatusCount>) {
  using namespace tavolyn::json;
  using C = AggregatorStatusCount;
  return record<C>("AggregatorStatusCount", field("status", &C::status).column("status"),
                   field("count", &C::count).column("count"));
}

// Dine-in orders, on which the restaurant collected GST, against every other
// order type, on which the platform did.
struct AggregatorTaxSplit {
  std::string platform;
  std::int32_t tax_exempt_orders = 0;
  double tax_exempt_value = 0;
  std::int32_t tax_collected_orders = 0;
  double tax_collected_value = 0;
  double tax_collected_cgst = 0;
  double tax_collected_sgst = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorTaxSplit>) {
  using namespace tavolyn::json;
  using S = AggregatorTaxSplit;
  return record<S>("AggregatorTaxSplit", field("platform", &S::platform).column("platform"),
                   field("taxExemptOrders", &S::tax_exempt_orders).column("tax_exempt_orders"),
                   field("taxExemptValue", &S::tax_exempt_value).column("tax_exempt_value"),
                   field("taxCollectedOrders", &S::tax_collected_orders).column("tax_collected_orders"),
                   field("taxCollectedValue", &S::tax_collected_value).column("tax_collected_value"),
                   field("taxCollectedCgst", &S::tax_collected_cgst).column("tax_collected_cgst"),
                   field("taxCollectedSgst", &S::tax_collected_sgst).column("tax_collected_sgst"));
}

struct AggregatorCancellations {
  std::string platform;
  std::int32_t cancelled_count = 0;
  double cancelled_amount = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorCancellations>) {
  using namespace tavolyn::json;
  using C = AggregatorCancellations;
  return record<C>("AggregatorCancellations", field("platform", &C::platform).column("platform"),
                   field("cancelledCount", &C::cancelled_count).column("cancelled_count"),
                   field("cancelledAmount", &C::cancelled_amount).column("cancelled_amount"));
}

struct AggregatorTopItem {
  std::string platform;
  std::string item_name;
  std::int32_t quantity_sold = 0;
  double revenue = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorTopItem>) {
  using namespace tavolyn::json;
  using T = AggregatorTopItem;
  return record<T>("AggregatorTopItem", field("platform", &T::platform).column("platform"),
                   field("itemName", &T::item_name).column("item_name"),
                   field("quantitySold", &T::quantity_sold).column("quantity_sold"),
                   field("revenue", &T::revenue).column("revenue"));
}

struct AggregatorDayFigures {
  std::string date;
  std::int32_t order_count = 0;
  double revenue = 0;
  std::int32_t cancelled_count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorDayFigures>) {
  using namespace tavolyn::json;
  using D = AggregatorDayFigures;
  return record<D>("AggregatorDayFigures", field("date", &D::date).column("date"),
                   field("orderCount", &D::order_count).column("order_count"),
                   field("revenue", &D::revenue).column("revenue"),
                   field("cancelledCount", &D::cancelled_count).column("cancelled_count"));
}

struct AggregatorReport {
  std::string start_date;
  std::string end_date;
  std::int32_t total_orders = 0;
  double total_revenue = 0;
  std::int32_t total_cancelled = 0;
  double avg_order_value = 0;
  std::vector<AggregatorPlatformFigures> by_platform;
  std::vector<AggregatorStatusCount> by_status;
  std::vector<AggregatorTaxSplit> gst_summary;
  std::vector<AggregatorCancellations> cancellations;
  std::vector<AggregatorTopItem> top_items;
  std::vector<AggregatorDayFigures> daily_breakdown;
};
template <class = void>
constexpr auto json_record(std::type_identity<AggregatorReport>) {
  using namespace tavolyn::json;
  using R = AggregatorReport;
  return record<R>("AggregatorReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("totalOrders", &R::total_orders), field("totalRevenue", &R::total_revenue),
                   field("totalCancelled", &R::total_cancelled), field("avgOrderValue", &R::avg_order_value),
                   field("byPlatform", &R::by_platform), field("byStatus", &R::by_status),
                   field("gstSummary", &R::gst_summary), field("cancellations", &R::cancellations),
                   field("topItems", &R::top_items), field("dailyBreakdown", &R::daily_breakdown));
}

// One audit row as the log shows it.
struct AuthorizationLogEntry {
  std::string id;
  std::string action;
  std::optional<std::string> user_id;
  std::optional<std::string> username;
  std::optional<std::string> entity_type;
  std::optional<std::string> entity_id;
  std::optional<std::string> details;
  std::optional<std::string> terminal_id;
  std::string created_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<AuthorizationLogEntry>) {
  using namespace tavolyn::json;
  using E = AuthorizationLogEntry;
  return record<E>("AuthorizationLogEntry", field("id", &E::id).column("id"),
                   field("action", &E::action).column("action"), field("userId", &E::user_id).column("user_id"),
                   field("username", &E::username).column("username"),
                   field("entityType", &E::entity_type).column("entity_type"),
                   field("entityId", &E::entity_id).column("entity_id"),
                   field("details", &E::details).column("details"),
                   field("terminalId", &E::terminal_id).column("terminal_id"),
                   field("createdAt", &E::created_at).column("created_at"));
}

struct AuthorizationActionCount {
  std::string action;
  std::int32_t count = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<AuthorizationActionCount>) {
  using namespace tavolyn::json;
  using C = AuthorizationActionCount;
  return record<C>("AuthorizationActionCount", field("action", &C::action).column("action"),
                   field("count", &C::count).column("count"));
}

struct AuthorizationLog {
  std::string start_date;
  std::string end_date;
  std::vector<AuthorizationLogEntry> entries;
  std::int32_t total_count = 0;
  std::vector<AuthorizationActionCount> action_summary;
};
template <class = void>
constexpr auto json_record(std::type_identity<AuthorizationLog>) {
  using namespace tavolyn::json;
  using L = AuthorizationLog;
  return record<L>("AuthorizationLog", field("startDate", &L::start_date), field("endDate", &L::end_date),
                   field("entries", &L::entries), field("totalCount", &L::total_count),
                   field("actionSummary", &L::action_summary));
}

}  // namespace tavolyn::models
