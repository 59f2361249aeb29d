#pragma once
// Projections of the floor tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A table's id and number.
struct TableNumber {
  std::string id;
  std::string table_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<TableNumber>) {
  using P = TableNumber;
  return json::record<P>("TableNumber", column("id", &P::id), column("table_number", &P::table_number));
}

}  // namespace tavolyn::models
