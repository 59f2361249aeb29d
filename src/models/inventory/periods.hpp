/*
 * Pairs two flat structs with their JSON records. A period has column names and can be read from a
 * row, while a closing stock line is described by JSON keys alone.
 */
#pragma once
// The records of frozen inventory periods: the period as listed, and one
// stock item's closing stock from the snapshot stored with it.

#include <optional>
#include <string>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// Start and end are plain strings, so nothing here checks that they are dates or in order.
struct InventoryPeriod {
  std::string id;
  std::string period_start;
  std::string period_end;
  std::string frozen_at;
  std::string frozen_by;
  std::optional<std::string> notes;
};

template <class = void>
constexpr auto json_record(std::type_identity<InventoryPeriod>) {
  using namespace tavolyn::json;
  using R = InventoryPeriod;
  return record<R>("InventoryPeriod",
      field("id", &R::id).column("id"),
      field("periodStart", &R::period_start).column("period_start"),
      field("periodEnd", &R::period_end).column("period_end"),
      field("frozenAt", &R::frozen_at).column("frozen_at"),
      field("frozenBy", &R::frozen_by).column("frozen_by"),
      field("notes", &R::notes).column("notes"));
}

struct PeriodClosingStock {
  std::string stock_item_id;
  std::string name;
  double quantity = 0;
  double cost_per_unit = 0;
  // Stored beside the quantity and cost, not recalculated from them, so the three must be written
  // together.
  double total_value = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PeriodClosingStock>) {
  using namespace tavolyn::json;
  using R = PeriodClosingStock;
  // Without columns, these keys are the only link to the stored snapshot, and renaming one would
  // stop it from matching snapshots already written.
  return record<R>("PeriodClosingStock",
      field("stockItemId", &R::stock_item_id),
      field("name", &R::name),
      field("quantity", &R::quantity),
      field("costPerUnit", &R::cost_per_unit),
      field("totalValue", &R::total_value));
}

}  // namespace tavolyn::models
