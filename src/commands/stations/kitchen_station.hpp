#pragma once
// A kitchen station: the key by which KOT lines are routed, its label and
// place in the lists. Menu items, KOTs, station printers and the
// station-to-location mappings hold the key as text, never a reference.

#include <cstdint>
#include <string>

#include "json/json.hpp"

namespace tavolyn::stations {

// One row of `kitchen_stations`.
struct KitchenStation {
  std::string id;
  std::string name;  // the key: "kitchen", "tandoor", ...
  std::string display_name;
  std::int32_t sort_order = 0;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<KitchenStation>) {
  using namespace json;
  using T = KitchenStation;
  return record<T>("KitchenStation",
      field("id", &T::id).column("id"),
      field("name", &T::name).column("name"),
      field("displayName", &T::display_name).column("display_name"),
      field("sortOrder", &T::sort_order).column("sort_order"),
      field("isActive", &T::is_active).column("is_active"),
      field("createdAt", &T::created_at).column("created_at"),
      field("updatedAt", &T::updated_at).column("updated_at"));
}

}  // namespace tavolyn::stations
