#pragma once
// Argument records of the commands of Cancellations, refunds, credit notes and order charges, and the parameters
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
#include "models/orders/results.hpp"

namespace tavolyn::commands {

struct CancelOrderInput {
  std::string reason;
  std::optional<std::string> manager_pin;
  std::optional<std::string> reason_code;
  std::optional<std::string> refund_method;
};
template <class = void>
constexpr auto json_record(std::type_identity<CancelOrderInput>) {
  using namespace tavolyn::json;
  return record<CancelOrderInput>("CancelOrderInput",
      field("reason", &CancelOrderInput::reason),
      field("managerPin", &CancelOrderInput::manager_pin),
      field("reasonCode", &CancelOrderInput::reason_code),
      field("refundMethod", &CancelOrderInput::refund_method));
}

struct CancelOrderItemInput {
  std::string reason;
  std::optional<std::string> manager_pin;
  std::optional<std::int32_t> cancel_qty;
};
template <class = void>
constexpr auto json_record(std::type_identity<CancelOrderItemInput>) {
  using namespace tavolyn::json;
  return record<CancelOrderItemInput>("CancelOrderItemInput",
      field("reason", &CancelOrderItemInput::reason),
      field("managerPin", &CancelOrderItemInput::manager_pin),
      field("cancelQty", &CancelOrderItemInput::cancel_qty));
}

struct OverrideChargeInput {
  std::string charge_type;
  double override_amount = 0;
  std::optional<std::string> reason;
  std::optional<std::string> manager_pin;
};
template <class = void>
constexpr auto json_record(std::type_identity<OverrideChargeInput>) {
  using namespace tavolyn::json;
  return record<OverrideChargeInput>("OverrideChargeInput",
      field("chargeType", &OverrideChargeInput::charge_type),
      field("overrideAmount", &OverrideChargeInput::override_amount),
      field("reason", &OverrideChargeInput::reason),
      field("managerPin", &OverrideChargeInput::manager_pin));
}

using models::PartialRefundItem;

using models::PartialRefundInput;

// What `preview_refund` is asked about: the lines and charges of a partial
// refund, or none of them for a whole refund of what is left, and the
// method chosen (none: each payment by its own).
struct RefundPreviewInput {
  std::vector<PartialRefundItem> items;
  std::optional<bool> refund_service_charge;
  std::optional<bool> refund_packaging_charge;
  std::optional<std::string> refund_method;
};
template <class = void>
constexpr auto json_record(std::type_identity<RefundPreviewInput>) {
  using namespace tavolyn::json;
  using I = RefundPreviewInput;
  return record<I>("RefundPreviewInput", field("items", &I::items).defaults_to_empty(),
                   field("refundServiceCharge", &I::refund_service_charge),
                   field("refundPackagingCharge", &I::refund_packaging_charge),
                   field("refundMethod", &I::refund_method));
}

struct RefundOrderInput {
  std::string reason;
  std::string manager_pin;
  std::optional<std::string> reason_code;
  std::optional<std::string> refund_method;
};
template <class = void>
constexpr auto json_record(std::type_identity<RefundOrderInput>) {
  using namespace tavolyn::json;
  return record<RefundOrderInput>("RefundOrderInput",
      field("reason", &RefundOrderInput::reason),
      field("managerPin", &RefundOrderInput::manager_pin),
      field("reasonCode", &RefundOrderInput::reason_code),
      field("refundMethod", &RefundOrderInput::refund_method));
}

// Parameters, in the order in which they are read.

using CancelOrderArgs = TokenIdInputArgs<CancelOrderInput>;
using RefundOrderArgs = TokenIdInputArgs<RefundOrderInput>;
using PartialRefundOrderArgs = TokenIdInputArgs<PartialRefundInput>;
using PreviewRefundArgs = TokenIdInputArgs<RefundPreviewInput>;

struct CancelOrderItemArgs {
  std::string token{};
  std::string order_id{};
  std::string order_item_id{};
  CancelOrderItemInput input{};
  static constexpr auto kParams = std::tuple{
      param("token", &CancelOrderItemArgs::token), param("orderId", &CancelOrderItemArgs::order_id),
      param("orderItemId", &CancelOrderItemArgs::order_item_id), param("input", &CancelOrderItemArgs::input)};
};

struct OverrideOrderChargeArgs {
  std::string token{};
  std::string order_id{};
  OverrideChargeInput input{};
  static constexpr auto kParams =
      std::tuple{param("token", &OverrideOrderChargeArgs::token), param("orderId", &OverrideOrderChargeArgs::order_id),
                 param("input", &OverrideOrderChargeArgs::input)};
};

struct ResetOrderChargeArgs {
  std::string token{};
  std::string order_id{};
  std::string charge_type{};
  static constexpr auto kParams =
      std::tuple{param("token", &ResetOrderChargeArgs::token), param("orderId", &ResetOrderChargeArgs::order_id),
                 param("chargeType", &ResetOrderChargeArgs::charge_type)};
};

struct GetCreditNotesArgs {
  std::string token{};
  std::optional<std::string> start_date{};
  std::optional<std::string> end_date{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetCreditNotesArgs::token), param("startDate", &GetCreditNotesArgs::start_date),
                 param("endDate", &GetCreditNotesArgs::end_date)};
};

struct VoidCreditNoteArgs {
  std::string token{};
  std::string id{};
  std::string reason{};
  std::string manager_pin{};
  static constexpr auto kParams =
      std::tuple{param("token", &VoidCreditNoteArgs::token), param("id", &VoidCreditNoteArgs::id),
                 param("reason", &VoidCreditNoteArgs::reason), param("managerPin", &VoidCreditNoteArgs::manager_pin)};
};

struct GetRefundReportArgs {
  std::string token{};
  std::string start_date{};
  std::string end_date{};
  static constexpr auto kParams =
      std::tuple{param("token", &GetRefundReportArgs::token), param("startDate", &GetRefundReportArgs::start_date),
                 param("endDate", &GetRefundReportArgs::end_date)};
};

}  // namespace tavolyn::commands
