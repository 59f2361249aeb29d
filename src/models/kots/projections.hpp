#pragma once
// Projections of the KOT tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <cstdint>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A KOT as the screens name it: id, station and number.
struct KotHeadline {
  std::string id;
  std::string station;
  std::string kot_number;
};

constexpr auto json_record(std::type_identity<KotHeadline>) {
  using P = KotHeadline;
  return json::record<P>("KotHeadline", column("id", &P::id), column("station", &P::station),
                         column("kot_number", &P::kot_number));
}

// A KOT line and the quantity still on it.
struct KotLineQuantity {
  std::string id;
  std::int32_t quantity = 0;
};

constexpr auto json_record(std::type_identity<KotLineQuantity>) {
  using P = KotLineQuantity;
  return json::record<P>("KotLineQuantity", column("id", &P::id), column("quantity", &P::quantity));
}

}  // namespace tavolyn::models
