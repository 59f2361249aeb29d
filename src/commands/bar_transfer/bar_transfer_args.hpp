/*
 * Turns what a caller sends to the transfer link's commands into typed values. An input record
 * pairs a plain struct with a json_record overload that ties JSON keys to its members; an Args
 * struct puts the session token beside such an input, or beside plain values, and lists its
 * members in kParams. The functions in commands.cpp take these structs by value, hand the token to
 * the session or permission check and pass the rest on to the operations. Nothing here checks a
 * value's range or meaning.
 */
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

// The element type of CreateStockItemsFromBarMappingsInput::items, so it has to be declared before
// that struct.
struct BarMappingItemCreate {
  std::string mapping_id;
  std::string edited_name;
};
// The overload is found through its argument: std::type_identity<T> brings in the namespace of T,
// so it must stay in tavolyn::commands beside the struct. Being a template, it is instantiated
// only where the record is used.
template <class = void>
constexpr auto json_record(std::type_identity<BarMappingItemCreate>) {
  using namespace tavolyn::json;
  // The quoted keys are what callers send, so a member can be renamed freely but a key cannot.
  return record<BarMappingItemCreate>("BarMappingItemCreate",
      field("mappingId", &BarMappingItemCreate::mapping_id),
      field("editedName", &BarMappingItemCreate::edited_name));
}

struct CreateBarTransferMappingInput {
  std::int64_t php_item_id = 0;
  std::string local_stock_item_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateBarTransferMappingInput>) {
  using namespace tavolyn::json;
  return record<CreateBarTransferMappingInput>("CreateBarTransferMappingInput",
      field("phpItemId", &CreateBarTransferMappingInput::php_item_id),
      field("localStockItemId", &CreateBarTransferMappingInput::local_stock_item_id));
}

// One unit and one location hold for the whole request; only the mapping and the name vary from
// item to item.
struct CreateStockItemsFromBarMappingsInput {
  std::vector<BarMappingItemCreate> items;
  std::string unit;
  std::string location_id;
};
template <class = void>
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
template <class = void>
constexpr auto json_record(std::type_identity<SetBarTransferCursorInput>) {
  using namespace tavolyn::json;
  return record<SetBarTransferCursorInput>("SetBarTransferCursorInput",
      field("cursorId", &SetBarTransferCursorInput::cursor_id));
}

// Optional members tell an absent field from an empty one, which a plain string could not. A
// request with only apiUrl leaves the other two without a value, and update_bar_transfer_config
// writes just the URL.
struct UpdateBarTransferConfigInput {
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  std::optional<std::string> bar_location_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateBarTransferConfigInput>) {
  using namespace tavolyn::json;
  return record<UpdateBarTransferConfigInput>("UpdateBarTransferConfigInput",
      field("apiUrl", &UpdateBarTransferConfigInput::api_url),
      field("apiKey", &UpdateBarTransferConfigInput::api_key),
      field("barLocationId", &UpdateBarTransferConfigInput::bar_location_id));
}

// Parameters, in the order in which they are read.

struct CreateBarTransferItemMappingArgs {
  std::string token;
  CreateBarTransferMappingInput input;
  // The members must stand above kParams: the initializer of a static member sees only what the
  // class has declared before it.
  static constexpr auto kParams = std::tuple{param("token", &CreateBarTransferItemMappingArgs::token),
                                             param("input", &CreateBarTransferItemMappingArgs::input)};
};

struct CreateStockItemsFromBarMappingsArgs {
  std::string token;
  CreateStockItemsFromBarMappingsInput input;
  static constexpr auto kParams = std::tuple{param("token", &CreateStockItemsFromBarMappingsArgs::token),
                                             param("input", &CreateStockItemsFromBarMappingsArgs::input)};
};

struct SetBarTransferCursorArgs {
  std::string token;
  SetBarTransferCursorInput input;
  static constexpr auto kParams = std::tuple{param("token", &SetBarTransferCursorArgs::token),
                                             param("input", &SetBarTransferCursorArgs::input)};
};

struct UpdateBarTransferConfigArgs {
  std::string token;
  UpdateBarTransferConfigInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateBarTransferConfigArgs::token),
                                             param("input", &UpdateBarTransferConfigArgs::input)};
};

struct BarTransferCursorForDateArgs {
  std::string token;
  // Goes to fetch_cursor_for_date as the text it came in; the command does not parse it.
  std::string date;
  static constexpr auto kParams =
      std::tuple{param("token", &BarTransferCursorForDateArgs::token), param("date", &BarTransferCursorForDateArgs::date)};
};

struct SyncBarTransfersArgs {
  std::string token;
  // Without a value sync_bar_transfers_command takes it as false, so the rate limit applies unless
  // true is sent.
  std::optional<bool> force;
  static constexpr auto kParams =
      std::tuple{param("token", &SyncBarTransfersArgs::token), param("force", &SyncBarTransfersArgs::force)};
};

struct BarTransferSyncLogsArgs {
  std::string token;
  // Handed on still optional, so get_bar_transfer_sync_logs decides what a missing limit means.
  std::optional<std::int32_t> limit;
  static constexpr auto kParams =
      std::tuple{param("token", &BarTransferSyncLogsArgs::token), param("limit", &BarTransferSyncLogsArgs::limit)};
};

struct BarTransferSyncLogItemsArgs {
  std::string token;
  std::int64_t php_transfer_id = 0;
  static constexpr auto kParams = std::tuple{param("token", &BarTransferSyncLogItemsArgs::token),
                                             param("phpTransferId", &BarTransferSyncLogItemsArgs::php_transfer_id)};
};

}  // namespace tavolyn::commands
