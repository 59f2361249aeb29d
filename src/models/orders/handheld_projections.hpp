#pragma once
// Projections of the orders table that the handhelds read, kept apart from
// projections.hpp so that adding one rebuilds only their readers (see
// models/orders/projections.hpp for the rules they share).

#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// An order of the day as a waiter's snapshot lists it (keys in byte order).
struct SnapshotOrder {
  std::string created_at;
  std::optional<std::string> customer_name;
  double grand_total = 0;
  std::string id;
  std::string order_number;
  std::string order_type;
  std::string status;
  std::optional<std::string> table_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<SnapshotOrder>) {
  using namespace tavolyn::json;
  using O = SnapshotOrder;
  return record<O>("SnapshotOrder", field("createdAt", &O::created_at).column("created_at"),
                   field("customerName", &O::customer_name).column("customer_name"),
                   field("grandTotal", &O::grand_total).column("grand_total"), field("id", &O::id).column("id"),
                   field("orderNumber", &O::order_number).column("order_number"),
                   field("orderType", &O::order_type).column("order_type"),
                   field("status", &O::status).column("status"),
                   field("tableNumber", &O::table_number).column("table_number"));
}

}  // namespace tavolyn::models
