#pragma once
// Argument records of the commands of Bar transfer link, and the parameters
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

struct BarMappingItemCreate {
  std::string mapping_id;
  std::string edited_name;
};
constexpr auto json_record(std::type_identity<BarMappingItemCreate>) {
  using namespace tavolyn::json;
  return record<BarMappingItemCreate>("BarMappingItemCreate",
      field("mappingId", &BarMappingItemCreate::mapping_id),
      field("editedName", &BarMappingItemCreate::edited_name));
}

struct CreateBarTransferMappingInput {
  std::int64_t php_item_id = 0;
  std::string local_stock_item_id;
};
constexpr auto json_record(std::type_identity<CreateBarTransferMappingInput>) {
  using namespace tavolyn::json;
  return record<CreateBarTransferMappingInput>("CreateBarTransferMappingInput",
      field("phpItemId", &CreateBarTransferMappingInput::php_item_id),
      field("localStockItemId", &CreateBarTransferMappingInput::local_stock_item_id));
}

struct CreateStockItemsFromBarMappingsInput {
  std::vector<BarMappingItemCreate> items;
  std::string unit;
  std::string location_id;
};
constexpr auto json_record(std::type_identity<CreateStockItemsFromBarMappingsInput>) {
  using namespace tavolyn::json;
  return record<CreateStockItemsFromBarMappingsInput>("CreateStockItemsFromBarMappingsInput",
      field("items", &CreateStockItemsFromBarMappingsInput::items),
      field("unit", &CreateStockItemsFromBarMappingsInput::unit),
      field("locationId", &CreateStockItemsFromBarMappingsInput::location_id));
}

struct SetBarTransferCursorInput {
  std::int64_t cursor_id = 0;
};
constexpr auto json_record(std::type_identity<SetBarTransferCursorInput>) {
  using namespace tavolyn::json;
  return record<SetBarTransferCursorInput>("SetBarTransferCursorInput",
      field("cursorId", &SetBarTransferCursorInput::cursor_id));
}

struct UpdateBarTransferConfigInput {
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  std::optional<std::string> bar_location_id;
};
constexpr auto json_record(std::type_identity<UpdateBarTransferConfigInput>) {
  using namespace tavolyn::json;
  return record<UpdateBarTransferConfigInput>("UpdateBarTransferConfigInput",
      field("apiUrl", &UpdateBarTransferConfigInput::api_url),
      field("apiKey", &UpdateBarTransferConfigInput::api_key),
      field("barLocationId", &UpdateBarTransferConfigInput::bar_location_id));
}

// Parameters, in the order in which they are read.

struct CreateBarTransferItemMappingArgs {
  CreateBarTransferMappingInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateBarTransferItemMappingArgs::input)};
};

struct CreateStockItemsFromBarMappingsArgs {
  CreateStockItemsFromBarMappingsInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateStockItemsFromBarMappingsArgs::input)};
};

struct SetBarTransferCursorArgs {
  SetBarTransferCursorInput input;
  static constexpr auto kParams = std::tuple{param("input", &SetBarTransferCursorArgs::input)};
};

struct UpdateBarTransferConfigArgs {
  UpdateBarTransferConfigInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateBarTransferConfigArgs::input)};
};

}  // namespace tavolyn::commands
