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
  std::optional<std::vector<std::string>> addon_ids;
  std::optional<std::string> idempotency_key;
};
constexpr auto json_record(std::type_identity<AddOrderItemInput>) {
  using namespace tavolyn::json;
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
  AddOrderItemInput input;
  static constexpr auto kParams = std::tuple{param("input", &AddOrderItemArgs::input)};
};

struct CreateOrderArgs {
  CreateOrderInput input;
  static constexpr auto kParams = std::tuple{param("input", &CreateOrderArgs::input)};
};

struct UpdateOrderArgs {
  UpdateOrderInput input;
  static constexpr auto kParams = std::tuple{param("input", &UpdateOrderArgs::input)};
};

}  // namespace tavolyn::commands
