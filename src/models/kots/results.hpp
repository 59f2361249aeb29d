#pragma once
// What the KOT cancellation, the stale-KOT completion, the kitchen-display
// metrics and a cart sent to the kitchen return. Only written, every key every time.

#include <cstdint>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/kots/kot.hpp"
#include "models/orders/order.hpp"
#include "models/orders/order_item.hpp"

namespace tavolyn::models {

struct CancelKotResult {
  Kot kot;
  bool inventory_restored = false;
  bool wastage_recorded = false;
  std::int32_t items_restored_count = 0;
  bool order_cancelled = false;
  bool table_released = false;
  std::vector<std::string> cancelled_order_item_ids;
};

template <class = void>
constexpr auto json_record(std::type_identity<CancelKotResult>) {
  using namespace tavolyn::json;
  using R = CancelKotResult;
  return record<R>("CancelKotResult", field("kot", &R::kot), field("inventoryRestored", &R::inventory_restored),
                   field("wastageRecorded", &R::wastage_recorded),
                   field("itemsRestoredCount", &R::items_restored_count),
                   field("orderCancelled", &R::order_cancelled), field("tableReleased", &R::table_released),
                   field("cancelledOrderItemIds", &R::cancelled_order_item_ids));
}

// A cart sent to the kitchen: its order as stored after the send, the lines
// it added as stored (one for each of the send's `items`, in their order)
// and the KOTs that carry what it sent: the ones this send made or, for a
// send repeated after it was stored, the ones the first made.
struct KitchenSend {
  Order order;
  std::vector<OrderItem> items;
  std::vector<Kot> kots;
};

template <class = void>
constexpr auto json_record(std::type_identity<KitchenSend>) {
  using namespace tavolyn::json;
  using R = KitchenSend;
  return record<R>("KitchenSend", field("order", &R::order), field("items", &R::items), field("kots", &R::kots));
}

struct StaleKotCompletion {
  std::int32_t completed_count = 0;
  std::vector<std::string> completed_kot_ids;
};

template <class = void>
constexpr auto json_record(std::type_identity<StaleKotCompletion>) {
  using namespace tavolyn::json;
  using R = StaleKotCompletion;
  return record<R>("StaleKotCompletion", field("completedCount", &R::completed_count),
                   field("completedKotIds", &R::completed_kot_ids));
}

struct StationMetric {
  std::string station;
  std::int32_t completed_count = 0;
  double avg_ticket_time_mins = 0;  // as computed, not rounded
};

template <class = void>
constexpr auto json_record(std::type_identity<StationMetric>) {
  using namespace tavolyn::json;
  using M = StationMetric;
  return record<M>("StationMetric", field("station", &M::station), field("completedCount", &M::completed_count),
                   field("avgTicketTimeMins", &M::avg_ticket_time_mins));
}

struct KdsMetrics {
  std::int32_t completed_today = 0;
  double avg_ticket_time_mins = 0;
  double avg_acknowledge_time_mins = 0;
  double avg_prepare_time_mins = 0;
  std::vector<StationMetric> metrics_by_station;
};

template <class = void>
constexpr auto json_record(std::type_identity<KdsMetrics>) {
  using namespace tavolyn::json;
  using M = KdsMetrics;
  return record<M>("KdsMetrics", field("completedToday", &M::completed_today),
                   field("avgTicketTimeMins", &M::avg_ticket_time_mins),
                   field("avgAcknowledgeTimeMins", &M::avg_acknowledge_time_mins),
                   field("avgPrepareTimeMins", &M::avg_prepare_time_mins),
                   field("metricsByStation", &M::metrics_by_station));
}

}  // namespace tavolyn::models
