#pragma once
// Argument records of the kitchen station commands and the parameters of
// those commands. Each record is declared once; its object and array forms
// are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct CreateKitchenStationInput {
  std::string name{};  // the station key, before trimming and lower-casing
  std::string display_name{};
};
constexpr auto json_record(std::type_identity<CreateKitchenStationInput>) {
  using namespace tavolyn::json;
  return record<CreateKitchenStationInput>("CreateKitchenStationInput",
      field("name", &CreateKitchenStationInput::name),
      field("displayName", &CreateKitchenStationInput::display_name));
}

// Every key optional; the station key itself never changes.
struct UpdateKitchenStationInput {
  std::optional<std::string> display_name{};
  std::optional<std::int32_t> sort_order{};
  std::optional<bool> is_active{};
};
constexpr auto json_record(std::type_identity<UpdateKitchenStationInput>) {
  using namespace tavolyn::json;
  return record<UpdateKitchenStationInput>("UpdateKitchenStationInput",
      field("displayName", &UpdateKitchenStationInput::display_name),
      field("sortOrder", &UpdateKitchenStationInput::sort_order),
      field("isActive", &UpdateKitchenStationInput::is_active));
}

// Parameters, in the order in which they are read.

// The dispatcher reads this one itself: the database state first, then these.
struct CreateKitchenStationArgs {
  std::string token{};
  CreateKitchenStationInput input{};
  static constexpr auto kParams =
      std::tuple{param("token", &CreateKitchenStationArgs::token), param("input", &CreateKitchenStationArgs::input)};
};

struct UpdateKitchenStationArgs {
  std::string token{};
  std::string id{};
  UpdateKitchenStationInput input{};
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateKitchenStationArgs::token), param("id", &UpdateKitchenStationArgs::id),
                 param("input", &UpdateKitchenStationArgs::input)};
};

struct DeleteKitchenStationArgs {
  std::string token{};
  std::string id{};
  static constexpr auto kParams =
      std::tuple{param("token", &DeleteKitchenStationArgs::token), param("id", &DeleteKitchenStationArgs::id)};
};

// `get_kds_metrics`, whose body belongs to the kitchen workflow: no station
// (absent or null) means every station.
struct GetKdsMetricsArgs {
  std::string token{};
  std::optional<std::string> station{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetKdsMetricsArgs::token), param("station", &GetKdsMetricsArgs::station)};
};

}  // namespace tavolyn::commands
