/*
 * Describes food waste for both directions, from a query row into a struct and from the struct
 * into JSON, through one json_record overload per type. Each field here names a column, so a
 * single row can fill a whole record, provided the query joins in the names and aliases them as
 * listed. The full record and the short history entry are separate types with separate keys, so a
 * change to one does not reach the other.
 */
#pragma once
// The food wastage records the wastage commands answer: a waste category, and
// one wastage record with the names of its item, location and category.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// sort_order is carried only as a value; nothing here orders the categories by it.
struct FoodWasteCategory {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  bool is_active = true;
  std::int32_t sort_order = 0;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<FoodWasteCategory>) {
  using namespace tavolyn::json;
  using R = FoodWasteCategory;
  // The flag is read under the name is_active itself, unlike the supplier's active_flag, so a
  // query feeding this record must keep that name.
  return record<R>("FoodWasteCategory",
      field("id", &R::id).column("id"),
      field("name", &R::name).column("name"),
      field("description", &R::description).column("description"),
      field("isActive", &R::is_active).column("is_active"),
      field("sortOrder", &R::sort_order).column("sort_order"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// The item, location and category names are plain strings, which have no state for absent, so the
// query has to give a text for each. The approval and rejection members are optional and
// independent of status: nothing here keeps them in step with it.
struct FoodWastageRecord {
  std::string id;
  std::string stock_item_id;
  std::string stock_item_name;
  std::string location_id;
  std::string location_name;
  std::string category_id;
  std::string category_name;
  double quantity = 0;
  std::string unit;
  // Stored with the record and not derived here from quantity, so changing the quantity in memory
  // leaves this value as it was.
  double estimated_value = 0;
  std::string reason;
  std::string status;
  std::optional<std::string> approved_by;
  std::optional<std::string> approval_at;
  std::optional<std::string> rejected_reason;
  std::optional<std::string> rejected_by;
  std::optional<std::string> rejected_at;
  std::string recorded_by;
  std::optional<std::string> terminal_id;
  std::optional<std::string> notes;
  std::optional<std::string> photo_path;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<FoodWastageRecord>) {
  using namespace tavolyn::json;
  using R = FoodWastageRecord;
  // The approval time goes out as approvalAt, not approvedAt, although it sits beside approvedBy;
  // the rejection pair is rejectedBy and rejectedAt. Absent optionals are sent as null, since no
  // field asks to be skipped.
  return record<R>("FoodWastageRecord",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("locationId", &R::location_id).column("location_id"),
      field("locationName", &R::location_name).column("location_name"),
      field("categoryId", &R::category_id).column("category_id"),
      field("categoryName", &R::category_name).column("category_name"),
      field("quantity", &R::quantity).column("quantity"),
      field("unit", &R::unit).column("unit"),
      field("estimatedValue", &R::estimated_value).column("estimated_value"),
      field("reason", &R::reason).column("reason"),
      field("status", &R::status).column("status"),
      field("approvedBy", &R::approved_by).column("approved_by"),
      field("approvalAt", &R::approval_at).column("approval_at"),
      field("rejectedReason", &R::rejected_reason).column("rejected_reason"),
      field("rejectedBy", &R::rejected_by).column("rejected_by"),
      field("rejectedAt", &R::rejected_at).column("rejected_at"),
      field("recordedBy", &R::recorded_by).column("recorded_by"),
      field("terminalId", &R::terminal_id).column("terminal_id"),
      field("notes", &R::notes).column("notes"),
      field("photoPath", &R::photo_path).column("photo_path"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"));
}

// One line of the short history. The one screen that reads it takes the
// category's name from `referenceType` and the status from `referenceId`.
struct FoodWastageEntry {
  std::string id;
  std::string stock_item_id;
  std::string stock_item_name;
  std::string unit;
  double quantity = 0;
  double estimated_value = 0;
  std::string category_name;  // empty when the category row is gone
  std::string status;
  std::string reason;
  std::string created_at;
};

// Not a cut-down FoodWastageRecord: the two types share no field list, so a renamed column has to
// be changed in both.
template <class = void>
constexpr auto json_record(std::type_identity<FoodWastageEntry>) {
  using namespace tavolyn::json;
  using R = FoodWastageEntry;
  // Two keys deliberately differ from their members. A row whose category_name is "Spoiled" goes
  // out with referenceType "Spoiled", and its status goes out as referenceId; renaming either key
  // to match its member would leave the screen without that value. These keys hold no reference
  // type or id as they do in StockMovement.
  return record<R>("FoodWastageEntry",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("unit", &R::unit).column("unit"),
      field("quantity", &R::quantity).column("quantity"),
      field("estimatedValue", &R::estimated_value).column("estimated_value"),
      field("referenceType", &R::category_name).column("category_name"),
      field("referenceId", &R::status).column("status"),
      field("reason", &R::reason).column("reason"),
      field("createdAt", &R::created_at).column("created_at"));
}

}  // namespace tavolyn::models
