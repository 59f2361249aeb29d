/*
 * Pairs each plain struct with a json_record overload that lists its fields, so one description
 * serves both the JSON form and, where column() is given, the database row. A member added to a
 * struct travels nowhere until it is listed in that overload too. The Sync records hold a table's
 * own columns, while OpenBottle and BarWastageRecord add looked-up names and differ in which
 * fields may be absent. DrinkRecipe nests its ingredients as records of their own. Nothing here
 * checks or computes a value.
 */
#pragma once
// The bar rows that the full-sync bundle carries (open bottles, the pours taken
// from them and bar wastage) and the records the bar's commands answer.
// Their JSON forms are the wire form of the full-sync bundle's lists; the
// names of the columns let the exports read each row by column name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// One `open_bottles` row.
struct SyncOpenBottle {
  std::string id;
  std::string stock_item_id;
  std::string location_id;
  // Whole millilitres, unlike initial_ml and current_ml, which are doubles and can hold a part of
  // one.
  std::int32_t bottle_size_ml = 0;
  std::string opened_at;
  std::optional<std::string> opened_by;
  double initial_ml = 0;
  double current_ml = 0;
  std::string status;
  // The struct does not tie closed_at and closed_reason to status, so code that closes a bottle
  // has to fill each of them itself.
  std::optional<std::string> closed_at;
  std::optional<std::string> closed_reason;
  std::optional<std::string> notes;
  std::string created_at;
  // Optional here but a plain string in OpenBottle: a row without an update time fits this record,
  // and needs some value before it can become that one.
  std::optional<std::string> updated_at;
};

// The unnamed argument carries no data; its type alone selects the overload. As a template, the
// function is instantiated only when something asks for this record's description.
template <class = void>
constexpr auto json_record(std::type_identity<SyncOpenBottle>) {
  using namespace tavolyn::json;
  using R = SyncOpenBottle;
  // Each field() ties a camel-case JSON name to a member, and column() adds the database name:
  // bottle_size_ml travels as bottleSizeMl and is read from the column bottle_size_ml. No field
  // has defaults_to(), so the zeros in the struct are starting values of the C++ object and not a
  // rule for JSON that lacks the key.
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
  // A pour need not name an order item. An empty optional says so, which is not the same as an
  // empty string.
  std::optional<std::string> order_item_id;
  double quantity_ml = 0;
  std::string pour_type;
  // Stored with the pour and not worked out here: changing quantity_ml leaves it as it was, so the
  // two have to be set together.
  double balance_after_ml = 0;
  std::optional<std::string> created_by;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncBottlePour>) {
  using namespace tavolyn::json;
  using R = SyncBottlePour;
  // Rows are read by column name, so the order of a query's columns is free but their names must
  // match these exactly.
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
  // Millilitres, bottles and value are three stored figures. None is derived from another here, so
  // code that corrects one has to bring the other two into line.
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
  // The integer keeps what was stored: a 1 goes out as 1 and a 2 as 2, where BarWastageRecord can
  // say only true or false.
  std::int32_t exceeds_threshold = 0;
  std::optional<double> threshold_percent;
  // May be absent here, while BarWastageRecord holds a plain string; a record without a location
  // needs a value before it can be turned into that one.
  std::optional<std::string> location_id;
  std::optional<std::string> open_bottle_id;
  std::optional<std::string> photo_path;
  std::string created_at;
  std::string updated_at;
  // BarWastageRecord has no such member, so the business date is lost when only that record is
  // kept.
  std::optional<std::string> business_date;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncBarWastageRecord>) {
  using namespace tavolyn::json;
  using R = SyncBarWastageRecord;
  // The order differs from BarWastageRecord, which lists exceedsThreshold after updatedAt. Compare
  // the two by name and not by position.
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

// One open bottle with its item's and location's names, as the bar's
// screens show it (the open-bottle view of open_bottles joined with both).
struct OpenBottle {
  std::string id;
  std::string stock_item_id;
  // Comes from the joined stock item and may be missing; stock_item_id is a plain string and still
  // identifies the item then. location_name and location_id stand in the same relation.
  std::optional<std::string> stock_item_name;
  std::string location_id;
  std::optional<std::string> location_name;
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
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<OpenBottle>) {
  using namespace tavolyn::json;
  using R = OpenBottle;
  // stock_item_name and location_name are not among the columns of SyncOpenBottle. The query that
  // fills this record has to give them under exactly these names, beside the bottle's own columns.
  return record<R>("OpenBottle",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("locationId", &R::location_id).column("location_id"),
      field("locationName", &R::location_name).column("location_name"),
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

// One liquor of a drink recipe, with the stock item's name.
struct DrinkRecipeIngredient {
  std::string id;
  std::string drink_recipe_id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  // The amount for one serving, so a caller multiplies it by the number served: 30 here means 90
  // for three servings.
  double quantity_ml = 0;
  bool is_primary = false;  // only a stored 1 is primary
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<DrinkRecipeIngredient>) {
  using namespace tavolyn::json;
  using R = DrinkRecipeIngredient;
  // isPrimary loses the stored number: a stored 1 becomes true, while 0 and 2 both become false
  // and look alike in the JSON.
  return record<R>("DrinkRecipeIngredient",
      field("id", &R::id).column("id"),
      field("drinkRecipeId", &R::drink_recipe_id).column("drink_recipe_id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("quantityMl", &R::quantity_ml).column("quantity_ml"),
      field("isPrimary", &R::is_primary).column("is_primary"),
      field("createdAt", &R::created_at).column("created_at"));
}

// How one serving of a menu item (or of one of its variants) is poured.
struct DrinkRecipe {
  std::string id;
  std::string menu_item_id;
  std::optional<std::string> menu_item_name;
  // Empty when the recipe is for the menu item itself, filled when it is for one of its variants.
  std::optional<std::string> variant_id;
  std::optional<std::string> variant_name;
  std::string consumption_type;  // "peg" or "cocktail"
  std::string created_at;
  std::string updated_at;
  std::vector<DrinkRecipeIngredient> ingredients;  // read apart, not from the recipe's row
};

template <class = void>
constexpr auto json_record(std::type_identity<DrinkRecipe>) {
  using namespace tavolyn::json;
  using R = DrinkRecipe;
  // ingredients has no column(), so reading a recipe's row leaves the list empty, which looks the
  // same as a recipe that has none. Code that loads recipes has to fill it separately, matching
  // drink_recipe_id to the recipe's id, before the record is sent.
  return record<R>("DrinkRecipe",
      field("id", &R::id).column("id"),
      field("menuItemId", &R::menu_item_id).column("menu_item_id"),
      field("menuItemName", &R::menu_item_name).column("menu_item_name"),
      field("variantId", &R::variant_id).column("variant_id"),
      field("variantName", &R::variant_name).column("variant_name"),
      field("consumptionType", &R::consumption_type).column("consumption_type"),
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("ingredients", &R::ingredients));
}

// One bar wastage record with its item's and location's names.
struct BarWastageRecord {
  std::string id;
  std::string stock_item_id;
  std::optional<std::string> stock_item_name;
  // Wastage need not come from an open bottle; the stock item and the location are the plain
  // strings that every record has.
  std::optional<std::string> open_bottle_id;
  std::string location_id;
  std::optional<std::string> location_name;
  std::string wastage_type;
  double quantity_ml = 0;
  double quantity_bottles = 0;
  double estimated_value = 0;
  std::string reason;
  std::string status;
  // The approval fields and rejected_reason are optional whatever status says. The struct does not
  // enforce a match, so code that changes status sets them as well.
  std::optional<std::string> approved_by;
  std::optional<std::string> approval_at;
  std::optional<std::string> rejected_reason;
  std::string recorded_by;
  std::optional<std::string> terminal_id;
  std::optional<std::string> notes;
  std::string created_at;
  std::string updated_at;
  bool exceeds_threshold = false;  // the reading query turns anything but the integer 1 into 0
  std::optional<double> threshold_percent;
  std::optional<std::string> photo_path;
};

template <class = void>
constexpr auto json_record(std::type_identity<BarWastageRecord>) {
  using namespace tavolyn::json;
  using R = BarWastageRecord;
  // The exceeds_threshold column is expected to be the query's reworked value, not the raw one: a
  // stored 2 arrives as 0 and goes out as false, though SyncBarWastageRecord would send the 2
  // itself.
  return record<R>("BarWastageRecord",
      field("id", &R::id).column("id"),
      field("stockItemId", &R::stock_item_id).column("stock_item_id"),
      field("stockItemName", &R::stock_item_name).column("stock_item_name"),
      field("openBottleId", &R::open_bottle_id).column("open_bottle_id"),
      field("locationId", &R::location_id).column("location_id"),
      field("locationName", &R::location_name).column("location_name"),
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
      field("createdAt", &R::created_at).column("created_at"),
      field("updatedAt", &R::updated_at).column("updated_at"),
      field("exceedsThreshold", &R::exceeds_threshold).column("exceeds_threshold"),
      field("thresholdPercent", &R::threshold_percent).column("threshold_percent"),
      field("photoPath", &R::photo_path).column("photo_path"));
}

// The current business day's bar and food wastage.
struct DailyWastageSummary {
  // The total, food and bar values are separate members and none is summed here; the code that
  // fills the record has to keep them in agreement.
  double total_value = 0;
  std::int32_t incident_count = 0;
  // Food incidents are not counted here, so setting this against food_incident_count tells nothing
  // about approvals.
  std::int32_t approved_count = 0;  // bar records only
  std::int32_t pending_count = 0;
  double food_wastage_value = 0;
  std::int32_t food_incident_count = 0;
  double bar_wastage_value = 0;
  // Covers food alone. For bar wastage the summary has no such flag; there the threshold is marked
  // on each BarWastageRecord.
  bool exceeds_food_threshold = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<DailyWastageSummary>) {
  using namespace tavolyn::json;
  using R = DailyWastageSummary;
  // No field has a column(), so this record has a JSON form but no mapping from a database row: a
  // query's results have to be put into the members by the code that builds the summary.
  return record<R>("DailyWastageSummary",
      field("totalValue", &R::total_value),
      field("incidentCount", &R::incident_count),
      field("approvedCount", &R::approved_count),
      field("pendingCount", &R::pending_count),
      field("foodWastageValue", &R::food_wastage_value),
      field("foodIncidentCount", &R::food_incident_count),
      field("barWastageValue", &R::bar_wastage_value),
      field("exceedsFoodThreshold", &R::exceeds_food_threshold));
}

}  // namespace tavolyn::models
