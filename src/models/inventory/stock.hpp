#pragma once
// The stock-keeping records as the stock commands answer them: a stock item
// with its supplier's name and open bottles, a unit, a storage location, an
// item's stock at one location, a ledger movement, a page of the ledger, the
// outcome of an opening-stock import and one drifted item. Flags are JSON
// booleans here (the `Sync` rows of inventory.hpp carry the table's 0/1).
//
// Fields marked with a column are read from the row by that column's name
// (models/row.hpp); the derived flags (`isLowStock`) have none and are set by
// the reader in commands/stock/stock_store.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// A liquor item's stock in bottles: its sealed bottles and what is left in
// its open ones, a bottle holding `bottle_size_ml` (750 when unknown). Its
// `current_stock` counts each open bottle as a whole one (D13); its value is
// this times the cost of a bottle, an open bottle worth what is left in it.
inline double liquor_bottles_held(double sealed_bottles, std::optional<double> open_ml,
                                  std::optional<std::int32_t> bottle_size_ml) {
  const double size = bottle_size_ml && *bottle_size_ml > 0 ? *bottle_size_ml : 750.0;
  return sealed_bottles + open_ml.value_or(0) / size;
}

struct StockItem {
  std::string id;
  std::string name;
  std::optional<std::string> sku;
  std::string unit;
  double current_stock = 0;
  double minimum_stock = 0;
  double cost_per_unit = 0;
  std::optional<std::string> supplier_id;
  std::optional<std::string> supplier_name;
  std::optional<std::string> expiry_date;
  std::optional<std::string> storage_location;
  std::optional<std::string> notes;
  bool is_active = true;
  bool is_low_stock = false;  // current_stock < minimum_stock, strictly
  bool is_liquor = false;
  std::optional<std::int32_t> bottle_size_ml;
  std::optional<std::int32_t> default_peg_ml;
  std::int32_t current_open_bottles = 0;
  double current_sealed_bottles = 0;
  std::optional<double> alcohol_percentage;
  std::optional<double> open_bottles_total_ml;
  bool alerts_enabled = true;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockItem>) {
  using namespace tavolyn::json;
  using R = StockItem;
  return record<R>("StockItem",
      field("id", &R::id),
      field("name", &R::name),
      field("sku", &R::sku),
      field("unit", &R::unit),
      field("currentStock", &R::current_stock),
      field("minimumStock", &R::minimum_stock),
      field("costPerUnit", &R::cost_per_unit),
      field("supplierId", &R::supplier_id),
      field("supplierName", &R::supplier_name),
      field("expiryDate", &R::expiry_date),
      field("storageLocation", &R::storage_location),
      field("notes", &R::notes),
      field("isActive", &R::is_active),
      field("isLowStock", &R::is_low_stock),
      field("isLiquor", &R::is_liquor),
      field("bottleSizeMl", &R::bottle_size_ml),
      field("defaultPegMl", &R::default_peg_ml),
      field("currentOpenBottles", &R::current_open_bottles),
      field("currentSealedBottles", &R::current_sealed_bottles),
      field("alcoholPercentage", &R::alcohol_percentage),
      field("openBottlesTotalMl", &R::open_bottles_total_ml),
      field("alertsEnabled", &R::alerts_enabled),
      field("createdAt", &R::created_at),
      field("updatedAt", &R::updated_at));
}

struct Unit {
  std::string id;
  std::string name;
  std::string symbol;
  std::string category;
  std::int32_t display_order = 0;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<Unit>) {
  using namespace tavolyn::json;
  using R = Unit;
  return record<R>("Unit",
      field("id", &R::id).column("id"),
      field("name", &R::name).column("name"),
      field("symbol", &R::symbol).column("symbol"),
      field("category", &R::category).column("category"),
      field("displayOrder", &R::display_order).column("display_order"),
      field("isActive", &R::is_active),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

struct StorageLocation {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  bool is_active = true;
  std::int32_t display_order = 0;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<StorageLocation>) {
  using namespace tavolyn::json;
  using R = StorageLocation;
  return record<R>("StorageLocation",
      field("id", &R::id).column("id"),
      field("name", &R::name).column("name"),
      field("description", &R::description).column("description"),
      field("isActive", &R::is_active),
      field("displayOrder", &R::display_order).column("display_order"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

struct LocationStock {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  std::string location_id;
  std::optional<std::string> location_name;
  double quantity = 0;
  double minimum_stock = 0;
  bool is_low_stock = false;  // minimum above 0 and quantity below it
  std::optional<std::int32_t> open_bottles_count;
  std::optional<double> open_bottles_total_ml;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<LocationStock>) {
  using namespace tavolyn::json;
  using R = LocationStock;
  return record<R>("LocationStock",
      field("id", &R::id),
      field("stockItemId", &R::stock_item_id),
      field("stockItemName", &R::stock_item_name),
      field("locationId", &R::location_id),
      field("locationName", &R::location_name),
      field("quantity", &R::quantity),
      field("minimumStock", &R::minimum_stock),
      field("isLowStock", &R::is_low_stock),
      field("openBottlesCount", &R::open_bottles_count),
      field("openBottlesTotalMl", &R::open_bottles_total_ml),
      field("createdAt", &R::created_at),
      field("updatedAt", &R::updated_at));
}

struct StockMovement {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  std::string movement_type;
  double quantity = 0;
  std::optional<double> unit_cost;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> from_outlet;
  std::optional<std::string> to_outlet;
  std::optional<std::string> location_id;
  std::optional<std::string> location_name;
  std::optional<std::string> reason;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::optional<std::int64_t> bottle_size_ml;
  std::optional<std::string> permit_number;
  std::optional<std::string> invoice_number;
  std::optional<std::string> batch_number;
  std::optional<std::string> batch_expiry_date;
  // What a person reads for `created_by` and `reference_id`: the account's
  // display name (none when no account has that name or id any more), and
  // the number of the KOT or purchase order the movement came from.
  std::optional<std::string> created_by_name;
  std::optional<std::string> reference_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockMovement>) {
  using namespace tavolyn::json;
  using R = StockMovement;
  return record<R>("StockMovement",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("movementType", &R::movement_type).column("movement_type"),
      field("quantity", &R::quantity).column("quantity"),
      field("unitCost", &R::unit_cost).column("unit_cost"),
      field("referenceType", &R::reference_type).column("reference_type"),
      field("referenceId", &R::reference_id).column("reference_id"),
      field("fromOutlet", &R::from_outlet).column("from_outlet"),
      field("toOutlet", &R::to_outlet).column("to_outlet"),
      field("locationId", &R::location_id).column("location_id"),
      field("locationName", &R::location_name).column("location_name"),
      field("reason", &R::reason).column("reason"),
      field("notes", &R::notes).column("notes"),
      field("createdBy", &R::created_by).column("created_by"),
      field("terminalId", &R::terminal_id).column("terminal_id"),
      field("createdAt", &R::created_at).column("created_at"),
      field("bottleSizeMl", &R::bottle_size_ml).column("bottle_size_ml"),
      field("permitNumber", &R::permit_number).column("permit_number"),
      field("invoiceNumber", &R::invoice_number).column("invoice_number"),
      field("batchNumber", &R::batch_number).column("batch_number"),
      field("batchExpiryDate", &R::batch_expiry_date).column("batch_expiry_date"),
      field("createdByName", &R::created_by_name).column("created_by_name"),
      field("referenceNumber", &R::reference_number).column("reference_number"));
}

struct StockMovementPage {
  std::vector<StockMovement> movements;
  std::int64_t total_count = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockMovementPage>) {
  using namespace tavolyn::json;
  using R = StockMovementPage;
  return record<R>("StockMovementPage", field("movements", &R::movements), field("totalCount", &R::total_count));
}

struct OpeningStockImportResult {
  bool success = false;
  std::int32_t imported = 0;
  double total_value = 0;
  std::vector<std::string> errors;
};

template <class = void>
constexpr auto json_record(std::type_identity<OpeningStockImportResult>) {
  using namespace tavolyn::json;
  using R = OpeningStockImportResult;
  return record<R>("OpeningStockImportResult",
      field("success", &R::success),
      field("imported", &R::imported),
      field("totalValue", &R::total_value),
      field("errors", &R::errors));
}

// An active item whose stock differs from what its locations hold (for a
// liquor item the locations' sealed bottles plus its open bottles).
struct StockDriftRow {
  std::string stock_item_id;
  std::string stock_item_name;
  double aggregate_stock = 0;
  double location_total = 0;
  double drift = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockDriftRow>) {
  using namespace tavolyn::json;
  using R = StockDriftRow;
  return record<R>("StockDriftRow",
      field("stockItemId", &R::stock_item_id).column("id"),
      field("stockItemName", &R::stock_item_name).column("name"),
      field("aggregateStock", &R::aggregate_stock).column("current_stock"),
      field("locationTotal", &R::location_total).column("location_total"),
      field("drift", &R::drift).column("drift"));
}

}  // namespace tavolyn::models
