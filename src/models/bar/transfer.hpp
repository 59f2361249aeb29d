/*
 * Holds the data that crosses the bar transfer link and ties it to JSON and to table rows. Every
 * struct is paired with a json_record overload that lists its JSON keys, and a field that is also
 * read from a database row names its column there. Warehouse replies land in the PhpBar* structs
 * under snake_case keys, while the other records face the front end under camelCase keys, so other
 * code has to copy values from one family to the other. The structs are plain data with defaults:
 * nothing here checks or computes a value.
 */
#pragma once
// The records of the bar transfer link: what its commands answer, and the
// replies of the outside warehouse system that they read.
//
// The warehouse replies (PhpBar*) are a wire format of that system: keys in
// snake_case, matched exactly; unknown keys skipped, a key given twice or a
// required one missing refuses the whole reply, and the array form (one value
// per field, in declared order) stands for an object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// ---- answered to the front end ------------------------------------------------

// The link's one configuration row; the stored key itself never leaves the
// back end, only whether one is stored.
struct BarTransferConfig {
  std::string id;
  std::string api_url;
  std::string bar_location_id;
  // Transfer ids are 64-bit in all of these records, so a position past 2147483647 still fits.
  // Copying one into a 32-bit variable would lose it.
  std::int64_t last_synced_transfer_id = 0;
  // Optional, unlike the two timestamps below: the row can exist with no sync time, and readers
  // must handle null.
  std::optional<std::string> last_sync_at;
  std::string created_at;
  std::string updated_at;
  bool has_api_key = false;
  // The stored key cannot be read on this machine (saved on another, as a
  // restored backup brings): no column, the configuration's read sets it.
  bool api_key_unreadable = false;
};

// The type_identity argument carries no data; its type alone selects the overload.
// Argument-dependent lookup finds the function through the record's namespace, so it has to stay
// in tavolyn::models. The defaulted template parameter puts off compiling the body, and with it
// the deduced return type, until a caller uses the overload. The json_record functions below
// follow the same pattern.
template <class = void>
constexpr auto json_record(std::type_identity<BarTransferConfig>) {
  using namespace tavolyn::json;
  using R = BarTransferConfig;
  // The has_api_key flag has a column name although the key itself is no member, so the query has
  // to yield a flag under that name. apiKeyUnreadable keeps its default of false until code sets
  // it after the row is read.
  return record<R>("BarTransferConfig",
      field("id", &R::id).column("id"),
      field("apiUrl", &R::api_url).column("api_url"),
      field("barLocationId", &R::bar_location_id).column("bar_location_id"),
      field("lastSyncedTransferId", &R::last_synced_transfer_id).column("last_synced_transfer_id"),
      field("lastSyncAt", &R::last_sync_at).column("last_sync_at"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("hasApiKey", &R::has_api_key).column("has_api_key"),
      field("apiKeyUnreadable", &R::api_key_unreadable));
}

// One outside item and the local stock item it is booked into (none while unmapped).
struct BarTransferItemMapping {
  // The mapping's own text key. It is not interchangeable with php_item_id, the number under which
  // the warehouse knows the item.
  std::string id;
  std::int64_t php_item_id = 0;
  std::optional<std::string> php_item_name;
  std::optional<std::string> php_item_barcode;
  std::optional<std::string> php_item_size;
  std::optional<std::string> php_brand_name;
  // Test this id, not the name below, to tell whether the item is mapped: the two are separate
  // optionals and nothing in the struct keeps them in step.
  std::optional<std::string> local_stock_item_id;
  std::optional<std::string> local_stock_item_name;
  bool auto_created = false;
  std::optional<std::string> last_synced_at;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarTransferItemMapping>) {
  using namespace tavolyn::json;
  using R = BarTransferItemMapping;
  // Keys and columns are separate strings, and neither is derived from the member name. Renaming a
  // column or a member therefore leaves the JSON key as it is, and each has to be changed here by
  // hand.
  return record<R>("BarTransferItemMapping",
      field("id", &R::id).column("id"),
      field("phpItemId", &R::php_item_id).column("php_item_id"),
      field("phpItemName", &R::php_item_name).column("php_item_name"),
      field("phpItemBarcode", &R::php_item_barcode).column("php_item_barcode"),
      field("phpItemSize", &R::php_item_size).column("php_item_size"),
      field("phpBrandName", &R::php_brand_name).column("php_brand_name"),
      field("localStockItemId", &R::local_stock_item_id).column("local_stock_item_id"),
      field("localStockItemName", &R::local_stock_item_name).column("local_stock_item_name"),
      field("autoCreated", &R::auto_created).column("auto_created"),
      field("lastSyncedAt", &R::last_synced_at).column("last_synced_at"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One outside transfer the sync met, as logged.
struct BarTransferSyncLog {
  std::string id;
  std::int64_t php_transfer_id = 0;
  // Optional here although PhpBarTransfer carries the date as a plain string, so a log entry can
  // stand without one.
  std::optional<std::string> transfer_date;
  // These two counts concern a single transfer; the members of the same name in
  // BarTransferSyncResult concern the entire run.
  std::int32_t items_processed = 0;
  std::int32_t items_skipped = 0;
  std::string status;
  std::optional<std::string> error_message;
  std::string synced_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarTransferSyncLog>) {
  using namespace tavolyn::json;
  using R = BarTransferSyncLog;
  return record<R>("BarTransferSyncLog",
      field("id", &R::id).column("id"),
      field("phpTransferId", &R::php_transfer_id).column("php_transfer_id"),
      field("transferDate", &R::transfer_date).column("transfer_date"),
      field("itemsProcessed", &R::items_processed).column("items_processed"),
      field("itemsSkipped", &R::items_skipped).column("items_skipped"),
      field("status", &R::status).column("status"),
      field("errorMessage", &R::error_message).column("error_message"),
      field("syncedAt", &R::synced_at).column("synced_at"));
}

// One stock movement an outside transfer booked.
struct BarTransferSyncLogItem {
  std::string id;
  std::string stock_item_id;
  std::string stock_item_name;
  std::optional<std::string> php_item_name;
  // Null means that no size is known, which a default of 0 could not tell apart from a real
  // figure.
  std::optional<std::int32_t> item_size_ml;
  // A double, while the warehouse sends item_qty as a whole number, so fractional quantities can
  // be held here.
  double quantity = 0;
  std::string unit;
  double unit_cost = 0;
  // Reads 0 until that step has run, whatever the row holds. With quantity 6 and unit_cost 250.5
  // it becomes 1503.
  double total_value = 0;  // quantity x unit cost, worked out after reading
  std::optional<std::string> notes;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarTransferSyncLogItem>) {
  using namespace tavolyn::json;
  using R = BarTransferSyncLogItem;
  // Two fields depart from the usual pairing: itemSizeMl is read from the column bottle_size_ml,
  // and totalValue has no column because it is calculated.
  return record<R>("BarTransferSyncLogItem",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("phpItemName", &R::php_item_name).column("php_item_name"),
      field("itemSizeMl", &R::item_size_ml).column("bottle_size_ml"),
      field("quantity", &R::quantity).column("quantity"),
      field("unit", &R::unit).column("unit"),
      field("unitCost", &R::unit_cost).column("unit_cost"),
      field("totalValue", &R::total_value),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"));
}

// An outside item as a transfer named it.
struct BarTransferItemPreview {
  std::int64_t php_item_id = 0;
  std::string item_name;
  std::optional<std::string> item_barcode;
  // Text, as in BarTransferItemMapping, whereas the warehouse reply gives the size as an integer.
  // Whoever fills this from a PhpBarTransferItem has to convert it.
  std::optional<std::string> item_size;
  std::optional<std::string> brand_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarTransferItemPreview>) {
  using namespace tavolyn::json;
  using R = BarTransferItemPreview;
  return record<R>("BarTransferItemPreview",
      field("phpItemId", &R::php_item_id),
      field("itemName", &R::item_name),
      field("itemBarcode", &R::item_barcode),
      field("itemSize", &R::item_size),
      field("brandName", &R::brand_name));
}

// What one sync run did.
struct BarTransferSyncResult {
  std::int32_t transfers_processed = 0;
  std::int32_t transfers_skipped = 0;
  std::int32_t items_processed = 0;
  std::int32_t items_skipped = 0;
  // Carries previews instead of mappings, so an entry tells what the transfer said about the item
  // and has no mapping id or local stock item id.
  std::vector<BarTransferItemPreview> unmapped_items;
  std::vector<std::string> errors;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarTransferSyncResult>) {
  using namespace tavolyn::json;
  using R = BarTransferSyncResult;
  return record<R>("BarTransferSyncResult",
      field("transfersProcessed", &R::transfers_processed),
      field("transfersSkipped", &R::transfers_skipped),
      field("itemsProcessed", &R::items_processed),
      field("itemsSkipped", &R::items_skipped),
      field("unmappedItems", &R::unmapped_items),
      field("errors", &R::errors));
}

// The warehouse system's count of its transfers.
struct BarTransferSummary {
  // The same four figures as PhpBarTransferSummary but without its success flag. A refused request
  // has to be handled before copying, since this record cannot express it.
  std::int64_t total_transfers = 0;
  std::optional<std::string> oldest_date;
  std::optional<std::string> newest_date;
  std::int64_t max_id = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarTransferSummary>) {
  using namespace tavolyn::json;
  using R = BarTransferSummary;
  return record<R>("BarTransferSummary",
      field("totalTransfers", &R::total_transfers),
      field("oldestDate", &R::oldest_date),
      field("newestDate", &R::newest_date),
      field("maxId", &R::max_id));
}

// Pairs a mapping with the reason it was passed over; mapping_id has the text type of
// BarTransferItemMapping::id, not that of the numeric php_item_id.
struct SkippedMapping {
  std::string mapping_id;
  std::string reason;
};

template <class = void>
constexpr auto json_record(std::type_identity<SkippedMapping>) {
  using namespace tavolyn::json;
  using R = SkippedMapping;
  return record<R>("SkippedMapping", field("mappingId", &R::mapping_id), field("reason", &R::reason));
}

// One answer can carry both outcomes, so a filled skipped list does not mean that nothing was
// created. Callers should look at both lists.
struct StockItemCreationResult {
  std::vector<BarTransferItemMapping> created;
  std::vector<SkippedMapping> skipped;
};

template <class = void>
constexpr auto json_record(std::type_identity<StockItemCreationResult>) {
  using namespace tavolyn::json;
  using R = StockItemCreationResult;
  return record<R>("StockItemCreationResult", field("created", &R::created), field("skipped", &R::skipped));
}

// ---- replies of the warehouse system -------------------------------------------

struct PhpBarTransferItem {
  // Becomes php_item_id in the link's own records, which use the same 64-bit type.
  std::int64_t item_id = 0;
  std::string item_name;
  std::optional<std::string> item_barcode;
  std::int64_t item_size = 0;
  double item_mrp = 0;
  std::optional<std::string> brand_name;
  std::int64_t item_qty = 0;
  double item_value = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhpBarTransferItem>) {
  using namespace tavolyn::json;
  using R = PhpBarTransferItem;
  // Because the array form goes by position, the order of these fields is part of the wire format:
  // moving one would read values into the wrong member or refuse the reply.
  return record<R>("PhpBarTransferItem",
      field("item_id", &R::item_id),
      field("item_name", &R::item_name),
      field("item_barcode", &R::item_barcode),
      field("item_size", &R::item_size),
      field("item_mrp", &R::item_mrp),
      field("brand_name", &R::brand_name),
      field("item_qty", &R::item_qty),
      field("item_value", &R::item_value));
}

struct PhpBarTransfer {
  std::int64_t transfer_id = 0;
  std::string transfer_date;
  std::string transfer_time;
  std::string from_warehouse_name;
  std::string to_warehouse_name;
  // Each element is read through the overload for PhpBarTransferItem, so a refused item refuses
  // the reply that contains it.
  std::vector<PhpBarTransferItem> items;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhpBarTransfer>) {
  using namespace tavolyn::json;
  using R = PhpBarTransfer;
  return record<R>("PhpBarTransfer",
      field("transfer_id", &R::transfer_id),
      field("transfer_date", &R::transfer_date),
      field("transfer_time", &R::transfer_time),
      field("from_warehouse_name", &R::from_warehouse_name),
      field("to_warehouse_name", &R::to_warehouse_name),
      field("items", &R::items));
}

// A page of the transfer list (also the probe's answer).
struct PhpBarTransferResponse {
  // Starts as false, so a default-built reply never looks like a successful one. The other
  // warehouse replies do the same.
  bool success = false;
  std::vector<PhpBarTransfer> transfers;
  // Tells whether further pages follow; an empty or short transfers list is not by itself the sign
  // of the end.
  bool has_more = false;
  std::int64_t last_id = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhpBarTransferResponse>) {
  using namespace tavolyn::json;
  using R = PhpBarTransferResponse;
  return record<R>("PhpBarTransferResponse",
      field("success", &R::success),
      field("transfers", &R::transfers),
      field("has_more", &R::has_more),
      field("last_id", &R::last_id));
}

struct PhpBarTransferSummary {
  bool success = false;
  std::int64_t total_transfers = 0;
  std::optional<std::string> oldest_date;
  std::optional<std::string> newest_date;
  std::int64_t max_id = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhpBarTransferSummary>) {
  using namespace tavolyn::json;
  using R = PhpBarTransferSummary;
  // These keys must stay in snake_case even though BarTransferSummary spells the same figures in
  // camelCase, since the reply's keys are matched exactly.
  return record<R>("PhpBarTransferSummary",
      field("success", &R::success),
      field("total_transfers", &R::total_transfers),
      field("oldest_date", &R::oldest_date),
      field("newest_date", &R::newest_date),
      field("max_id", &R::max_id));
}

// Answers with a position in the transfer ids for a date. Check success first, because the default
// cursor_id of 0 is also what an unfilled record holds.
struct PhpBarTransferCursorForDate {
  bool success = false;
  std::int64_t cursor_id = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<PhpBarTransferCursorForDate>) {
  using namespace tavolyn::json;
  using R = PhpBarTransferCursorForDate;
  // In array form, [true, 42] reads as success = true and cursor_id = 42, so swapping the two
  // fields would break that reading.
  return record<R>("PhpBarTransferCursorForDate", field("success", &R::success), field("cursor_id", &R::cursor_id));
}

}  // namespace tavolyn::models
