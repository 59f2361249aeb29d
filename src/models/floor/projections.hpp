#pragma once
// Projections of the floor tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A table's id and status.
struct TableOccupancy {
  std::string id;
  std::optional<std::string> status;
};

constexpr auto json_record(std::type_identity<TableOccupancy>) {
  using P = TableOccupancy;
  return json::record<P>("TableOccupancy", column("id", &P::id), column("status", &P::status));
}

}  // namespace tavolyn::models
