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
template <class = void>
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
template <class = void>
constexpr auto json_record(std::type_identity<UpdateKitchenStationInput>) {
  using namespace tavolyn::json;
  return record<UpdateKitchenStationInput>("UpdateKitchenStationInput",
      field("displayName", &UpdateKitchenStationInput::display_name),
      field("sortOrder", &UpdateKitchenStationInput::sort_order),
      field("isActive", &UpdateKitchenStationInput::is_active));
}

// Parameters, in the order in which they are read.

// The dispatcher reads create_kitchen_station's itself: the database state
// first, then these. delete_kitchen_station takes TokenIdArgs.
using CreateKitchenStationArgs = TokenInputArgs<CreateKitchenStationInput>;
using UpdateKitchenStationArgs = TokenIdInputArgs<UpdateKitchenStationInput>;

// `get_kds_metrics`, whose body belongs to the kitchen workflow: no station
// (absent or null) means every station.
struct GetKdsMetricsArgs {
  std::string token{};
  std::optional<std::string> station{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetKdsMetricsArgs::token), param("station", &GetKdsMetricsArgs::station)};
};

}  // namespace tavolyn::commands
