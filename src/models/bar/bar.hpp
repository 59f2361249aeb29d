#pragma once
// The bar rows that the full-sync bundle carries: open bottles, the pours taken
// from them and bar wastage.
// Their JSON forms are the wire form of the full-sync bundle's lists; the
// names of the columns let the exports read each row by column name.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// One `open_bottles` row.
struct SyncOpenBottle {
  std::string id;
  std::string stock_item_id;
  std::string location_id;
  std::int32_t bottle_size_ml = 0;
  std::string opened_at;
  std::optional<std::string> opened_by;
  double initial_ml = 0;
  double current_ml = 0;
  std::string status;
  std::optional<std::string> closed_at;
  std::optional<std::string> closed_reason;
  std::optional<std::string> notes;
  std::string created_at;
  std::optional<std::string> updated_at;
};

constexpr auto json_record(std::type_identity<SyncOpenBottle>) {
  using namespace tavolyn::json;
  using R = SyncOpenBottle;
  return record<R>("SyncOpenBottle",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("locationId", &R::location_id).column("location_id"),
      field("bottleSizeMl", &R::bottle_size_ml).column("bottle_size_ml"),
      field("openedAt", &R::opened_at).column("opened_at"),
      field("openedBy", &R::opened_by).column("opened_by"),
      field("initialMl", &R::initial_ml).column("initial_ml"),
      field("currentMl", &R::current_ml).column("current_ml"),
      field("status", &R::status).column("status"),
      field("closedAt", &R::closed_at).column("closed_at"),
      field("closedReason", &R::closed_reason).column("closed_reason"),
      field("notes", &R::notes).column("notes"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One `bottle_pours` row: what one pour took from an open bottle.
struct SyncBottlePour {
  std::string id;
  std::string open_bottle_id;
  std::optional<std::string> order_item_id;
  double quantity_ml = 0;
  std::string pour_type;
  double balance_after_ml = 0;
  std::optional<std::string> created_by;
  std::string created_at;
};

constexpr auto json_record(std::type_identity<SyncBottlePour>) {
  using namespace tavolyn::json;
  using R = SyncBottlePour;
  return record<R>("SyncBottlePour",
      field("id", &R::id).column("id"),
      field("openBottleId", &R::open_bottle_id).column("open_bottle_id"),
      field("orderItemId", &R::order_item_id).column("order_item_id"),
      field("quantityMl", &R::quantity_ml).column("quantity_ml"),
      field("pourType", &R::pour_type).column("pour_type"),
      field("balanceAfterMl", &R::balance_after_ml).column("balance_after_ml"),
      field("createdBy", &R::created_by).column("created_by"),
      field("createdAt", &R::created_at).column("created_at"));
}

// One `bar_wastage_records` row; `exceedsThreshold` travels as a number, not as true or false.
struct SyncBarWastageRecord {
  std::string id;
  std::string stock_item_id;
  std::string wastage_type;
  double quantity_ml = 0;
  double quantity_bottles = 0;
  double estimated_value = 0;
  std::string reason;
  std::string status;
  std::optional<std::string> approved_by;
  std::optional<std::string> approval_at;
  std::optional<std::string> rejected_reason;
  std::string recorded_by;
  std::optional<std::string> terminal_id;
  std::optional<std::string> notes;
  std::int32_t exceeds_threshold = 0;
  std::optional<double> threshold_percent;
  std::optional<std::string> location_id;
  std::optional<std::string> open_bottle_id;
  std::optional<std::string> photo_path;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> business_date;
};

constexpr auto json_record(std::type_identity<SyncBarWastageRecord>) {
  using namespace tavolyn::json;
  using R = SyncBarWastageRecord;
  return record<R>("SyncBarWastageRecord",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("wastageType", &R::wastage_type).column("wastage_type"),
      field("quantityMl", &R::quantity_ml).column("quantity_ml"),
      field("quantityBottles", &R::quantity_bottles).column("quantity_bottles"),
      field("estimatedValue", &R::estimated_value).column("estimated_value"),
      field("reason", &R::reason).column("reason"),
      field("status", &R::status).column("status"),
      field("approvedBy", &R::approved_by).column("approved_by"),
      field("approvalAt", &R::approval_at).column("approval_at"),
      field("rejectedReason", &R::rejected_reason).column("rejected_reason"),
      field("recordedBy", &R::recorded_by).column("recorded_by"),
      field("terminalId", &R::terminal_id).column("terminal_id"),
      field("notes", &R::notes).column("notes"),
      field("exceedsThreshold", &R::exceeds_threshold).column("exceeds_threshold"),
      field("thresholdPercent", &R::threshold_percent).column("threshold_percent"),
      field("locationId", &R::location_id).column("location_id"),
      field("openBottleId", &R::open_bottle_id).column("open_bottle_id"),
      field("photoPath", &R::photo_path).column("photo_path"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("businessDate", &R::business_date).column("business_date"));
}

}  // namespace tavolyn::models
