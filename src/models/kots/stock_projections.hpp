#pragma once
// The KOT line as the stock deduction reads it (see
// models/orders/projections.hpp for the rules projections share).

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// What was ordered on a KOT line (menu item and variant) and how many are
// still on the ticket.
struct KotStockLine {
  std::string id;
  std::string order_item_id;
  std::int32_t quantity = 0;
  std::string item_id;
  std::optional<std::string> variant_id;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotStockLine>) {
  using P = KotStockLine;
  return json::record<P>("KotStockLine", column("id", &P::id), column("order_item_id", &P::order_item_id),
                         column("quantity", &P::quantity), column("item_id", &P::item_id),
                         column("variant_id", &P::variant_id));
}

}  // namespace tavolyn::models
