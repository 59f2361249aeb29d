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

struct CreateOrderInput {
  std::string order_type;
  std::optional<std::string> payment_mode;
  std::optional<std::string> table_number;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_gstin;
  std::optional<std::int32_t> loyalty_points_to_redeem;
  std::optional<std::string> source;
  std::optional<double> service_charge_override;
  std::optional<double> packaging_charge_override;
  std::optional<std::string> reservation_id;
};
constexpr auto json_record(std::type_identity<CreateOrderInput>) {
  using namespace tavolyn::json;
  return record<CreateOrderInput>("CreateOrderInput",
      field("orderType", &CreateOrderInput::order_type),
      field("paymentMode", &CreateOrderInput::payment_mode),
      field("tableNumber", &CreateOrderInput::table_number),
      field("customerId", &CreateOrderInput::customer_id),
      field("customerName", &CreateOrderInput::customer_name),
      field("customerPhone", &CreateOrderInput::customer_phone),
      field("customerGstin", &CreateOrderInput::customer_gstin),
      field("loyaltyPointsToRedeem", &CreateOrderInput::loyalty_points_to_redeem),
      field("source", &CreateOrderInput::source),
      field("serviceChargeOverride", &CreateOrderInput::service_charge_override),
      field("packagingChargeOverride", &CreateOrderInput::packaging_charge_override),
      field("reservationId", &CreateOrderInput::reservation_id));
}

struct UpdateOrderInput {
  std::optional<std::string> status;
  std::optional<double> discount_amount;
  std::optional<std::string> discount_reason;
  std::optional<std::string> notes;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_gstin;
};
constexpr auto json_record(std::type_identity<UpdateOrderInput>) {
  using namespace tavolyn::json;
  return record<UpdateOrderInput>("UpdateOrderInput",
      field("status", &UpdateOrderInput::status),
      field("discountAmount", &UpdateOrderInput::discount_amount),
      field("discountReason", &UpdateOrderInput::discount_reason),
      field("notes", &UpdateOrderInput::notes),
      field("customerId", &UpdateOrderInput::customer_id),
      field("customerName", &UpdateOrderInput::customer_name),
      field("customerPhone", &UpdateOrderInput::customer_phone),
      field("customerGstin", &UpdateOrderInput::customer_gstin));
}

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
