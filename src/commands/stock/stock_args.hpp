#pragma once
// Argument records of the commands of Inventory stock, locations and units, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct OpenBottleInput {
  double remaining_ml = 0;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpenBottleInput>) {
  using namespace tavolyn::json;
  return record<OpenBottleInput>("OpenBottleInput",
      field("remainingMl", &OpenBottleInput::remaining_ml),
      field("notes", &OpenBottleInput::notes));
}

struct CreateStockItemInput {
  std::string name;
  std::optional<std::string> sku;
  std::string unit;
  std::optional<double> current_stock;
  std::optional<double> minimum_stock;
  std::optional<double> cost_per_unit;
  std::optional<std::string> supplier_id;
  std::optional<std::string> expiry_date;
  std::optional<std::string> location_id;
  std::optional<std::string> reason;
  std::optional<std::string> storage_location;
  std::optional<std::string> notes;
  std::optional<bool> is_liquor;
  std::optional<std::int32_t> bottle_size_ml;
  std::optional<std::int32_t> default_peg_ml;
  std::optional<double> alcohol_percentage;
  std::optional<double> sealed_bottles;
  std::optional<std::vector<OpenBottleInput>> open_bottles;
  std::optional<std::string> opening_date;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateStockItemInput>) {
  using namespace tavolyn::json;
  return record<CreateStockItemInput>("CreateStockItemInput",
      field("name", &CreateStockItemInput::name),
      field("sku", &CreateStockItemInput::sku),
      field("unit", &CreateStockItemInput::unit),
      field("currentStock", &CreateStockItemInput::current_stock),
      field("minimumStock", &CreateStockItemInput::minimum_stock),
      field("costPerUnit", &CreateStockItemInput::cost_per_unit),
      field("supplierId", &CreateStockItemInput::supplier_id),
      field("expiryDate", &CreateStockItemInput::expiry_date),
      field("locationId", &CreateStockItemInput::location_id),
      field("reason", &CreateStockItemInput::reason),
      field("storageLocation", &CreateStockItemInput::storage_location),
      field("notes", &CreateStockItemInput::notes),
      field("isLiquor", &CreateStockItemInput::is_liquor),
      field("bottleSizeMl", &CreateStockItemInput::bottle_size_ml),
      field("defaultPegMl", &CreateStockItemInput::default_peg_ml),
      field("alcoholPercentage", &CreateStockItemInput::alcohol_percentage),
      field("sealedBottles", &CreateStockItemInput::sealed_bottles),
      field("openBottles", &CreateStockItemInput::open_bottles),
      field("openingDate", &CreateStockItemInput::opening_date));
}

struct CreateStorageLocationInput {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::int32_t> display_order;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateStorageLocationInput>) {
  using namespace tavolyn::json;
  return record<CreateStorageLocationInput>("CreateStorageLocationInput",
      field("name", &CreateStorageLocationInput::name),
      field("description", &CreateStorageLocationInput::description),
      field("displayOrder", &CreateStorageLocationInput::display_order));
}

struct CreateUnitInput {
  std::string name;
  std::string symbol;
  std::optional<std::string> category;
  std::optional<std::int32_t> display_order;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateUnitInput>) {
  using namespace tavolyn::json;
  return record<CreateUnitInput>("CreateUnitInput",
      field("name", &CreateUnitInput::name),
      field("symbol", &CreateUnitInput::symbol),
      field("category", &CreateUnitInput::category),
      field("displayOrder", &CreateUnitInput::display_order));
}

struct OpeningStockRow {
  std::string name;
  std::optional<std::string> sku;
  std::string unit_name;
  double quantity = 0;
  double cost_per_unit = 0;
  std::optional<std::string> location_name;
  std::optional<std::string> batch_number;
  std::optional<std::string> batch_expiry_date;
};
template <class = void>
constexpr auto json_record(std::type_identity<OpeningStockRow>) {
  using namespace tavolyn::json;
  return record<OpeningStockRow>("OpeningStockRow",
      field("name", &OpeningStockRow::name),
      field("sku", &OpeningStockRow::sku),
      field("unitName", &OpeningStockRow::unit_name),
      field("quantity", &OpeningStockRow::quantity),
      field("costPerUnit", &OpeningStockRow::cost_per_unit),
      field("locationName", &OpeningStockRow::location_name),
      field("batchNumber", &OpeningStockRow::batch_number),
      field("batchExpiryDate", &OpeningStockRow::batch_expiry_date));
}

struct RecordAdjustmentInput {
  std::string stock_item_id;
  double new_quantity = 0;
  std::string location_id;
  std::string reason;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::string idempotency_key;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecordAdjustmentInput>) {
  using namespace tavolyn::json;
  return record<RecordAdjustmentInput>("RecordAdjustmentInput",
      field("stockItemId", &RecordAdjustmentInput::stock_item_id),
      field("newQuantity", &RecordAdjustmentInput::new_quantity),
      field("locationId", &RecordAdjustmentInput::location_id),
      field("reason", &RecordAdjustmentInput::reason),
      field("notes", &RecordAdjustmentInput::notes),
      field("createdBy", &RecordAdjustmentInput::created_by),
      field("idempotencyKey", &RecordAdjustmentInput::idempotency_key));
}

struct RecordStockInInput {
  std::string stock_item_id;
  double quantity = 0;
  std::string location_id;
  std::optional<double> unit_cost;
  std::string reason;
  std::optional<std::string> reference_type;
  std::optional<std::string> reference_id;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::string idempotency_key;
  std::optional<std::string> batch_number;
  std::optional<std::string> batch_expiry_date;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecordStockInInput>) {
  using namespace tavolyn::json;
  return record<RecordStockInInput>("RecordStockInInput",
      field("stockItemId", &RecordStockInInput::stock_item_id),
      field("quantity", &RecordStockInInput::quantity),
      field("locationId", &RecordStockInInput::location_id),
      field("unitCost", &RecordStockInInput::unit_cost),
      field("reason", &RecordStockInInput::reason),
      field("referenceType", &RecordStockInInput::reference_type),
      field("referenceId", &RecordStockInInput::reference_id),
      field("notes", &RecordStockInInput::notes),
      field("createdBy", &RecordStockInInput::created_by),
      field("idempotencyKey", &RecordStockInInput::idempotency_key),
      field("batchNumber", &RecordStockInInput::batch_number),
      field("batchExpiryDate", &RecordStockInInput::batch_expiry_date));
}

struct RecordStockOutInput {
  std::string stock_item_id;
  double quantity = 0;
  std::string location_id;
  std::string reason;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::string idempotency_key;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecordStockOutInput>) {
  using namespace tavolyn::json;
  return record<RecordStockOutInput>("RecordStockOutInput",
      field("stockItemId", &RecordStockOutInput::stock_item_id),
      field("quantity", &RecordStockOutInput::quantity),
      field("locationId", &RecordStockOutInput::location_id),
      field("reason", &RecordStockOutInput::reason),
      field("notes", &RecordStockOutInput::notes),
      field("createdBy", &RecordStockOutInput::created_by),
      field("idempotencyKey", &RecordStockOutInput::idempotency_key));
}

struct RecordTransferInput {
  std::string stock_item_id;
  double quantity = 0;
  std::string from_location_id;
  std::string to_location_id;
  std::optional<std::string> notes;
  std::optional<std::string> created_by;
  std::string idempotency_key;
};
template <class = void>
constexpr auto json_record(std::type_identity<RecordTransferInput>) {
  using namespace tavolyn::json;
  return record<RecordTransferInput>("RecordTransferInput",
      field("stockItemId", &RecordTransferInput::stock_item_id),
      field("quantity", &RecordTransferInput::quantity),
      field("fromLocationId", &RecordTransferInput::from_location_id),
      field("toLocationId", &RecordTransferInput::to_location_id),
      field("notes", &RecordTransferInput::notes),
      field("createdBy", &RecordTransferInput::created_by),
      field("idempotencyKey", &RecordTransferInput::idempotency_key));
}

struct SetLocationStockInput {
  std::string stock_item_id;
  std::string location_id;
  double quantity = 0;
  std::optional<double> minimum_stock;
};
template <class = void>
constexpr auto json_record(std::type_identity<SetLocationStockInput>) {
  using namespace tavolyn::json;
  return record<SetLocationStockInput>("SetLocationStockInput",
      field("stockItemId", &SetLocationStockInput::stock_item_id),
      field("locationId", &SetLocationStockInput::location_id),
      field("quantity", &SetLocationStockInput::quantity),
      field("minimumStock", &SetLocationStockInput::minimum_stock));
}

struct StockItemFilter {
  std::optional<std::string> search;
  std::optional<std::string> supplier_id;
  std::optional<bool> low_stock_only;
  std::optional<bool> is_active;
  std::optional<bool> is_liquor;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockItemFilter>) {
  using namespace tavolyn::json;
  return record<StockItemFilter>("StockItemFilter",
      field("search", &StockItemFilter::search),
      field("supplierId", &StockItemFilter::supplier_id),
      field("lowStockOnly", &StockItemFilter::low_stock_only),
      field("isActive", &StockItemFilter::is_active),
      field("isLiquor", &StockItemFilter::is_liquor));
}

struct StockMovementFilter {
  std::optional<std::string> stock_item_id;
  std::optional<std::string> movement_type;
  std::optional<std::string> location_id;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int64_t> offset;
  std::optional<std::int64_t> limit;
  std::optional<std::string> batch_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<StockMovementFilter>) {
  using namespace tavolyn::json;
  return record<StockMovementFilter>("StockMovementFilter",
      field("stockItemId", &StockMovementFilter::stock_item_id),
      field("movementType", &StockMovementFilter::movement_type),
      field("locationId", &StockMovementFilter::location_id),
      field("dateFrom", &StockMovementFilter::date_from),
      field("dateTo", &StockMovementFilter::date_to),
      field("offset", &StockMovementFilter::offset),
      field("limit", &StockMovementFilter::limit),
      field("batchNumber", &StockMovementFilter::batch_number));
}

struct UpdateStockItemInput {
  std::optional<std::string> name;
  std::optional<std::string> sku;
  std::optional<std::string> unit;
  std::optional<double> minimum_stock;
  std::optional<double> cost_per_unit;
  std::optional<std::string> supplier_id;
  std::optional<std::string> expiry_date;
  std::optional<std::string> storage_location;
  std::optional<std::string> notes;
  std::optional<bool> is_active;
  std::optional<bool> alerts_enabled;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateStockItemInput>) {
  using namespace tavolyn::json;
  return record<UpdateStockItemInput>("UpdateStockItemInput",
      field("name", &UpdateStockItemInput::name),
      field("sku", &UpdateStockItemInput::sku),
      field("unit", &UpdateStockItemInput::unit),
      field("minimumStock", &UpdateStockItemInput::minimum_stock),
      field("costPerUnit", &UpdateStockItemInput::cost_per_unit),
      field("supplierId", &UpdateStockItemInput::supplier_id),
      field("expiryDate", &UpdateStockItemInput::expiry_date),
      field("storageLocation", &UpdateStockItemInput::storage_location),
      field("notes", &UpdateStockItemInput::notes),
      field("isActive", &UpdateStockItemInput::is_active),
      field("alertsEnabled", &UpdateStockItemInput::alerts_enabled));
}

struct UpdateStorageLocationInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::int32_t> display_order;
  std::optional<bool> is_active;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateStorageLocationInput>) {
  using namespace tavolyn::json;
  return record<UpdateStorageLocationInput>("UpdateStorageLocationInput",
      field("name", &UpdateStorageLocationInput::name),
      field("description", &UpdateStorageLocationInput::description),
      field("displayOrder", &UpdateStorageLocationInput::display_order),
      field("isActive", &UpdateStorageLocationInput::is_active));
}

// Parameters, in the order in which they are read.

struct BulkImportOpeningStockArgs {
  std::string token;
  std::vector<OpeningStockRow> items;
  static constexpr auto kParams =
      std::tuple{param("token", &BulkImportOpeningStockArgs::token), param("items", &BulkImportOpeningStockArgs::items)};
};
using CreateStockItemArgs = TokenInputArgs<CreateStockItemInput>;
using CreateStorageLocationArgs = TokenInputArgs<CreateStorageLocationInput>;
using CreateUnitArgs = TokenInputArgs<CreateUnitInput>;
using RecordStockAdjustmentArgs = TokenInputArgs<RecordAdjustmentInput>;
using RecordStockInArgs = TokenInputArgs<RecordStockInInput>;
using RecordStockOutArgs = TokenInputArgs<RecordStockOutInput>;
using RecordStockTransferArgs = TokenInputArgs<RecordTransferInput>;
using SetLocationStockArgs = TokenInputArgs<SetLocationStockInput>;
using UpdateStockItemArgs = TokenIdInputArgs<UpdateStockItemInput>;
using UpdateStorageLocationArgs = TokenIdInputArgs<UpdateStorageLocationInput>;

struct GetStockItemsArgs {
  std::string token;
  std::optional<StockItemFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &GetStockItemsArgs::token), param("filter", &GetStockItemsArgs::filter)};
};

struct GetStockMovementsArgs {
  std::string token;
  std::optional<StockMovementFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &GetStockMovementsArgs::token), param("filter", &GetStockMovementsArgs::filter)};
};

struct StockItemSkuArgs {
  std::string token;
  std::string sku;
  static constexpr auto kParams = std::tuple{param("token", &StockItemSkuArgs::token), param("sku", &StockItemSkuArgs::sku)};
};

struct StockItemIdArgs {
  std::string token;
  std::string stock_item_id;
  static constexpr auto kParams =
      std::tuple{param("token", &StockItemIdArgs::token), param("stockItemId", &StockItemIdArgs::stock_item_id)};
};

struct LocationIdArgs {
  std::string token;
  std::string location_id;
  static constexpr auto kParams =
      std::tuple{param("token", &LocationIdArgs::token), param("locationId", &LocationIdArgs::location_id)};
};

// `activeOnly` absent, null or false lists inactive rows too.
struct ActiveOnlyArgs {
  std::string token;
  std::optional<bool> active_only;
  static constexpr auto kParams =
      std::tuple{param("token", &ActiveOnlyArgs::token), param("activeOnly", &ActiveOnlyArgs::active_only)};
};

}  // namespace tavolyn::commands
