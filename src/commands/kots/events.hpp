#pragma once
// The events KOT commands raise on this terminal's windows, with their
// payloads; keys go out in field order (orders::in_field_order). "kot:created"
// carries sync::KotCreatedEvent and "kot:priority_changed"
// sync::KotPriorityChangedEvent, the records of the matching sync messages;
// "kot:status_changed" is declared beside the KOT withdrawals
// (kot_workflow.hpp), which raise it too.

#include <string>

#include "commands/bar/bar_consumption.hpp"
#include "json/json.hpp"

namespace tavolyn::kots {

inline constexpr const char* kKotCreatedEvent = "kot:created";
inline constexpr const char* kKotPriorityChangedEvent = "kot:priority_changed";

inline constexpr const char* kKotItemStatusChangedEvent = "kot:item_status_changed";
struct KotItemStatusChangedPayload {
  std::string kot_id;
  std::string item_id;
  std::string old_status;
  std::string new_status;
  bool all_items_complete = false;  // this change moved the KOT from "preparing" to "ready"
};
template <class = void>
constexpr auto json_record(std::type_identity<KotItemStatusChangedPayload>) {
  using namespace tavolyn::json;
  using E = KotItemStatusChangedPayload;
  return record<E>("KotItemStatusChangedPayload", field("kotId", &E::kot_id), field("itemId", &E::item_id),
                   field("oldStatus", &E::old_status), field("newStatus", &E::new_status),
                   field("allItemsComplete", &E::all_items_complete));
}

// The last open KOT of a takeaway or delivery order became ready.
inline constexpr const char* kOrderAllKotsReadyEvent = "order:all_kots_ready";
struct OrderAllKotsReadyPayload {
  std::string order_id;
  std::string order_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<OrderAllKotsReadyPayload>) {
  using namespace tavolyn::json;
  using E = OrderAllKotsReadyPayload;
  return record<E>("OrderAllKotsReadyPayload", field("orderId", &E::order_id),
                   field("orderNumber", &E::order_number));
}

inline constexpr const char* kBarConsumptionDeductedEvent = "bar:consumption_deducted";
struct BarConsumptionDeductedPayload {
  std::string kot_id;
  std::string order_id;
  std::string station;
  bar::BarConsumptionResult result;
};
template <class = void>
constexpr auto json_record(std::type_identity<BarConsumptionDeductedPayload>) {
  using namespace tavolyn::json;
  using E = BarConsumptionDeductedPayload;
  return record<E>("BarConsumptionDeductedPayload", field("kotId", &E::kot_id), field("orderId", &E::order_id),
                   field("station", &E::station), field("result", &E::result));
}

}  // namespace tavolyn::kots
