#pragma once
// Projections of the KOT tables that the handhelds read, kept apart from
// projections.hpp so that adding one rebuilds only their readers (see
// models/orders/projections.hpp for the rules they share).

#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A KOT of the day as its waiter's snapshot lists it, with its order's table
// and number (keys in byte order).
struct SnapshotKot {
  std::optional<std::string> captain_id;
  std::string id;
  std::string kot_number;
  std::string order_id;
  std::optional<std::string> order_number;
  std::string priority;
  std::string station;
  std::string status;
  std::optional<std::string> table_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<SnapshotKot>) {
  using namespace tavolyn::json;
  using K = SnapshotKot;
  return record<K>("SnapshotKot", field("captainId", &K::captain_id).column("captain_id"),
                   field("id", &K::id).column("id"), field("kotNumber", &K::kot_number).column("kot_number"),
                   field("orderId", &K::order_id).column("order_id"),
                   field("orderNumber", &K::order_number).column("order_number"),
                   field("priority", &K::priority).column("priority"), field("station", &K::station).column("station"),
                   field("status", &K::status).column("status"),
                   field("tableNumber", &K::table_number).column("table_number"));
}

}  // namespace tavolyn::models
