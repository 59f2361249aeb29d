/*
 * Ties each command argument's member to the name it is read under, so that a command's parameters
 * are declared as data next to the struct that holds them. Each Args struct carries a kParams
 * tuple whose entries pair a name with a member pointer, and the tuple's order is the reading
 * order. Where a command takes a whole object, one entry points at a nested input struct, whose
 * own fields are named by its json_record.
 */
#pragma once
// Argument records of the commands of Orders, and the parameters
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
#include "models/orders/order.hpp"

namespace tavolyn::commands {

struct AddOrderItemInput {
  std::string item_id;
  std::optional<std::string> variant_id;
  std::int32_t quantity = 0;
  std::optional<std::string> notes;
  // Optional around the vector keeps "not given" apart from an empty list.
  std::optional<std::vector<std::string>> addon_ids;
  std::optional<std::string> idempotency_key;
};
// The type_identity argument carries no data: it picks the overload by type, so the record is
// described without an AddOrderItemInput being made.
template <class = void>
constexpr auto json_record(std::type_identity<AddOrderItemInput>) {
  using namespace tavolyn::json;
  // Three members share the type optional string, so a name paired with the wrong one of them
  // still compiles.
  return record<AddOrderItemInput>("AddOrderItemInput",
      field("itemId", &AddOrderItemInput::item_id),
      field("variantId", &AddOrderItemInput::variant_id),
      field("quantity", &AddOrderItemInput::quantity),
      field("notes", &AddOrderItemInput::notes),
      field("addonIds", &AddOrderItemInput::addon_ids),
      field("idempotencyKey", &AddOrderItemInput::idempotency_key));
}

using models::CreateOrderInput;

using models::UpdateOrderInput;

// Parameters, in the order in which they are read.

struct AddOrderItemArgs {
  std::string order_id;
  AddOrderItemInput input;
  std::string token;
  // Members have to be declared above kParams, because its initializer names them while the class
  // is still incomplete.
  static constexpr auto kParams = std::tuple{param("orderId", &AddOrderItemArgs::order_id),
                                             param("input", &AddOrderItemArgs::input),
                                             param("token", &AddOrderItemArgs::token)};
};

struct CreateOrderArgs {
  CreateOrderInput input;
  std::string token;
  static constexpr auto kParams =
      std::tuple{param("input", &CreateOrderArgs::input), param("token", &CreateOrderArgs::token)};
};

struct UpdateOrderArgs {
  std::string id;
  UpdateOrderInput input;
  std::string token;
  static constexpr auto kParams = std::tuple{param("id", &UpdateOrderArgs::id), param("input", &UpdateOrderArgs::input),
                                             param("token", &UpdateOrderArgs::token)};
};

// Reads the order's key as `id`, unlike OrderIdArgs, so the two are not interchangeable.
struct GetOrderArgs {
  std::string token;
  std::string id;
  static constexpr auto kParams = std::tuple{param("token", &GetOrderArgs::token), param("id", &GetOrderArgs::id)};
};

// The commands that take an order's id as `orderId`.
struct OrderIdArgs {
  std::string token;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &OrderIdArgs::token), param("orderId", &OrderIdArgs::order_id)};
};

struct ListOrdersArgs {
  std::string token;
  // Left out, list_orders applies no status filter; left out, the limit becomes its default of
  // 100.
  std::optional<std::string> status;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{param("token", &ListOrdersArgs::token),
                                             param("status", &ListOrdersArgs::status),
                                             param("limit", &ListOrdersArgs::limit)};
};

struct GetItemKotStatusArgs {
  std::string token;
  std::string order_item_id;
  static constexpr auto kParams = std::tuple{param("token", &GetItemKotStatusArgs::token),
                                             param("orderItemId", &GetItemKotStatusArgs::order_item_id)};
};

struct RedeemOrderPointsArgs {
  std::string token;
  std::string order_id;
  // redeem_order_points refuses anything below 1, so the initial 0 can't redeem.
  std::int32_t points = 0;
  static constexpr auto kParams = std::tuple{param("token", &RedeemOrderPointsArgs::token),
                                             param("orderId", &RedeemOrderPointsArgs::order_id),
                                             param("points", &RedeemOrderPointsArgs::points)};
};

struct ListAgingCodOrdersArgs {
  std::string token;
  // Left out, list_aging_cod_orders takes 60 minutes; a negative value gets an empty list.
  std::optional<std::int32_t> threshold_minutes;
  static constexpr auto kParams = std::tuple{param("token", &ListAgingCodOrdersArgs::token),
                                             param("thresholdMinutes", &ListAgingCodOrdersArgs::threshold_minutes)};
};

}  // namespace tavolyn::commands
