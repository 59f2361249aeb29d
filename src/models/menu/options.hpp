#pragma once
// The small records around the menu: item variants and add-ons, special
// instruction chips, station-to-location mappings, the menu item change log
// and the KDS thresholds.

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"

namespace tavolyn::models {

// One row of `item_variants`, without its creation time.
struct ItemVariant {
  std::string id;
  std::string item_id;
  std::string name;
  double price_modifier = 0;  // added to the item's price; may be negative
  bool is_default = false;
  std::int32_t display_order = 0;
  bool is_active = true;
};

template <class = void>
constexpr auto json_record(std::type_identity<ItemVariant>) {
  using namespace json;
  using T = ItemVariant;
  return record<T>("ItemVariant",
      field("id", &T::id).column("id"),
      field("itemId", &T::item_id).column("item_id"),
      field("name", &T::name).column("name"),
      field("priceModifier", &T::price_modifier).column("price_modifier"),
      field("isDefault", &T::is_default).column("is_default"),
      field("displayOrder", &T::display_order).column("display_order"),
      field("isActive", &T::is_active).column("is_active"));
}

// One row of `item_addons`, without its creation time.
struct ItemAddon {
  std::string id;
  std::string item_id;
  std::string name;
  double price = 0;
  std::optional<std::string> addon_group;  // absent: the add-on belongs to no group
  std::int32_t max_selection = 1;
  bool is_active = true;
};

template <class = void>
constexpr auto json_record(std::type_identity<ItemAddon>) {
  using namespace json;
  using T = ItemAddon;
  return record<T>("ItemAddon",
      field("id", &T::id).column("id"),
      field("itemId", &T::item_id).column("item_id"),
      field("name", &T::name).column("name"),
      field("price", &T::price).column("price"),
      field("addonGroup", &T::addon_group).column("addon_group"),
      field("maxSelection", &T::max_selection).column("max_selection"),
      field("isActive", &T::is_active).column("is_active"));
}

// One row of `special_instructions`. A row without an update time reports
// its creation time (the query selects COALESCE(updated_at, created_at)).
struct SpecialInstruction {
  std::string id;
  std::string label;
  bool is_default = false;  // one of the seeded chips
  std::int32_t sort_order = 0;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SpecialInstruction>) {
  using namespace json;
  using T = SpecialInstruction;
  return record<T>("SpecialInstruction",
      field("id", &T::id).column("id"),
      field("label", &T::label).column("label"),
      field("isDefault", &T::is_default).column("is_default"),
      field("sortOrder", &T::sort_order).column("sort_order"),
      field("isActive", &T::is_active).column("is_active"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

// One row of `station_location_mapping` with its location's name, which a
// query joins from `storage_locations` as `location_name`.
struct StationLocationMapping {
  std::string id;
  std::string station;
  std::string location_id;
  std::optional<std::string> location_name;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<StationLocationMapping>) {
  using namespace json;
  using T = StationLocationMapping;
  return record<T>("StationLocationMapping",
      field("id", &T::id).column("id"),
      field("station", &T::station).column("station"),
      field("locationId", &T::location_id).column("location_id"),
      field("locationName", &T::location_name).column("location_name"),
      field("isActive", &T::is_active).column("is_active"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

// One row of `menu_item_audit`: one changed field of one menu item.
struct SyncMenuItemAudit {
  std::string id;
  std::string item_id;
  std::string item_name;  // the name when the change was made
  std::string field_changed;
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
  std::optional<std::string> changed_by;
  std::optional<std::string> changed_by_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncMenuItemAudit>) {
  using namespace json;
  using T = SyncMenuItemAudit;
  return record<T>("SyncMenuItemAudit",
      field("id", &T::id).column("id"),
      field("itemId", &T::item_id).column("item_id"),
      field("itemName", &T::item_name).column("item_name"),
      field("fieldChanged", &T::field_changed).column("field_changed"),
      field("oldValue", &T::old_value).column("old_value"),
      field("newValue", &T::new_value).column("new_value"),
      field("changedBy", &T::changed_by).column("changed_by"),
      field("changedByName", &T::changed_by_name).column("changed_by_name"),
      field("terminalId", &T::terminal_id).column("terminal_id"),
      field("createdAt", &T::created_at).column("created_at"));
}

// The two KDS timing settings, in minutes.
struct KdsThresholds {
  std::int32_t warning_threshold = 10;
  std::int32_t overdue_threshold = 15;
};

template <class = void>
constexpr auto json_record(std::type_identity<KdsThresholds>) {
  using namespace json;
  using T = KdsThresholds;
  return record<T>("KdsThresholds",
      field("warningThreshold", &T::warning_threshold),
      field("overdueThreshold", &T::overdue_threshold));
}

}  // namespace tavolyn::models
