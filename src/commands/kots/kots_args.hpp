#pragma once
// Argument records of the commands of KOTs and kitchen workflow, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "commands/orders/orders_args.hpp"
#include "json/record.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::commands {

struct CancelKotInput {
  std::string reason;
  std::optional<std::string> manager_pin;
};
template <class = void>
constexpr auto json_record(std::type_identity<CancelKotInput>) {
  using namespace tavolyn::json;
  return record<CancelKotInput>("CancelKotInput",
      field("reason", &CancelKotInput::reason),
      field("managerPin", &CancelKotInput::manager_pin));
}

struct CreateKotInput {
  std::string order_id;
  std::optional<std::vector<std::string>> order_item_ids;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateKotInput>) {
  using namespace tavolyn::json;
  return record<CreateKotInput>("CreateKotInput",
      field("orderId", &CreateKotInput::order_id),
      field("orderItemIds", &CreateKotInput::order_item_ids));
}

// A cart sent to the kitchen in one go: its order (`orderId`), or the order
// to open for it (`order`, found again by `orderKey` when a repeated call
// already opened it), the lines not yet on it, each under its own key, and
// the lines already on it that are still to be sent.
struct SendToKitchenInput {
  std::optional<std::string> order_id;
  std::optional<models::CreateOrderInput> order;
  std::optional<std::string> order_key;
  std::vector<AddOrderItemInput> items;
  std::optional<std::vector<std::string>> order_item_ids;
};
template <class = void>
constexpr auto json_record(std::type_identity<SendToKitchenInput>) {
  using namespace tavolyn::json;
  using I = SendToKitchenInput;
  return record<I>("SendToKitchenInput", field("orderId", &I::order_id), field("order", &I::order),
                   field("orderKey", &I::order_key), field("items", &I::items),
                   field("orderItemIds", &I::order_item_ids));
}

struct UpdateKotItemStatusInput {
  std::string status;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateKotItemStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateKotItemStatusInput>("UpdateKotItemStatusInput",
      field("status", &UpdateKotItemStatusInput::status));
}

struct UpdateKotPriorityInput {
  std::string priority;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateKotPriorityInput>) {
  using namespace tavolyn::json;
  return record<UpdateKotPriorityInput>("UpdateKotPriorityInput",
      field("priority", &UpdateKotPriorityInput::priority));
}

struct UpdateKotStatusInput {
  std::string status;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateKotStatusInput>) {
  using namespace tavolyn::json;
  return record<UpdateKotStatusInput>("UpdateKotStatusInput",
      field("status", &UpdateKotStatusInput::status));
}

// Parameters, in the order in which they are read.

using CancelKotArgs = TokenIdInputArgs<CancelKotInput>;
using CreateKotArgs = TokenInputArgs<CreateKotInput>;
using SendToKitchenArgs = TokenInputArgs<SendToKitchenInput>;
using UpdateKotPriorityArgs = TokenIdInputArgs<UpdateKotPriorityInput>;
using UpdateKotStatusArgs = TokenIdInputArgs<UpdateKotStatusInput>;

struct UpdateKotItemStatusArgs {
  std::string token{};
  std::string kot_id{};
  std::string item_id{};
  UpdateKotItemStatusInput input{};
  static constexpr auto kParams =
      std::tuple{param("token", &UpdateKotItemStatusArgs::token), param("kotId", &UpdateKotItemStatusArgs::kot_id),
                 param("itemId", &UpdateKotItemStatusArgs::item_id), param("input", &UpdateKotItemStatusArgs::input)};
};

// A command about one KOT named by `kotId`.
struct KotIdArgs {
  std::string token{};
  std::string kot_id{};
  static constexpr auto kParams = std::tuple{param("token", &KotIdArgs::token), param("kotId", &KotIdArgs::kot_id)};
};

// Absent or null filters apply none.
struct GetKotsArgs {
  std::string token{};
  std::optional<std::string> order_id{};
  std::optional<std::string> station{};
  std::optional<std::string> status{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetKotsArgs::token), param("orderId", &GetKotsArgs::order_id),
                 param("station", &GetKotsArgs::station), param("status", &GetKotsArgs::status)};
};

// The kitchen board of one station, or of every station when absent.
struct GetBoardKotsArgs {
  std::string token{};
  std::optional<std::string> station{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetBoardKotsArgs::token), param("station", &GetBoardKotsArgs::station)};
};

// Business dates "YYYY-MM-DD", both ends included.
struct GetKotCancellationsArgs {
  std::string token{};
  std::string start_date{};
  std::string end_date{};
  static constexpr auto kParams = std::tuple{param("token", &GetKotCancellationsArgs::token),
                                             param("startDate", &GetKotCancellationsArgs::start_date),
                                             param("endDate", &GetKotCancellationsArgs::end_date)};
};

}  // namespace tavolyn::commands
