#pragma once
// Projections of the stock tables that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// An active liquor item as the excise reports count it: its bottle size as
// stored (none, or 0 and below, the reports take as 750 ml), its sealed
// bottles and the millilitres of its open bottles.
struct ExciseLiquorItem {
  std::string id;
  std::string name;
  std::optional<std::int32_t> bottle_size_ml;
  std::optional<std::string> storage_location;
  std::optional<double> alcohol_percentage;
  double current_sealed_bottles = 0;
  double open_ml = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ExciseLiquorItem>) {
  using P = ExciseLiquorItem;
  return json::record<P>("ExciseLiquorItem", column("id", &P::id), column("name", &P::name),
                         column("bottle_size_ml", &P::bottle_size_ml),
                         column("storage_location", &P::storage_location),
                         column("alcohol_percentage", &P::alcohol_percentage),
                         column("current_sealed_bottles", &P::current_sealed_bottles), column("open_ml", &P::open_ml));
}

// A liquor item's bottle size as stored (none, or 0 and below, when it
// cannot be known) and the cost of one bottle: what a loss is valued by.
struct LiquorBottleCost {
  std::optional<std::int32_t> bottle_size_ml;
  double cost_per_unit = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<LiquorBottleCost>) {
  using P = LiquorBottleCost;
  return json::record<P>("LiquorBottleCost", column("bottle_size_ml", &P::bottle_size_ml),
                         column("cost_per_unit", &P::cost_per_unit));
}

// A stock item's cost of one unit, and that unit.
struct StockItemCost {
  double cost_per_unit = 0;
  std::string unit;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockItemCost>) {
  using P = StockItemCost;
  return json::record<P>("StockItemCost", column("cost_per_unit", &P::cost_per_unit), column("unit", &P::unit));
}

// The permit and invoice a receipt of stock was booked under. Each is kept
// only when it reads as text: the excise register lists the numbers it can
// read and leaves out the rest, never one receipt's other number with them.
struct ReceiptReference {
  IfReadable<std::string> permit_number;
  IfReadable<std::string> invoice_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<ReceiptReference>) {
  using P = ReceiptReference;
  return json::record<P>("ReceiptReference", column("permit_number", &P::permit_number),
                         column("invoice_number", &P::invoice_number));
}

// One supplier's counted purchase orders over a range of order dates: how
// many, their spend, how many arrived by their expected day, and the mean
// days from order to receipt of the received ones (none when none was).
struct SupplierPurchaseFigures {
  std::string supplier_id;
  std::string supplier_name;
  std::int64_t po_count = 0;
  double total_spend = 0;
  std::int64_t on_time_count = 0;
  std::optional<double> avg_lead_days;
};

template <class = void>
constexpr auto json_record(std::type_identity<SupplierPurchaseFigures>) {
  using P = SupplierPurchaseFigures;
  return json::record<P>("SupplierPurchaseFigures", column("supplier_id", &P::supplier_id),
                         column("supplier_name", &P::supplier_name), column("po_count", &P::po_count),
                         column("total_spend", &P::total_spend), column("on_time_count", &P::on_time_count),
                         column("avg_lead_days", &P::avg_lead_days));
}

}  // namespace tavolyn::models
